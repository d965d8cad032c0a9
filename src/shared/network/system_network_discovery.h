#pragma once

#include <memory>

class DiscoveryRumReporter;
class CoreRequests;
class MdnsFacility;
class NetworkDiscoveryService;
class RumEventSink;
class SystemNetworkConnectivityMonitor;

// Telemetry of discovery to `telemetry`, tagged with the kinds of network `connectivity` sees;
// both must outlive it.
std::unique_ptr<DiscoveryRumReporter> makeDiscoveryRumReporter(
    RumEventSink& telemetry, SystemNetworkConnectivityMonitor& connectivity);

// The discovery service wired to the core through `caller`, the DNS-SD daemon through `mdns`,
// `connectivity` and telemetry through `reporter` (one across every start and stop); all of them
// must outlive it.
std::unique_ptr<NetworkDiscoveryService> makeSystemNetworkDiscoveryService(
    CoreRequests& caller, SystemNetworkConnectivityMonitor& connectivity, MdnsFacility& mdns,
    DiscoveryRumReporter& reporter);
