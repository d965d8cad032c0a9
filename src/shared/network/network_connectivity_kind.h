#pragma once

#include <QList>
#include <QString>

// The kinds of network connection the platform reports.
enum class NetworkConnectivityKind {
    bluetooth,
    wifi,
    ethernet,
    mobile,
    none,
    vpn,
    satellite,
    other
};

// The bare value name, e.g. "wifi".
QString connectivityKindName(NetworkConnectivityKind kind);
// "NetworkConnectivityKind." + name.
QString connectivityKindText(NetworkConnectivityKind kind);

// Not empty and holding at least one kind other than none.
bool hasUsableNetwork(const QList<NetworkConnectivityKind>& kinds);

// The network type of the discovery snapshot: "wifi" with Wi-Fi, else "mobile"
// with mobile data, else "none" for an empty list or one holding none, else "other".
QString snapshotNetworkType(const QList<NetworkConnectivityKind>& kinds);
