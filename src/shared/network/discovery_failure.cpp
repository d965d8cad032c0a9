/*
 * Builds discovery failures, each kind tagged with its own fixed type string. A failure renders as
 * "type: message"; the place it happened is left out.
 */
#include "shared/network/discovery_failure.h"

DiscoveryFailure DiscoveryFailure::stateError(const QString& message, const QString& where) {
    return {QStringLiteral("StateError"), message, where};
}

DiscoveryFailure DiscoveryFailure::timeout(const QString& message, const QString& where) {
    return {QStringLiteral("TimeoutException"), message, where};
}

DiscoveryFailure DiscoveryFailure::mdnsError(const QString& message, const QString& where) {
    return {QStringLiteral("MdnsError"), message, where};
}

QString DiscoveryFailure::toString() const {
    // Example: a timeout with message "no reply" prints "TimeoutException: no reply".
    return type + QStringLiteral(": ") + message;
}
