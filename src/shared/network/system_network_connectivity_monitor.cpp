/*
 * Reports which kinds of network are usable. When the default QNetworkInformation backend loads
 * and supports transport medium, it reads from that backend; otherwise it scans the interfaces
 * every five seconds. In backend mode, each reachability or medium change emits the freshly read
 * kinds. In scan mode, a change is emitted only when a rescan differs from the previous scan. Both
 * modes return a non-empty list, with none standing for no usable network.
 */
#include "shared/network/system_network_connectivity_monitor.h"

#include "common/process/process_service.h"
QList<NetworkConnectivityKind> kindsFromNetworkInformation(
    QNetworkInformation::Reachability reachability, QNetworkInformation::TransportMedium medium) {
    // Disconnected takes priority over any medium, so the result is [none] even when the backend
    // still names a medium.
    if (reachability == QNetworkInformation::Reachability::Disconnected) {
        return {NetworkConnectivityKind::none};
    }
    switch (medium) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {NetworkConnectivityKind::ethernet};
        case QNetworkInformation::TransportMedium::WiFi:
            return {NetworkConnectivityKind::wifi};
        case QNetworkInformation::TransportMedium::Cellular:
            return {NetworkConnectivityKind::mobile};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {NetworkConnectivityKind::bluetooth};
        // Unknown falls through to other, because at this point the network is reachable but its
        // medium is not named.
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    return {NetworkConnectivityKind::other};
}

QList<NetworkConnectivityKind> kindsFromInterfaces(const QList<ScannedInterface>& interfaces) {
    QList<NetworkConnectivityKind> kinds;
    for (const ScannedInterface& iface : interfaces) {
        // Example: a loopback interface that is up and has an address is ignored, and so is a
        // Wi-Fi card that is up but not running.
        if (!iface.up || !iface.running || iface.loopback || !iface.hasAddress) {
            continue;
        }
        // Every type other than Ethernet and Wifi counts as other. Each kind is kept only the
        // first time it is seen, so the interfaces wifi, ethernet, wifi yield [wifi, ethernet].
        NetworkConnectivityKind kind = NetworkConnectivityKind::other;
        switch (iface.type) {
            case QNetworkInterface::Ethernet:
                kind = NetworkConnectivityKind::ethernet;
                break;
            case QNetworkInterface::Wifi:
                kind = NetworkConnectivityKind::wifi;
                break;
            default:
                break;
        }
        if (!kinds.contains(kind)) {
            kinds.append(kind);
        }
    }
    if (kinds.isEmpty()) {
        kinds.append(NetworkConnectivityKind::none);
    }
    return kinds;
}

SystemNetworkConnectivityMonitor& SystemNetworkConnectivityMonitor::instance() {
    return ProcessService<SystemNetworkConnectivityMonitor>::current();
}

SystemNetworkConnectivityMonitor::SystemNetworkConnectivityMonitor() {
    // The backend is used only if it can report the transport medium; otherwise the monitor falls
    // back to scanning, as it does when no backend or instance loads.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance() &&
        QNetworkInformation::instance()->supports(QNetworkInformation::Feature::TransportMedium)) {
        information_ = QNetworkInformation::instance();
        const auto notify = [this] { emit connectivityChanged(currentKinds()); };
        connect(information_, &QNetworkInformation::reachabilityChanged, this, notify);
        connect(information_, &QNetworkInformation::transportMediumChanged, this, notify);
        // Returns before startRescans, so backend mode runs no timer and leaves lastScan_ empty.
        return;
    }
    startRescans();
}

SystemNetworkConnectivityMonitor::SystemNetworkConnectivityMonitor(Clock& clock, InterfaceScan scan)
    : scan_(std::move(scan)), rescanTimer_(clock) {
    startRescans();
}

void SystemNetworkConnectivityMonitor::startRescans() {
    // The first scan becomes the baseline, so the first rescan emits only if the kinds changed
    // since construction.
    lastScan_ = scanInterfaces();
    rescanTimer_.start(kRescanInterval, [this] { rescan(); });
}

QCoro::Task<DiscoveryResult<QList<NetworkConnectivityKind>>>
SystemNetworkConnectivityMonitor::checkConnectivity() {
    co_return currentKinds();
}

QList<NetworkConnectivityKind> SystemNetworkConnectivityMonitor::currentKinds() const {
    if (information_) {
        return kindsFromNetworkInformation(information_->reachability(),
                                           information_->transportMedium());
    }
    // In scan mode this runs a new scan on each call instead of returning lastScan_.
    return scanInterfaces();
}

void SystemNetworkConnectivityMonitor::rescan() {
    // The timer fires once per start, so each rescan rearms it before scanning.
    rescanTimer_.start(kRescanInterval, [this] { rescan(); });
    QList<NetworkConnectivityKind> kinds = scanInterfaces();
    if (kinds != lastScan_) {
        lastScan_ = kinds;
        emit connectivityChanged(kinds);
    }
}

QList<NetworkConnectivityKind> SystemNetworkConnectivityMonitor::scanInterfaces() const {
    return kindsFromInterfaces(scan_());
}

QList<ScannedInterface> SystemNetworkConnectivityMonitor::systemInterfaces() {
    QList<ScannedInterface> scanned;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        scanned.append(ScannedInterface{
            iface.type(),
            flags.testFlag(QNetworkInterface::IsUp),
            flags.testFlag(QNetworkInterface::IsRunning),
            flags.testFlag(QNetworkInterface::IsLoopBack),
            !iface.addressEntries().isEmpty(),
        });
    }
    return scanned;
}
