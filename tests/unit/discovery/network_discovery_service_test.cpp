/*
 * Tests NetworkDiscoveryService, which builds a NetworkDiscoveryController through the factory it
 * is given and passes each of its events first to a reporting callback and then to the app log. It
 * also checks the static logEvent line, level and error field for each event kind, and the
 * telemetry mapping toDiscoveryRumEvent. The fixture counts how many controllers are made and, for
 * each reported event, records how many log lines existed at that moment, so it can tell that
 * reporting comes before logging.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "shared/network/discovery_rum_mapping.h"
#include "shared/network/network_discovery_service.h"

namespace {

class ServiceTest : public ::testing::Test {
protected:
    // Waits the test left running end here, while everything they touch is alive.
    void TearDown() override { clock.advance(std::chrono::hours(1)); }

    FakeClock clock;
    FakeConnectivity connectivity;
    FakeLifecycle lifecycle;
    FakeSessionFactory sessions;
    // Captures the log lines of the app category for the whole test.
    LogCapture logs{QStringLiteral("plimo.app")};
    QStringList reported;
    // How many log lines there were as telemetry saw each event.
    std::vector<std::size_t> loggedBeforeReport;
    // Counts factory calls, to show whether a start reused or rebuilt the controller.
    int controllersMade = 0;
    std::unique_ptr<NetworkDiscoveryService> service;

    void SetUp() override {
        service = std::make_unique<NetworkDiscoveryService>(
            [this] {
                ++controllersMade;
                return std::make_unique<NetworkDiscoveryController>(
                    connectivity, [this] { return sessions.make(); }, lifecycle, clock);
            },
            [this](const NetworkDiscoveryEvent& e) {
                reported.append(describe(e));
                // The log size at the moment of reporting: it equals the event's index only if
                // that event was not logged yet.
                loggedBeforeReport.push_back(logs.appLog().size());
            });
    }
};

TEST_F(ServiceTest, StartCompletesAfterTheFirstRestartAndLogsEachEvent) {
    // Start waits for the first restart's 500 ms wait to end.
    auto start = launch(service->start());
    EXPECT_FALSE(start.done());
    // A start while one is already running neither waits nor builds another controller.
    auto second = launch(service->start());  // returns at once, no second controller
    EXPECT_TRUE(second.done());
    EXPECT_EQ(controllersMade, 1);
    clock.advance(500ms);
    ASSERT_TRUE(start.done());

    EXPECT_EQ(reported, (QStringList{QStringLiteral("RestartRequested(initialStart)"),
                                     QStringLiteral("ScanningStopped(restarting)"),
                                     QStringLiteral("ScanningStarted")}));
    EXPECT_EQ(logs.messages(),
              (QStringList{QStringLiteral("[Discovery] restart requested: reason=initialStart"),
                           QStringLiteral("[Discovery] scanning stopped: reason=restarting"),
                           QStringLiteral("[Discovery] scanning started")}));
    // Telemetry sees each event before the log does.
    EXPECT_EQ(loggedBeforeReport, (std::vector<std::size_t>{0, 1, 2}));
}

// Errors log at error level, with their context, when present, in the error field. Resolved and
// updated events log at debug, and the rest at info. The resolved line includes host, addresses in
// list format and port.
TEST_F(ServiceTest, LogTable) {
    const DiscoveredPeerService peer{QStringLiteral("p1"),
                                     QStringLiteral("h.local"),
                                     {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1")},
                                     4000};
    struct Row {
        NetworkDiscoveryEvent event;
        LogLevel level;
        QString line;
        std::optional<QString> error;
    };
    const std::vector<Row> rows = {
        {DiscoveryError{{QStringLiteral("StateError"), QStringLiteral("boom"),
                         QStringLiteral("Session.start")}},
         LogLevel::error, QStringLiteral("[Discovery] error: StateError: boom"),
         QStringLiteral("Session.start")},
        {DiscoveryError{{QStringLiteral("StateError"), QStringLiteral("boom"), QString()}},
         LogLevel::error, QStringLiteral("[Discovery] error: StateError: boom"), std::nullopt},
        {DiscoveryServiceLost{peer}, LogLevel::info,
         QStringLiteral("[Discovery] service lost: peer=p1"), std::nullopt},
        {DiscoveryServiceUpdated{peer}, LogLevel::debug,
         QStringLiteral("[Discovery] service updated: peer=p1"), std::nullopt},
        {DiscoveryServiceResolved{peer}, LogLevel::debug,
         QStringLiteral("[Discovery] service resolved: peer=p1, host=h.local, "
                        "ips=[10.0.0.2, fe80::1], port=4000"),
         std::nullopt},
        {DiscoveryScanningStopped{DiscoveryStopReason::noNetwork}, LogLevel::info,
         QStringLiteral("[Discovery] scanning stopped: reason=noNetwork"), std::nullopt},
        {DiscoveryScanningStarted{}, LogLevel::info, QStringLiteral("[Discovery] scanning started"),
         std::nullopt},
        {DiscoveryRestartRequested{DiscoveryRestartReason::connectivityChanged}, LogLevel::info,
         QStringLiteral("[Discovery] restart requested: reason=connectivityChanged"), std::nullopt},
    };
    for (const Row& row : rows) {
        // A fresh capture for each row, so each row sees only its own line.
        LogCapture capture(QStringLiteral("plimo.app"));
        NetworkDiscoveryService::logEvent(row.event);
        const auto lines = capture.appLog();
        // Each event gives exactly one line.
        ASSERT_EQ(lines.size(), 1u) << row.line.toStdString();
        EXPECT_EQ(lines[0].level, row.level) << row.line.toStdString();
        EXPECT_EQ(lines[0].message, row.line);
        EXPECT_EQ(lines[0].error, row.error) << row.line.toStdString();
    }
}

TEST_F(ServiceTest, StopThenStartBuildsANewController) {
    auto start = launch(service->start());
    clock.advance(500ms);
    reported.clear();

    // Stop disposes the controller: its session is stopped and nothing is reported.
    auto stop = launch(service->stop());
    ASSERT_TRUE(stop.done());
    EXPECT_FALSE(service->isRunning());
    EXPECT_EQ(sessions.made[0]->stops, 1);
    EXPECT_TRUE(reported.isEmpty());  // a disposed controller publishes nothing

    // A start after stop calls the factory again and begins with a new initial start.
    launch(service->start());
    EXPECT_EQ(controllersMade, 2);
    EXPECT_EQ(reported.first(), QStringLiteral("RestartRequested(initialStart)"));
    // This stop completes at once, although the second controller is still in its 500 ms wait.
    auto stopAgain = launch(service->stop());
    EXPECT_TRUE(stopAgain.done());
}

// A failure to read connectivity is returned to the start caller unchanged.
TEST_F(ServiceTest, ConnectivityFailureIsPassedToTheCaller) {
    connectivity.failure = DiscoveryFailure::stateError(QStringLiteral("no backend"));
    auto start = launch(service->start());
    ASSERT_TRUE(start.done());
    EXPECT_EQ(start.value(), DiscoveryResult<>(*connectivity.failure));
}

// Restart and stop events carry their reason as the enum name, service events carry the peer id,
// and errors carry a type name taken from the failure kind.
TEST(DiscoveryRumMapping, CarriesReasonPeerAndErrorType) {
    using Kind = DiscoveryRumEvent::Kind;
    const DiscoveredPeerService peer{QStringLiteral("p"), {}, {}, 1};
    struct Row {
        NetworkDiscoveryEvent event;
        Kind kind;
        QString reason, peerId, errorType;
    };
    const std::vector<Row> rows = {
        {DiscoveryRestartRequested{DiscoveryRestartReason::appResumed},
         Kind::restartRequested,
         QStringLiteral("appResumed"),
         {},
         {}},
        {DiscoveryScanningStopped{DiscoveryStopReason::noNetwork},
         Kind::scanningStopped,
         QStringLiteral("noNetwork"),
         {},
         {}},
        {DiscoveryScanningStarted{}, Kind::scanningStarted, {}, {}, {}},
        {DiscoveryServiceResolved{peer}, Kind::serviceResolved, {}, QStringLiteral("p"), {}},
        {DiscoveryServiceUpdated{peer}, Kind::serviceUpdated, {}, QStringLiteral("p"), {}},
        {DiscoveryServiceLost{peer}, Kind::serviceLost, {}, QStringLiteral("p"), {}},
        {DiscoveryError{DiscoveryFailure::timeout(QStringLiteral("slow"))},
         Kind::error,
         {},
         {},
         QStringLiteral("TimeoutException")},
    };
    for (const Row& row : rows) {
        const DiscoveryRumEvent out = toDiscoveryRumEvent(row.event);
        EXPECT_EQ(out.kind, row.kind);
        EXPECT_EQ(out.reason, row.reason);
        EXPECT_EQ(out.peerId, row.peerId);
        EXPECT_EQ(out.errorType, row.errorType);
    }
    // Names keep the input order, and none is named like any other kind.
    EXPECT_EQ(connectivityKindNames({NetworkConnectivityKind::wifi, NetworkConnectivityKind::none}),
              (QStringList{QStringLiteral("wifi"), QStringLiteral("none")}));
}

}  // namespace
