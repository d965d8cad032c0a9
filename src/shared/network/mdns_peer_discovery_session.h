/*
 * Declares the DNS-SD discovery session. start and stop are coroutines that may overlap, and start
 * and its helpers check stopped_ after every suspension. The facility and clock are held by
 * reference and must outlive the session. The provider, connector, advertisement, browser and
 * coordinator are shared pointers, so coroutines can keep their own copies alive.
 */
#pragma once

#include <QMetaObject>
#include <QString>

#include <chrono>
#include <memory>

#include "common/time/clock.h"
#include "shared/network/mdns_facility.h"
#include "shared/network/peer_connection_coordinator.h"
#include "shared/network/peer_discovery_session.h"

// One discovery round over DNS-SD: advertises this device as
// "_plimo-core._tcp", browses for the same type, resolves what it finds and
// hands every resolved peer that is not this device to the core.
class MdnsPeerDiscoverySession : public PeerDiscoverySession {
    Q_OBJECT
public:
    // The limit applies separately to the broadcast step and the discovery step of start.
    static constexpr std::chrono::milliseconds kStepTimeLimit{60'000};

    MdnsPeerDiscoverySession(std::shared_ptr<LanPeerConnector> connector,
                             std::shared_ptr<LocalPeerInfoProvider> provider,
                             MdnsFacility& facility, Clock& clock = Clock::system());
    ~MdnsPeerDiscoverySession() override;

    static QString serviceType() { return QStringLiteral("_plimo-core._tcp"); }

    QCoro::Task<DiscoveryResult<>> start() override;
    QCoro::Task<DiscoveryResult<>> stop() override;

    bool isStopped() const { return stopped_; }

private:
    QCoro::Task<DiscoveryResult<>> startBroadcast(LocalPeerInfo info);
    QCoro::Task<DiscoveryResult<>> startDiscovery();
    QCoro::Task<void> handleDiscoveryEvent(MdnsBrowserEvent event);
    void emitEvent(const PeerDiscoveryEvent& event);

    std::shared_ptr<LocalPeerInfoProvider> provider_;
    std::shared_ptr<LanPeerConnector> connector_;
    // Used for the advertised record, the browser and the log lines.
    QString serviceType_ = serviceType();
    std::chrono::milliseconds stepTimeLimit_ = kStepTimeLimit;
    MdnsFacility& facility_;
    Clock& clock_;
    // Set only at the end of stop; emitEvent drops events while this or stopped_ is set.
    bool streamClosed_ = false;
    QMetaObject::Connection browserEvents_;
    QMetaObject::Connection browserErrors_;
    std::shared_ptr<MdnsAdvertisement> advertisement_;
    std::shared_ptr<MdnsBrowser> browser_;
    std::shared_ptr<PeerConnectionCoordinator> coordinator_;
    // Set once by stop and never cleared, so a session cannot be started again after a stop.
    bool stopped_ = false;
};
