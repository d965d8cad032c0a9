/*
 * Restarts peer discovery when connectivity changes or the app resumes, keeping one current
 * session at a time. Each round increments a generation counter, stops the current session, waits
 * the restart delay and, if it is still the newest round, creates a session from the factory and
 * starts it. Session events are forwarded only while their round is current. Connectivity changes
 * go through a debounce timer on the clock. dispose() ends all rounds and stops the session.
 */
#include "shared/network/network_discovery_controller.h"

#include <QPointer>

#include "common/time/time_limit.h"

NetworkDiscoveryController::NetworkDiscoveryController(NetworkConnectivityMonitor& monitor,
                                                       SessionFactory sessionFactory,
                                                       AppLifecycleSource& lifecycle, Clock& clock,
                                                       QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      sessionFactory_(std::move(sessionFactory)),
      lifecycle_(lifecycle),
      clock_(clock) {}

NetworkDiscoveryController::~NetworkDiscoveryController() {
    disconnect(connectivitySubscription_);
    disconnect(lifecycleSubscription_);
    disconnect(sessionSubscription_);
}

QCoro::Task<DiscoveryResult<>> NetworkDiscoveryController::start() {
    // A second start, or a start after dispose, returns success without doing anything.
    if (started_ || disposed_) {
        co_return DiscoveryResult<>::success();
    }
    started_ = true;
    QPointer<NetworkDiscoveryController> self(this);
    // Both subscriptions are made before the first connectivity read, so changes and resumes are
    // handled even if that read fails.
    lifecycleSubscription_ = connect(&lifecycle_, &AppLifecycleSource::resumed, this,
                                     [this] { rediscoverFromCurrentConnectivity(); });
    connectivitySubscription_ = connect(
        &monitor_, &NetworkConnectivityMonitor::connectivityChanged, this,
        [this](const QList<NetworkConnectivityKind>& kinds) { scheduleRediscovery(kinds); });

    const auto kinds = co_await monitor_.checkConnectivity();
    if (kinds.hasError()) {
        co_return kinds.error();
    }
    if (!self) {
        co_return DiscoveryResult<>::success();
    }
    // The round is awaited, so start returns only after the first round's session has started or
    // failed.
    auto round = rediscover(kinds.value(), DiscoveryRestartReason::initialStart);
    co_await std::move(round);
    co_return DiscoveryResult<>::success();
}

void NetworkDiscoveryController::scheduleRediscovery(const QList<NetworkConnectivityKind>& kinds) {
    // The round runs with the kinds captured at the time of the change and is not awaited.
    debounceTimer_ = clock_.start(debounceInterval_, [this, kinds] {
        rediscover(kinds, DiscoveryRestartReason::connectivityChanged);
    });
}

QCoro::Task<void> NetworkDiscoveryController::rediscoverFromCurrentConnectivity() {
    QPointer<NetworkDiscoveryController> self(this);
    const auto kinds = co_await monitor_.checkConnectivity();
    if (!self || kinds.hasError()) {
        // A failed read ends this attempt.
        co_return;
    }
    auto round = rediscover(kinds.value(), DiscoveryRestartReason::appResumed);
    co_await std::move(round);
}

QCoro::Task<void> NetworkDiscoveryController::rediscover(QList<NetworkConnectivityKind> kinds,
                                                         DiscoveryRestartReason reason) {
    if (disposed_) {
        co_return;
    }
    QPointer<NetworkDiscoveryController> self(this);
    // Each round gets its own number. A later round, or dispose, increments generation_, which
    // makes isCurrent false for every older round. For example, round 3 still waiting out the
    // delay when round 4 begins sees generation_ 4 and returns.
    const quint64 generation = ++generation_;
    // The lambda captures by reference; && short-circuits, so members are read only while self is
    // non-null.
    const auto isCurrent = [&] { return self && !disposed_ && generation_ == generation; };

    emitEvent(DiscoveryRestartRequested{reason});
    const bool usable = hasUsableNetwork(kinds);
    // A list with no usable network still stops the session, reported as noNetwork, and then the
    // round ends.
    auto stopping = stopCurrentSession(usable ? DiscoveryStopReason::restarting
                                              : DiscoveryStopReason::noNetwork);
    co_await std::move(stopping);
    // This check does not compare generations, so an older round can reach the delay; the
    // isCurrent check after the delay stops it.
    if (!self || !usable || disposed_) {
        co_return;
    }
    auto wait = delayFor(clock_, restartDelay_);
    co_await std::move(wait);
    if (!isCurrent()) {
        // A newer round has taken over.
        co_return;
    }

    auto session = sessionFactory_();
    // The session is stored before start is awaited, so a newer round's stopCurrentSession can
    // stop it while its start is still pending.
    currentSession_ = session;
    sessionSubscription_ = connect(session.get(), &PeerDiscoverySession::peerEvent, this,
                                   [this, generation](const PeerDiscoveryEvent& event) {
                                       // Events from a session whose round was replaced are
                                       // dropped, even if they arrive before the disconnect.
                                       if (generation_ == generation) {
                                           handleSessionEvent(event);
                                       }
                                   });

    const DiscoveryResult<> started = co_await session->start();
    if (!isCurrent()) {
        // Its session was already stopped by the round that replaced it.
        co_return;
    }
    // On success the session stays current until a later round or dispose stops it.
    if (started.ok()) {
        emitEvent(DiscoveryScanningStarted{});
        co_return;
    }
    emitEvent(DiscoveryError{started.error()});
    // A failed start stops its own session with reason error, which also emits ScanningStopped.
    auto stoppingAfterError = stopCurrentSession(DiscoveryStopReason::error);
    co_await std::move(stoppingAfterError);
}

QCoro::Task<void> NetworkDiscoveryController::stopCurrentSession(DiscoveryStopReason reason) {
    QPointer<NetworkDiscoveryController> self(this);
    // The field is emptied before awaiting, so an overlapping call does not stop the same session.
    // With no session, only ScanningStopped is emitted.
    auto session = std::exchange(currentSession_, nullptr);
    disconnect(sessionSubscription_);
    if (session) {
        const DiscoveryResult<> stopped = co_await session->stop();
        if (!self) {
            co_return;
        }
        if (stopped.hasError()) {
            emitEvent(DiscoveryError{stopped.error()});
        }
    }
    // ScanningStopped is emitted even after a failed stop.
    emitEvent(DiscoveryScanningStopped{reason});
}

void NetworkDiscoveryController::handleSessionEvent(const PeerDiscoveryEvent& event) {
    // Session event types without a branch here are ignored.
    std::visit(
        [this](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PeerDiscoveryServiceResolved>) {
                emitEvent(DiscoveryServiceResolved{e.service});
            } else if constexpr (std::is_same_v<E, PeerDiscoveryServiceUpdated>) {
                emitEvent(DiscoveryServiceUpdated{e.service});
            } else if constexpr (std::is_same_v<E, PeerDiscoveryServiceLost>) {
                emitEvent(DiscoveryServiceLost{e.service});
            } else if constexpr (std::is_same_v<E, PeerDiscoveryError>) {
                emitEvent(DiscoveryError{e.error});
            }
        },
        event);
}

void NetworkDiscoveryController::emitEvent(const NetworkDiscoveryEvent& event) {
    // dispose sets disposed_ first, so from then on nothing is emitted, including the stop events
    // of dispose itself.
    if (disposed_ || streamClosed_) {
        return;
    }
    emit discoveryEvent(event);
}

QCoro::Task<void> NetworkDiscoveryController::dispose() {
    if (disposed_) {
        co_return;
    }
    QPointer<NetworkDiscoveryController> self(this);
    disposed_ = true;
    // Every round in flight then fails isCurrent and drops its session's events.
    ++generation_;
    disconnect(lifecycleSubscription_);
    debounceTimer_.reset();
    disconnect(connectivitySubscription_);
    auto stopping = stopCurrentSession(DiscoveryStopReason::disposed);
    co_await std::move(stopping);
    // streamClosed_ is written only if the controller still exists after the stop.
    if (self) {
        streamClosed_ = true;
    }
}
