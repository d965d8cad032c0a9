// The process's discovery service, wired to the core (through the gateway),
// the system's DNS-SD daemon, the system's connectivity and telemetry.
#include "common/monitoring/rum_monitor.h"
#include "shared/network/discovery_rum_mapping.h"
#include "shared/network/dns_sd/dns_sd_facility.h"
#include "shared/network/ffi_peer_adapters.h"
#include "shared/network/mdns_peer_discovery_session.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"

NetworkDiscoveryService& NetworkDiscoveryService::instance() {
    // Lives as long as the service: one reporter across every start and stop.
    static auto* reporter = new DiscoveryRumReporter(RumMonitor::facade(), [] {
        return connectivityKindNames(SystemNetworkConnectivityMonitor::instance().currentKinds());
    });
    static auto* service = new NetworkDiscoveryService(
        [] {
            // Shared by every session of this controller.
            auto provider = std::make_shared<FfiLocalPeerInfoProvider>();
            auto connector = std::make_shared<FfiLanPeerConnector>();
            return std::make_unique<NetworkDiscoveryController>(
                SystemNetworkConnectivityMonitor::instance(), [=] {
                    return std::make_shared<MdnsPeerDiscoverySession>(connector, provider,
                                                                      DnsSdFacility::instance());
                });
        },
        [](const NetworkDiscoveryEvent& event) { reporter->onEvent(toDiscoveryRumEvent(event)); });
    return *service;
}
