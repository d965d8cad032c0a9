#pragma once

#include <QList>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

#include "shared/network/network_connectivity_monitor.h"

// One network interface as the fallback scan sees it.
struct ScannedInterface {
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false;
};

// The kinds reported by the platform's connectivity backend.
QList<NetworkConnectivityKind> kindsFromNetworkInformation(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium);
// The kinds of the usable (up, running, addressed, not loopback) interfaces, in
// interface order without repeats; [none] when there is none.
QList<NetworkConnectivityKind> kindsFromInterfaces(const QList<ScannedInterface>& interfaces);

// Connectivity from QNetworkInformation; where no backend loads (no
// NetworkManager), the network interfaces are scanned instead, and rescanned
// periodically to notice changes.
class SystemNetworkConnectivityMonitor : public NetworkConnectivityMonitor {
    Q_OBJECT
public:
    static constexpr int kRescanIntervalMs = 5000;

    // The process's single connectivity source, created at first use.
    static SystemNetworkConnectivityMonitor& instance();

    QCoro::Task<DiscoveryResult<QList<NetworkConnectivityKind>>> checkConnectivity() override;
    // The same, synchronously.
    QList<NetworkConnectivityKind> currentKinds() const;

    bool usesBackend() const { return information_ != nullptr; }

private:
    SystemNetworkConnectivityMonitor();
    void rescan();
    static QList<NetworkConnectivityKind> scanInterfaces();

    QNetworkInformation* information_ = nullptr;
    QTimer rescanTimer_;
    QList<NetworkConnectivityKind> lastScan_;
};
