#pragma once

#include <QString>
#include <QStringList>

#include <variant>

#include "shared/network/discovery_failure.h"

// This device as the core knows it.
struct LocalPeerInfo {
    QString peerId;  // trimmed, never empty
    int listenPort = 0;
};

// One resolved service as a discovery session reports it.
struct DiscoveredPeerService {
    QString peerId;  // "" when none could be read
    QString host;    // trimmed host name, "" when the service has none
    QStringList ips;
    int port = 0;

    bool operator==(const DiscoveredPeerService&) const = default;
};

// What the core is asked to connect to.
struct LanPeerConnectionRequest {
    QString peerId;
    QString host;
    QStringList ips;
    int port = 0;

    bool operator==(const LanPeerConnectionRequest&) const = default;
};

struct PeerDiscoveryServiceResolved {
    DiscoveredPeerService service;
};
struct PeerDiscoveryServiceUpdated {
    DiscoveredPeerService service;
};
struct PeerDiscoveryServiceLost {
    DiscoveredPeerService service;
};
struct PeerDiscoveryError {
    DiscoveryFailure error;
};

using PeerDiscoveryEvent = std::variant<PeerDiscoveryServiceResolved, PeerDiscoveryServiceUpdated,
                                        PeerDiscoveryServiceLost, PeerDiscoveryError>;

// "[" + items joined by ", " + "]".
QString formatList(const QStringList& items);

// Trimmed, empties dropped, duplicates dropped keeping the first, order kept.
QStringList cleanAddressList(const QStringList& addresses);
