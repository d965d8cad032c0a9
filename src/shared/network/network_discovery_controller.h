#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "common/time/clock.h"
#include "shared/network/app_lifecycle_source.h"
#include "shared/network/network_connectivity_monitor.h"
#include "shared/network/network_discovery_event.h"
#include "shared/network/peer_discovery_session.h"

// Decides when discovery (re)starts: at start, one second after the last
// connectivity change and whenever the application is resumed. Each restart
// stops the running session, waits 500 ms and starts a fresh one when some
// network is usable; only the newest restart takes effect.
class NetworkDiscoveryController : public QObject {
    Q_OBJECT
public:
    using SessionFactory = std::function<std::shared_ptr<PeerDiscoverySession>()>;

    static constexpr std::chrono::milliseconds kDebounceInterval{1000};
    static constexpr std::chrono::milliseconds kRestartDelay{500};

    NetworkDiscoveryController(NetworkConnectivityMonitor& monitor, SessionFactory sessionFactory,
                               AppLifecycleSource& lifecycle = AppLifecycleSource::application(),
                               Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~NetworkDiscoveryController() override;

    // Completes when the first restart has finished; fails only when the
    // connectivity could not be read.
    QCoro::Task<DiscoveryResult<>> start();
    QCoro::Task<void> dispose();

signals:
    // A broadcast without history.
    void discoveryEvent(const NetworkDiscoveryEvent& event);

private:
    void scheduleRediscovery(const QList<NetworkConnectivityKind>& kinds);
    QCoro::Task<void> rediscoverFromCurrentConnectivity();
    QCoro::Task<void> rediscover(QList<NetworkConnectivityKind> kinds,
                                 DiscoveryRestartReason reason);
    QCoro::Task<void> stopCurrentSession(DiscoveryStopReason reason);
    void handleSessionEvent(const PeerDiscoveryEvent& event);
    void emitEvent(const NetworkDiscoveryEvent& event);

    NetworkConnectivityMonitor& monitor_;
    SessionFactory sessionFactory_;
    std::chrono::milliseconds debounceInterval_ = kDebounceInterval;
    std::chrono::milliseconds restartDelay_ = kRestartDelay;
    bool streamClosed_ = false;
    QMetaObject::Connection connectivitySubscription_;
    QMetaObject::Connection sessionSubscription_;
    std::unique_ptr<Clock::Timer> debounceTimer_;
    std::shared_ptr<PeerDiscoverySession> currentSession_;
    bool started_ = false;
    bool disposed_ = false;
    quint64 generation_ = 0;
    AppLifecycleSource& lifecycle_;
    QMetaObject::Connection lifecycleSubscription_;
    Clock& clock_;
};
