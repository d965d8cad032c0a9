#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include "shared/network/discovery_failure.h"
#include "shared/network/peer_discovery_types.h"

// One discovery round: advertise, browse, report what was seen. Used once.
class PeerDiscoverySession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Completes when advertising and browsing have started, or with the first failure.
    virtual QCoro::Task<DiscoveryResult<>> start() = 0;
    // Releases everything; a second call does nothing.
    virtual QCoro::Task<DiscoveryResult<>> stop() = 0;

signals:
    void peerEvent(const PeerDiscoveryEvent& event);
};

// Reads this device's peer id and listen port from the core.
class LocalPeerInfoProvider {
public:
    virtual ~LocalPeerInfoProvider() = default;
    virtual QCoro::Task<DiscoveryResult<LocalPeerInfo>> getLocalPeerInfo() = 0;
};

// Asks the core to connect to a peer found on the LAN.
class LanPeerConnector {
public:
    virtual ~LanPeerConnector() = default;
    virtual QCoro::Task<DiscoveryResult<>> connect(LanPeerConnectionRequest request) = 0;
};
