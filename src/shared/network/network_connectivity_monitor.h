#pragma once

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include "shared/network/discovery_failure.h"
#include "shared/network/network_connectivity_kind.h"

// The current kinds of network connection, and a signal when they change.
class NetworkConnectivityMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<DiscoveryResult<QList<NetworkConnectivityKind>>> checkConnectivity() = 0;

signals:
    void connectivityChanged(const QList<NetworkConnectivityKind>& kinds);
};
