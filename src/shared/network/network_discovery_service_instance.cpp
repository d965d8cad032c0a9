// The process's discovery service, wired to the core (through the gateway),
// the system's DNS-SD daemon and the system's connectivity.
#include "shared/network/dns_sd/dns_sd_facility.h"
#include "shared/network/ffi_peer_adapters.h"
#include "shared/network/mdns_peer_discovery_session.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"

NetworkDiscoveryService& NetworkDiscoveryService::instance() {
    static auto* service = new NetworkDiscoveryService([] {
        // Shared by every session of this controller.
        const DiscoveryLog log;
        auto provider = std::make_shared<FfiLocalPeerInfoProvider>();
        auto connector = std::make_shared<FfiLanPeerConnector>(log);
        return std::make_unique<NetworkDiscoveryController>(
            SystemNetworkConnectivityMonitor::instance(), [=] {
                return std::make_shared<MdnsPeerDiscoverySession>(connector, provider, log,
                                                                  DnsSdFacility::instance());
            });
    });
    return *service;
}
