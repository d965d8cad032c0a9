/*
 * Runs one discovery round. start() reads the local peer info, makes a connection coordinator,
 * advertises this device unless its listen port is invalid, then creates a browser and subscribes
 * to it, each step under a time limit. Each browser event is handled in its own coroutine: found
 * services are resolved, resolved and updated ones pass through the coordinator before being
 * re-emitted, and lost ones are reported. stop() can run while start is suspended, so start checks
 * a QPointer and stopped_ after every await and releases any handle it still holds.
 */
#include "shared/network/mdns_peer_discovery_session.h"

#include <QPointer>

#include "common/logger/app_logger.h"
#include "common/time/time_limit.h"
#include "shared/network/mdns_peer_service.h"

namespace {

// Start and its helpers return this failure whenever the session was stopped or destroyed during
// an await.
DiscoveryFailure stoppedDuringStart() {
    return DiscoveryFailure::stateError(QStringLiteral("discovery session stopped while starting"),
                                        QStringLiteral("MdnsPeerDiscoverySession.start"));
}

// Awaits `step`; fails with a time-out when it has not finished within `limit`.
QCoro::Task<DiscoveryResult<>> withStepLimit(Clock& clock, QCoro::Task<DiscoveryResult<>> step,
                                             std::chrono::milliseconds limit, const QString& what) {
    // The message rounds down to whole seconds; the 60 000 ms default reads "... timed out after
    // 60 s".
    DiscoveryResult<> timedOut = DiscoveryFailure::timeout(
        what + QStringLiteral(" timed out after ") +
        QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
        QStringLiteral(" s"));
    // The time-out result is built before awaiting and passed in as the value to return when the
    // limit is reached.
    return withTimeLimit<DiscoveryResult<>>(std::move(step), clock, limit, std::move(timedOut));
}

// Stops a handle that a stopped session no longer holds; failures are dropped.
template <class Handle>
QCoro::Task<void> releaseQuietly(std::shared_ptr<Handle> handle) {
    // A null handle or one already stopped is skipped. The stop result is discarded, so this
    // cannot fail.
    if (handle && !handle->isStopped()) {
        co_await handle->stop();
    }
}

// Used only for the log line, which shows the TXT keys but not their values.
QStringList attributeKeys(const QList<MdnsTxtAttribute>& attributes) {
    QStringList keys;
    for (const auto& attribute : attributes) {
        keys.append(attribute.first);
    }
    return keys;
}

}  // namespace

MdnsPeerDiscoverySession::MdnsPeerDiscoverySession(std::shared_ptr<LanPeerConnector> connector,
                                                   std::shared_ptr<LocalPeerInfoProvider> provider,
                                                   MdnsFacility& facility, Clock& clock)
    : provider_(std::move(provider)),
      connector_(std::move(connector)),
      facility_(facility),
      clock_(clock) {}

MdnsPeerDiscoverySession::~MdnsPeerDiscoverySession() {
    disconnect(browserEvents_);
    disconnect(browserErrors_);
}

QCoro::Task<DiscoveryResult<>> MdnsPeerDiscoverySession::start() {
    // The QPointer goes null if the session is destroyed during an await; after that, members must
    // not be touched.
    QPointer<MdnsPeerDiscoverySession> self(this);
    const auto startedAt = clock_.monotonic();
    logger().info(QStringLiteral("[Mdns] start requested: serviceType=") + serviceType_);

    // A local copy of the provider keeps it alive across the await even if the session is
    // destroyed meanwhile.
    auto provider = provider_;
    const DiscoveryResult<LocalPeerInfo> read = co_await provider->getLocalPeerInfo();
    if (read.hasError()) {
        co_return read.error();
    }
    // The same check follows every await below: a stop or destruction during the await ends start
    // with stoppedDuringStart.
    if (!self || stopped_) {
        co_return stoppedDuringStart();
    }
    const LocalPeerInfo info = read.value();
    // The coordinator is created before the browser exists, so every resolved event handled later
    // finds it set.
    coordinator_ = std::make_shared<PeerConnectionCoordinator>(connector_, info.peerId, clock_);

    // A port of zero or less skips only advertising; browsing still starts, so this device can
    // find others but is not announced.
    if (info.listenPort <= 0) {
        logger().warn(QStringLiteral("[Mdns] skip broadcast: listen port is invalid: ") +
                      QString::number(info.listenPort));
    } else {
        auto broadcast = withStepLimit(clock_, startBroadcast(info), stepTimeLimit_,
                                       QStringLiteral("mDNS broadcast start"));
        const DiscoveryResult<> step = co_await std::move(broadcast);
        if (step.hasError()) {
            co_return step;
        }
        if (!self || stopped_) {
            co_return stoppedDuringStart();
        }
    }

    // Browsing starts only after advertising has finished, and each step has its own limit, so the
    // two steps together can take up to twice stepTimeLimit_ (120 s by default).
    auto discovery = withStepLimit(clock_, startDiscovery(), stepTimeLimit_,
                                   QStringLiteral("mDNS discovery start"));
    const DiscoveryResult<> step = co_await std::move(discovery);
    if (step.hasError()) {
        co_return step;
    }
    if (!self || stopped_) {
        co_return stoppedDuringStart();
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - startedAt);
    logger().info(QStringLiteral("[Mdns] started, localPeerId=") + info.peerId +
                  QStringLiteral(", elapsedMs=") + QString::number(elapsed.count()));
    co_return DiscoveryResult<>::success();
}

