/*
 * Names connectivity kinds for logs and reduces a list of kinds to a usable-network flag and a
 * snapshot network type.
 */
#include "shared/network/network_connectivity_kind.h"

#include <algorithm>

QString connectivityKindName(NetworkConnectivityKind kind) {
    switch (kind) {
        case NetworkConnectivityKind::bluetooth:
            return QStringLiteral("bluetooth");
        case NetworkConnectivityKind::wifi:
            return QStringLiteral("wifi");
        case NetworkConnectivityKind::ethernet:
            return QStringLiteral("ethernet");
        case NetworkConnectivityKind::mobile:
            return QStringLiteral("mobile");
        case NetworkConnectivityKind::none:
            return QStringLiteral("none");
        case NetworkConnectivityKind::vpn:
            return QStringLiteral("vpn");
        case NetworkConnectivityKind::satellite:
            return QStringLiteral("satellite");
        case NetworkConnectivityKind::other:
            return QStringLiteral("other");
    }
    // Reached only for a value that is not one of the enumerators, such as one made by a cast.
    return QStringLiteral("other");
}

QString connectivityKindText(NetworkConnectivityKind kind) {
    return QStringLiteral("NetworkConnectivityKind.") + connectivityKindName(kind);
}

bool hasUsableNetwork(const QList<NetworkConnectivityKind>& kinds) {
    // One kind other than none is enough: {none, vpn} is usable, while an empty list is not.
    return std::any_of(kinds.begin(), kinds.end(), [](NetworkConnectivityKind k) {
        return k != NetworkConnectivityKind::none;
    });
}

QString snapshotNetworkType(const QList<NetworkConnectivityKind>& kinds) {
    // The order of checks sets the priority. {mobile, wifi} gives "wifi". {none, ethernet} gives
    // "none", because the none check comes before the "other" fallback. {ethernet} alone gives
    // "other".
    if (kinds.contains(NetworkConnectivityKind::wifi)) {
        return QStringLiteral("wifi");
    }
    if (kinds.contains(NetworkConnectivityKind::mobile)) {
        return QStringLiteral("mobile");
    }
    if (kinds.isEmpty() || kinds.contains(NetworkConnectivityKind::none)) {
        return QStringLiteral("none");
    }
    return QStringLiteral("other");
}
