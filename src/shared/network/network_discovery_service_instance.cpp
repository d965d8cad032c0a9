// The discovery service wired to the core (through the gateway), the system's DNS-SD daemon, the
// system's connectivity and telemetry.
#include "shared/network/core_peer_adapters.h"
#include "shared/network/discovery_rum_mapping.h"
#include "shared/network/mdns_peer_discovery_session.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"
#include "shared/network/system_network_discovery.h"

std::unique_ptr<DiscoveryRumReporter> makeDiscoveryRumReporter(
    RumEventSink& telemetry, SystemNetworkConnectivityMonitor& connectivity) {
    // The kinds are read from the monitor each time the reporter calls this lambda, not once here,
    // which is why the monitor must outlive the reporter.
    return std::make_unique<DiscoveryRumReporter>(
        telemetry, [&connectivity] { return connectivityKindNames(connectivity.currentKinds()); });
}

std::unique_ptr<NetworkDiscoveryService> makeSystemNetworkDiscoveryService(
    CoreRequests& caller, SystemNetworkConnectivityMonitor& connectivity, MdnsFacility& mdns,
    DiscoveryRumReporter& reporter) {
    return std::make_unique<NetworkDiscoveryService>(
        [&caller, &connectivity, &mdns] {
            // Shared by every session of this controller.
            auto provider = std::make_shared<CoreLocalPeerInfoProvider>(caller);
            auto connector = std::make_shared<CoreLanPeerConnector>(caller);
            // The session factory copies the shared pointers and holds mdns by reference, so each
            // restart makes a fresh session over the same core adapters.
            return std::make_unique<NetworkDiscoveryController>(connectivity, [=, &mdns] {
                return std::make_shared<MdnsPeerDiscoverySession>(connector, provider, mdns);
            });
        },
        [&reporter](const NetworkDiscoveryEvent& event) {
            reporter.onEvent(toDiscoveryRumEvent(event));
        });
}