QCoro::Task<DiscoveryResult<>> MdnsPeerDiscoverySession::startBroadcast(LocalPeerInfo info) {
    QPointer<MdnsPeerDiscoverySession> self(this);
    MdnsServiceRecord record;
    record.name = advertisedInstanceName(info.peerId);
    // The prefix "plimo-" is 6 UTF-16 units, so a shorter name means it was cut. For example, a
    // 60-character ASCII id gives 66 bytes, which are cut to 63.
    if (record.name.size() < info.peerId.size() + 6) {
        logger().warn(QStringLiteral("[Mdns] instance name shortened to one DNS label: ") +
                      record.name);
    }
    record.type = serviceType_;
    record.port = info.listenPort;
    // Both keys carry the same full id; extractPeerId reads "peer_id" first and "pid" next.
    record.attributes = {{QStringLiteral("peer_id"), info.peerId.toUtf8()},
                         {QStringLiteral("pid"), info.peerId.toUtf8()}};

    // Kept before anything is awaited, so that stop can release it.
    auto advertisement = facility_.createAdvertisement(record);
    advertisement_ = advertisement;
    // Member-function pointers run initialize and then start, with the same checks after each one.
    for (auto step : {&MdnsAdvertisement::initialize, &MdnsAdvertisement::start}) {
        const DiscoveryResult<> done = co_await ((*advertisement).*step)();
        // The stop check comes before the step's error, so a stopped session reports
        // stoppedDuringStart rather than the step's own failure.
        if (!self || stopped_) {
            // Stopped meanwhile: what was created after stop is released here.
            {
                // This local copy is released even when the session was destroyed without stop();
                // a handle that stop() already stopped is skipped.
                auto release = releaseQuietly(advertisement);
                co_await std::move(release);
            }
            co_return stoppedDuringStart();
        }
        if (done.hasError()) {
            co_return done;
        }
    }
    logger().info(QStringLiteral("[Mdns] broadcast started: name=") + record.name +
                  QStringLiteral(", type=") + record.type + QStringLiteral(", port=") +
                  QString::number(record.port) + QStringLiteral(", attributes=") +
                  formatList(attributeKeys(record.attributes)));
    co_return DiscoveryResult<>::success();
}

QCoro::Task<DiscoveryResult<>> MdnsPeerDiscoverySession::startDiscovery() {
    QPointer<MdnsPeerDiscoverySession> self(this);
    // The browser is stored before any await, so stop() can take and release it while initialize
    // or start is still pending.
    auto browser = facility_.createBrowser(serviceType_);
    browser_ = browser;

    DiscoveryResult<> step = co_await browser->initialize();
    if (!self || stopped_) {
        {
            auto release = releaseQuietly(browser);
            co_await std::move(release);
        }
        co_return stoppedDuringStart();
    }
    if (step.hasError()) {
        co_return step;
    }
    // A browser without an event stream gets no connections, so none of its found, resolved or
    // lost events reach this session.
    if (browser->hasEventStream()) {
        // The session is the context object, so Qt drops the connection when the session is
        // destroyed. Events can interleave: a lost event may be handled while an earlier found
        // event is still resolving.
        browserEvents_ = connect(browser.get(), &MdnsBrowser::serviceEvent, this,
                                 [this](const MdnsBrowserEvent& event) {
                                     // Each event runs as its own task.
                                     handleDiscoveryEvent(event);
                                 });
        browserErrors_ = connect(
            browser.get(), &MdnsBrowser::streamError, this,
            [this](const DiscoveryFailure& error) { emitEvent(PeerDiscoveryError{error}); });
    }
    // Subscribing happens before start, so events emitted as soon as browsing begins are not
    // missed.
    step = co_await browser->start();
    if (!self || stopped_) {
        {
            auto release = releaseQuietly(browser);
            co_await std::move(release);
        }
        co_return stoppedDuringStart();
    }
    if (step.hasError()) {
        co_return step;
    }
    logger().info(QStringLiteral("[Mdns] discovery started: type=") + serviceType_);
    co_return DiscoveryResult<>::success();
}

