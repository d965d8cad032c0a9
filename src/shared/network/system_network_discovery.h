#pragma once

#include <memory>

class DiscoveryRumReporter;
class CoreRequests;
class NetworkDiscoveryService;
class RumEventSink;
class SystemNetworkConnectivityMonitor;

// Telemetry of discovery to `telemetry`, tagged with the kinds of network `connectivity` sees;
// both must outlive it.
std::unique_ptr<DiscoveryRumReporter> makeDiscoveryRumReporter(
    RumEventSink& telemetry, SystemNetworkConnectivityMonitor& connectivity);

// The discovery service wired to the core through `caller`, the system's DNS-SD daemon,
// `connectivity` and telemetry through `reporter` (one across every start and stop); all of them
// must outlive it.
std::unique_ptr<NetworkDiscoveryService> makeSystemNetworkDiscoveryService(
    CoreRequests& caller, SystemNetworkConnectivityMonitor& connectivity,
    DiscoveryRumReporter& reporter);
