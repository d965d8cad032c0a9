/*
 * Tests the connectivity helpers and the rescanning monitor. The helpers turn a list of network
 * kinds into a usable-or-not answer and a type string, turn enums into text, and map platform
 * reachability, transport medium or scanned interfaces to kinds. The monitor runs on a fake clock
 * and rescans through a scanner lambda, telling only changes.
 */
#include <gtest/gtest.h>

#include "shared/network/network_connectivity_kind.h"
#include "shared/network/network_discovery_event.h"
#include "shared/network/system_network_connectivity_monitor.h"
#include "support/fake_clock.h"

namespace {

using Kind = NetworkConnectivityKind;
using R = QNetworkInformation::Reachability;
using M = QNetworkInformation::TransportMedium;

TEST(Connectivity, UsableNetwork) {
    // A network is usable once the list holds any kind besides none, even beside none: {none, vpn}
    // is usable, {} and {none} are not.
    EXPECT_FALSE(hasUsableNetwork({}));
    EXPECT_FALSE(hasUsableNetwork({Kind::none}));
    EXPECT_TRUE(hasUsableNetwork({Kind::none, Kind::vpn}));
    EXPECT_TRUE(hasUsableNetwork({Kind::other}));
}

TEST(Connectivity, SnapshotNetworkType) {
    // Wifi outranks mobile, and mobile outranks ethernet. A none anywhere makes the type "none"
    // even beside ethernet. Ethernet alone falls to "other".
    EXPECT_EQ(snapshotNetworkType({Kind::mobile, Kind::wifi}), QStringLiteral("wifi"));
    EXPECT_EQ(snapshotNetworkType({Kind::ethernet, Kind::mobile}), QStringLiteral("mobile"));
    EXPECT_EQ(snapshotNetworkType({}), QStringLiteral("none"));
    EXPECT_EQ(snapshotNetworkType({Kind::ethernet, Kind::none}), QStringLiteral("none"));
    EXPECT_EQ(snapshotNetworkType({Kind::ethernet}), QStringLiteral("other"));
}

TEST(Connectivity, TextForms) {
    EXPECT_EQ(connectivityKindText(Kind::satellite),
              QStringLiteral("NetworkConnectivityKind.satellite"));
    EXPECT_EQ(restartReasonText(DiscoveryRestartReason::appResumed),
              QStringLiteral("DiscoveryRestartReason.appResumed"));
    EXPECT_EQ(stopReasonText(DiscoveryStopReason::noNetwork),
              QStringLiteral("DiscoveryStopReason.noNetwork"));
}

TEST(Connectivity, PlatformBackendMapping) {
    // Disconnected gives none whatever the medium. Site and Local reachability still map by
    // medium. Unknown reachability with an unknown medium gives other.
    EXPECT_EQ(kindsFromNetworkInformation(R::Disconnected, M::WiFi), QList<Kind>{Kind::none});
    EXPECT_EQ(kindsFromNetworkInformation(R::Online, M::WiFi), QList<Kind>{Kind::wifi});
    EXPECT_EQ(kindsFromNetworkInformation(R::Site, M::Ethernet), QList<Kind>{Kind::ethernet});
    EXPECT_EQ(kindsFromNetworkInformation(R::Local, M::Cellular), QList<Kind>{Kind::mobile});
    EXPECT_EQ(kindsFromNetworkInformation(R::Online, M::Bluetooth), QList<Kind>{Kind::bluetooth});
    EXPECT_EQ(kindsFromNetworkInformation(R::Unknown, M::Unknown), QList<Kind>{Kind::other});
}

TEST(Connectivity, InterfaceScanFallback) {
    const ScannedInterface ethernet{QNetworkInterface::Ethernet, true, true, false, true};
    const ScannedInterface wifi{QNetworkInterface::Wifi, true, true, false, true};
    const ScannedInterface virt{QNetworkInterface::Virtual, true, true, false, true};
    const ScannedInterface loopback{QNetworkInterface::Loopback, true, true, true, true};
    // Down and noAddress each differ from a usable interface in one field, so each case shows that
    // field alone drops the interface.
    ScannedInterface down = ethernet;
    down.up = false;
    ScannedInterface noAddress = wifi;
    noAddress.hasAddress = false;

    EXPECT_EQ(kindsFromInterfaces({}), QList<Kind>{Kind::none});
    // Loopback, down and addressless interfaces all drop out, leaving the same none as an empty
    // scan.
    EXPECT_EQ(kindsFromInterfaces({loopback, down, noAddress}), QList<Kind>{Kind::none});
    // Repeated ethernet collapses to one entry, kinds keep the order they first appear, and a
    // virtual interface maps to other.
    EXPECT_EQ(kindsFromInterfaces({wifi, ethernet, ethernet, virt}),
              (QList<Kind>{Kind::wifi, Kind::ethernet, Kind::other}));
}

}  // namespace

namespace {

// Without a platform backend the interfaces are rescanned every five seconds; a change is told.
TEST(ConnectivityRescan, EveryFiveSecondsAChangeIsTold) {
    FakeClock clock;
    ScannedInterface wifi{QNetworkInterface::Wifi, true, true, false, true};
    QList<ScannedInterface> interfaces;
    // The scanner captures interfaces by reference, so each edit before an advance is what the
    // next scan sees.
    SystemNetworkConnectivityMonitor monitor(clock, [&interfaces] { return interfaces; });
    QList<QList<Kind>> told;
    QObject::connect(&monitor, &NetworkConnectivityMonitor::connectivityChanged,
                     [&told](const QList<Kind>& kinds) { told.append(kinds); });

    interfaces = {wifi};
    // One millisecond short of the interval nothing is scanned yet; the final millisecond brings
    // the first scan, which tells wifi.
    clock.advance(SystemNetworkConnectivityMonitor::kRescanInterval - std::chrono::milliseconds(1));
    EXPECT_TRUE(told.isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(told, (QList<QList<Kind>>{{Kind::wifi}}));
    clock.advance(SystemNetworkConnectivityMonitor::kRescanInterval);  // unchanged: not told
    EXPECT_EQ(told.size(), 1);
    interfaces.clear();
    // Emptying the list makes the next scan tell none, and currentKinds holds that same none
    // afterwards.
    clock.advance(SystemNetworkConnectivityMonitor::kRescanInterval);
    EXPECT_EQ(told.back(), QList<Kind>{Kind::none});
    EXPECT_EQ(monitor.currentKinds(), QList<Kind>{Kind::none});
}

}  // namespace