QCoro::Task<void> MdnsPeerDiscoverySession::handleDiscoveryEvent(MdnsBrowserEvent event) {
    QPointer<MdnsPeerDiscoverySession> self(this);
    using Kind = MdnsBrowserEvent::Kind;
    // The other and resolveFailed kinds return before the record check, so they need no service
    // record.
    if (event.kind == Kind::other) {
        co_return;
    }
    if (event.kind == Kind::resolveFailed) {
        logger().warn(QStringLiteral("[Mdns] service resolve failed"));
        co_return;
    }
    if (!event.service) {
        emitEvent(PeerDiscoveryError{DiscoveryFailure::stateError(
            QStringLiteral("discovery event without a service record"),
            QStringLiteral("MdnsPeerDiscoverySession.handleDiscoveryEvent"))});
        co_return;
    }
    // Local copies keep the browser and coordinator alive across the awaits below, even if stop()
    // empties the fields.
    auto browser = browser_;
    auto coordinator = coordinator_;
    switch (event.kind) {
        case Kind::found: {
            if (!browser) {
                co_return;
            }
            // This only starts resolving; the outcome arrives later as a separate resolved or
            // resolveFailed event.
            auto resolving = browser->resolve(*event.service);
            const DiscoveryResult<> step = co_await std::move(resolving);
            // If the session was destroyed meanwhile, the error is dropped. After stop, emitEvent
            // drops it as well.
            if (self && step.hasError()) {
                emitEvent(PeerDiscoveryError{step.error()});
            }
            co_return;
        }
        case Kind::resolved:
        case Kind::updated: {
            const DiscoveredPeerService service = toDiscoveredPeerService(*event.service);
            if (coordinator) {
                auto handling = coordinator->handleResolvedService(service);
                const DiscoveryResult<> step = co_await std::move(handling);
                if (!self) {
                    co_return;
                }
                // A coordinator failure is emitted as an error instead of the resolved or updated
                // event.
                if (step.hasError()) {
                    emitEvent(PeerDiscoveryError{step.error()});
                    co_return;
                }
            }
            if (event.kind == Kind::resolved) {
                emitEvent(PeerDiscoveryServiceResolved{service});
            } else {
                emitEvent(PeerDiscoveryServiceUpdated{service});
            }
            co_return;
        }
        case Kind::lost: {
            const DiscoveredPeerService service = toDiscoveredPeerService(*event.service);
            if (coordinator) {
                // This call is not awaited. The lost event is emitted whether or not a coordinator
                // exists.
                coordinator->handleLostService(service);
            }
            emitEvent(PeerDiscoveryServiceLost{service});
            co_return;
        }
        case Kind::resolveFailed:
        case Kind::other:
            co_return;
    }
}

void MdnsPeerDiscoverySession::emitEvent(const PeerDiscoveryEvent& event) {
    // stopped_ is set at the very start of stop, so nothing is emitted while stop awaits its
    // releases.
    if (stopped_ || streamClosed_) {
        return;
    }
    emit peerEvent(event);
}

QCoro::Task<DiscoveryResult<>> MdnsPeerDiscoverySession::stop() {
    // A second call returns success at once, even while the first call is still releasing.
    if (stopped_) {
        co_return DiscoveryResult<>::success();
    }
    QPointer<MdnsPeerDiscoverySession> self(this);
    // stopped_ is set before any await, so start and its helpers see it at their next check.
    stopped_ = true;
    disconnect(browserEvents_);
    disconnect(browserErrors_);
    // The fields are emptied before awaiting, so found events handled from now on see no browser
    // and do not resolve.
    auto browser = std::exchange(browser_, nullptr);
    auto advertisement = std::exchange(advertisement_, nullptr);
    {
        // The browser is stopped before the advertisement, one after the other.
        auto release = releaseQuietly(browser);
        co_await std::move(release);
    }
    {
        auto release = releaseQuietly(advertisement);
        co_await std::move(release);
    }
    // streamClosed_ is written only if the session still exists after the awaits.
    if (self) {
        streamClosed_ = true;
    }
    logger().info(QStringLiteral("[Mdns] stopped"));
    co_return DiscoveryResult<>::success();
}
