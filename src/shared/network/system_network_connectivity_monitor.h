#pragma once

#include <QList>
#include <QNetworkInformation>
#include <QNetworkInterface>

#include <chrono>
#include <functional>

#include "common/time/clock.h"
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
    static constexpr std::chrono::milliseconds kRescanInterval{5000};

    using InterfaceScan = std::function<QList<ScannedInterface>()>;

    // Loads the system's network-information backend; needs the application object.
    SystemNetworkConnectivityMonitor();

    // The application's connectivity source (see ProcessService).
    static SystemNetworkConnectivityMonitor& instance();
    // Without the platform backend: `scan` read now and every kRescanInterval on `clock` (tests).
    SystemNetworkConnectivityMonitor(Clock& clock, InterfaceScan scan);

    QCoro::Task<DiscoveryResult<QList<NetworkConnectivityKind>>> checkConnectivity() override;
    // The same, synchronously.
    QList<NetworkConnectivityKind> currentKinds() const;

private:
    void startRescans();
    void rescan();
    QList<NetworkConnectivityKind> scanInterfaces() const;
    static QList<ScannedInterface> systemInterfaces();

    QNetworkInformation* information_ = nullptr;
    InterfaceScan scan_ = &systemInterfaces;
    OneShot rescanTimer_;
    QList<NetworkConnectivityKind> lastScan_;
};
