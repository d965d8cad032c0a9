#pragma once

#include "bridge/core_requests.h"
#include "shared/network/peer_discovery_session.h"

// This device's peer id and listen port, read from the core through `caller` with
// GetLocalPeerInfo.
class CoreLocalPeerInfoProvider : public LocalPeerInfoProvider {
public:
    explicit CoreLocalPeerInfoProvider(CoreRequests& caller);

    QCoro::Task<DiscoveryResult<LocalPeerInfo>> getLocalPeerInfo() override;

private:
    CoreRequests& caller_;
};

// Hands a found peer to the core through `caller` with ConnectPeerByLan; a core error is only
// logged.
class CoreLanPeerConnector : public LanPeerConnector {
public:
    explicit CoreLanPeerConnector(CoreRequests& caller);

    QCoro::Task<DiscoveryResult<>> connect(LanPeerConnectionRequest request) override;

private:
    CoreRequests& caller_;
};
