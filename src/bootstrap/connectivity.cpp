/*
 * Reports the system's current connection as a one-entry ConnectionKind list, read from Qt's
 * network reachability and transport medium.
 */
#include "bootstrap/connectivity.h"

#include <QNetworkInformation>

#include <stdexcept>

QCoro::Task<QList<ConnectionKind>> currentConnectionKinds() {
    // A backend is loaded only when none is yet; if none offering reachability loads, the awaiter
    // receives the runtime_error.
    if (QNetworkInformation::instance() == nullptr &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        throw std::runtime_error("no network information backend");
    }
    const QNetworkInformation* info = QNetworkInformation::instance();
    // Disconnected wins over the medium; any other reachability, unknown included, goes on to the
    // medium switch.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        co_return QList<ConnectionKind>{ConnectionKind::none};
    }
    switch (info->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi:
            co_return QList<ConnectionKind>{ConnectionKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            co_return QList<ConnectionKind>{ConnectionKind::mobile};
        case QNetworkInformation::TransportMedium::Ethernet:
            co_return QList<ConnectionKind>{ConnectionKind::ethernet};
        case QNetworkInformation::TransportMedium::Bluetooth:
            co_return QList<ConnectionKind>{ConnectionKind::bluetooth};
        default:
            co_return QList<ConnectionKind>{ConnectionKind::other};
    }
}
