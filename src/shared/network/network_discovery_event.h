/*
 * Defines why a discovery round restarts or stops, and the events the discovery controller
 * publishes. Each event is a small struct holding one reason, one resolved service or one failure.
 * All of them are gathered in a single variant, so listeners can tell them apart with std::visit.
 */
#pragma once

#include <QString>

#include <variant>

#include "shared/network/discovery_failure.h"
#include "shared/network/peer_discovery_types.h"

enum class DiscoveryRestartReason { initialStart, appResumed, connectivityChanged };
enum class DiscoveryStopReason { restarting, noNetwork, error, disposed };

// Bare value names ("initialStart") and the text forms ("DiscoveryRestartReason.initialStart").
QString restartReasonName(DiscoveryRestartReason reason);
QString restartReasonText(DiscoveryRestartReason reason);
QString stopReasonName(DiscoveryStopReason reason);
QString stopReasonText(DiscoveryStopReason reason);

struct DiscoveryRestartRequested {
    DiscoveryRestartReason reason;
};
struct DiscoveryScanningStopped {
    DiscoveryStopReason reason;
};
// Carries no data: that scanning has started is the whole message.
struct DiscoveryScanningStarted {};
// Resolved, updated and lost each carry the service as the session reported it, so these three
// events differ only in their type.
struct DiscoveryServiceResolved {
    DiscoveredPeerService service;
};
struct DiscoveryServiceUpdated {
    DiscoveredPeerService service;
};
struct DiscoveryServiceLost {
    DiscoveredPeerService service;
};
struct DiscoveryError {
    DiscoveryFailure error;
};

// What the discovery controller publishes.
using NetworkDiscoveryEvent =
    std::variant<DiscoveryRestartRequested, DiscoveryScanningStopped, DiscoveryScanningStarted,
                 DiscoveryServiceResolved, DiscoveryServiceUpdated, DiscoveryServiceLost,
                 DiscoveryError>;
