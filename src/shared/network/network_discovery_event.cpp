/*
 * Turns the discovery restart and stop reasons into their bare value names, and into those names
 * prefixed with the enum's name for the longer text form.
 */
#include "shared/network/network_discovery_event.h"

QString restartReasonName(DiscoveryRestartReason reason) {
    switch (reason) {
        case DiscoveryRestartReason::initialStart:
            return QStringLiteral("initialStart");
        case DiscoveryRestartReason::appResumed:
            return QStringLiteral("appResumed");
        case DiscoveryRestartReason::connectivityChanged:
            return QStringLiteral("connectivityChanged");
    }
    // Reached only for a value outside the listed enumerators, for example one cast from an int;
    // the name is then empty and the text form is just the prefix.
    return {};
}

QString restartReasonText(DiscoveryRestartReason reason) {
    return QStringLiteral("DiscoveryRestartReason.") + restartReasonName(reason);
}

QString stopReasonName(DiscoveryStopReason reason) {
    switch (reason) {
        case DiscoveryStopReason::restarting:
            return QStringLiteral("restarting");
        case DiscoveryStopReason::noNetwork:
            return QStringLiteral("noNetwork");
        case DiscoveryStopReason::error:
            return QStringLiteral("error");
        case DiscoveryStopReason::disposed:
            return QStringLiteral("disposed");
    }
    return {};
}

QString stopReasonText(DiscoveryStopReason reason) {
    return QStringLiteral("DiscoveryStopReason.") + stopReasonName(reason);
}
