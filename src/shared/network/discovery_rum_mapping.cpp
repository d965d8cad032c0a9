/*
 * Turns a discovery event variant into the flat record the telemetry reporter reads, and a list of
 * connection kinds into their names. Each event alternative sets kind plus at most one of reason,
 * peerId or errorType; the other fields keep their defaults.
 */
#include "shared/network/discovery_rum_mapping.h"

DiscoveryRumEvent toDiscoveryRumEvent(const NetworkDiscoveryEvent& event) {
    using Kind = DiscoveryRumEvent::Kind;
    return std::visit(
        [](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            DiscoveryRumEvent out;
            // Each branch is chosen at compile time, once per variant alternative, so only the
            // branch matching E is built for it.
            if constexpr (std::is_same_v<E, DiscoveryRestartRequested>) {
                out.kind = Kind::restartRequested;
                out.reason = restartReasonName(e.reason);
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStopped>) {
                out.kind = Kind::scanningStopped;
                out.reason = stopReasonName(e.reason);
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStarted>) {
                out.kind = Kind::scanningStarted;
            } else if constexpr (std::is_same_v<E, DiscoveryServiceResolved>) {
                out.kind = Kind::serviceResolved;
                out.peerId = e.service.peerId;
            } else if constexpr (std::is_same_v<E, DiscoveryServiceUpdated>) {
                out.kind = Kind::serviceUpdated;
                out.peerId = e.service.peerId;
            } else if constexpr (std::is_same_v<E, DiscoveryServiceLost>) {
                out.kind = Kind::serviceLost;
                out.peerId = e.service.peerId;
            } else {
                // This branch takes whatever alternative is left, so that alternative must have an
                // error member with a type, or this will not compile.
                out.kind = Kind::error;
                out.errorType = e.error.type;
            }
            return out;
        },
        event);
}

QStringList connectivityKindNames(const QList<NetworkConnectivityKind>& kinds) {
    QStringList names;
    // The names keep the order of kinds, duplicates included; an empty list gives an empty one.
    for (NetworkConnectivityKind kind : kinds) {
        names.append(connectivityKindName(kind));
    }
    return names;
}
