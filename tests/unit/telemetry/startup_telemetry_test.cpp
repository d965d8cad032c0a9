// Start-up's telemetry end to end: the start-up sequence over the real facade, as the RUM server
// receives it.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

#include "bootstrap/orvel_bootstrap.h"
#include "bootstrap/rum_startup_telemetry.h"
#include "monitoring/rum_facade.h"
#include "platform/package_info_helper.h"
#include "unit/telemetry/telemetry_test_support.h"

using namespace Qt::StringLiterals;
using ombrel::Json;

namespace {

// Lets the event loop run for a short while (to see that nothing more happens).
void settle(int ms = 150) {
    // Waits on real elapsed time, not on the FakeClock, so queued events and loopback traffic get
    // a chance to run while the test clock stays where the test put it.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Keys come in the object's own order, so comparing with a vector checks both which fields a
// record has and their order.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Returns the first record whose "event" matches, or nullptr; the pointer refers into `records`,
// which is why the tests keep a local copy of loggedRecords before dereferencing it.
const Json* findRecord(const std::vector<Json>& records, const std::string& event) {
    for (const Json& record : records) {
        if (record.at("event") == event) {
            return &record;
        }
    }
    return nullptr;
}

// With readable false the package query throws, which drives the unreadable-package case; the
// version "3.1.0" and build "42" are what the start-up record's context must show.
PackageInfoSource packageSource(bool readable) {
    PackageInfoSource source;
    source.packageInfo = [readable]() -> QCoro::Task<PackageInfo> {
        if (!readable) {
            throw std::runtime_error("no package");
        }
        co_return PackageInfo{u"Plimo"_s, u"plimo"_s, u"3.1.0"_s, u"42"_s, u"sig"_s, std::nullopt};
    };
    source.deviceInfo = []() -> QCoro::Task<DeviceInfo> {
        co_return DeviceInfo{u"desk"_s, u"x86_64"_s, u"Debian GNU/Linux 12"_s, std::nullopt};
    };
    return source;
}

class StartupTelemetryTest : public ::testing::Test {
protected:
    // The server has to listen before options() reads its origin.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Points the facade at the loopback server with short timings, an in-memory store and a
    // context drawn from `packages`; the second test replaces the report id, endpoint and context
    // per case.
    RumFacadeOptions options() {
        RumFacadeOptions o;
        o.reportId = kReportId;
        o.baseUrl = server.origin();
        o.timings = fastTimings();
        o.store = SettingsStore::inMemory();
        o.context = packageInfoRumContext(packages);
        o.pageObserver = &pageObserver;
        o.locale = u"en-US"_s;
        return o;
    }

    // A start-up whose stopwatch reads 321 ms at its end and whose device queries answer.
    class Steps : public StartupSteps {
    public:
        Steps(FakeClock& clock, std::shared_ptr<std::vector<QString>> lines)
            : clock_(clock), lines_(std::move(lines)) {}
        StepResult<> initUiBinding() override {
            // Moving the shared clock here, inside the bootstrap, is what makes the recorded
            // startup_ms exactly 321.
            clock_.advance(FakeClock::ms(321));
            return {};
        }
        QCoro::Task<StepResult<std::optional<QString>>> localDeviceId() override {
            co_return std::optional<QString>(u"dev-1"_s);
        }
        QCoro::Task<StepResult<DeviceCounts>> deviceCounts() override {
            // These counts reach the snapshot as "devices":2 and "online":1.
            co_return DeviceCounts{2, 1};
        }
        QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> connectionKinds() override {
            // From this list of mobile then wifi, the first test expects the snapshot's "net" and
            // network_type to be "wifi".
            co_return QList<NetworkConnectivityKind>{NetworkConnectivityKind::mobile,
                                                     NetworkConnectivityKind::wifi};
        }
        void log(bool isError, const QString& message) override {
            // The level prefix lets hasLine match whole log lines such as "INFO RumMonitor ready".
            lines_->push_back((isError ? u"ERROR "_s : u"INFO "_s) + message);
        }

    private:
        FakeClock& clock_;
        std::shared_ptr<std::vector<QString>> lines_;
    };

    // The telemetry holds `facade` through a lambda capturing it by reference, so the facade must
    // outlive the run; returns whether the bootstrap finished within 5000 ms, while the coroutine
    // itself expects a success end.
    bool run(RumFacade& facade) {
        BootstrapSettings settings;
        settings.telemetry =
            std::make_shared<RumStartupTelemetry>([&facade]() -> RumFacade& { return facade; });
        settings.clock = &clock;
        bool done = false;
        // Settings is passed by value so it lives in the coroutine frame rather than in this
        // function's local.
        auto task = [](StartupSteps& s, BootstrapSettings settings, bool& done) -> QCoro::Task<> {
            EXPECT_EQ(co_await runOrvelBootstrap(s, std::move(settings)), BootstrapEnd::success);
            done = true;
        }(steps, std::move(settings), done);
        return waitUntil([&] { return done; }, 5000);
    }

    bool hasLine(const QString& line) const {
        return std::find(lines->begin(), lines->end(), line) != lines->end();
    }

    LoopbackHttpServer server;
    PackageInfoHelper packages{packageSource(true), [](const QString&) {}};
    ombrel::PageNavigatorObserver pageObserver;
    FakeClock clock;
    std::shared_ptr<std::vector<QString>> lines = std::make_shared<std::vector<QString>>();
    // Declared after clock and lines, so both are constructed before Steps takes them.
    Steps steps{clock, lines};
};

TEST_F(StartupTelemetryTest, StartupAndTheLaterDiscoverySnapshotReachTheServer) {
    RumFacade facade(options());
    ASSERT_TRUE(run(facade));
    EXPECT_TRUE(hasLine(u"INFO RumMonitor ready"_s));

    // Sending is asynchronous, so the test waits for the start-up record before reading the logged
    // records.
    ASSERT_TRUE(waitUntil([&] { return findRecord(loggedRecords(server), "app_startup"); }));
    auto records = loggedRecords(server);
    const Json& startup = *findRecord(records, "app_startup");
    EXPECT_EQ(keysOf(startup.at("data")),
              (std::vector<std::string>{"startup_ms", "startup_result"}));
    EXPECT_EQ(startup.at("data").at("startup_ms"), 321);
    EXPECT_EQ(startup.at("data").at("startup_result"), "success");
    EXPECT_EQ(startup.at("context").at("app_version"), "3.1.0");
    EXPECT_EQ(startup.at("context").at("build_number"), "42");

    // The snapshot waits 15 s on the clock, counted from discovery's start.
    clock.advance(FakeClock::ms(14999));
    // At 14999 ms the snapshot is one millisecond short of its delay, so after settling it must
    // still be absent.
    settle();
    EXPECT_EQ(findRecord(loggedRecords(server), "discovery_snapshot"), nullptr);

    // The last millisecond reaches 15000 ms and releases the snapshot.
    clock.advance(FakeClock::ms(1));
    ASSERT_TRUE(waitUntil([&] { return findRecord(loggedRecords(server), "discovery_snapshot"); }));
    records = loggedRecords(server);
    const Json& snapshot = *findRecord(records, "discovery_snapshot");
    EXPECT_EQ(snapshot.at("data"), Json::parse(R"({"devices":2,"online":1,"net":"wifi"})"));
    EXPECT_EQ(keysOf(snapshot.at("data")), (std::vector<std::string>{"devices", "online", "net"}));
    EXPECT_EQ(snapshot.at("context").at("network_type"), "wifi");
    // The device context was bound after start-up: later records carry it.
    EXPECT_EQ(snapshot.at("device"),
              Json::parse(R"({"platform":"linux","model":"x86_64","os":"Debian GNU/Linux 12"})"));
    // The snapshot belongs to the same session as the session_start record.
    EXPECT_EQ(snapshot.at("session_id"), findRecord(records, "session_start")->at("session_id"));
}

// Each case disables or breaks telemetry in one way and checks that the bootstrap still ends, that
// nothing reaches the server and which log lines appear.
TEST_F(StartupTelemetryTest, TelemetryOffOrFailingSendsNothingAndStartUpGoesOn) {
    struct Case {
        const char* what;
        QString reportId;
        QString baseUrl;
        bool packageReadable;
        bool failureLogged;
    };
    const std::vector<Case> cases = {
        {"no report id", QString(), u"origin"_s, true, false},
        {"no endpoint", kReportId, QString(), true, false},
        {"package information unreadable", kReportId, u"origin"_s, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log and clock carry over between cases; the log is cleared, but server requests
        // accumulate, so the empty check covers every case so far.
        lines->clear();
        PackageInfoHelper helper(packageSource(c.packageReadable), [](const QString&) {});
        RumFacadeOptions o = options();
        o.reportId = c.reportId;
        // The case's baseUrl is only a switch: non-empty means the loopback origin, empty means no
        // endpoint.
        o.baseUrl = c.baseUrl.isEmpty() ? QString() : server.origin();
        o.context = packageInfoRumContext(helper);
        RumFacade facade(o);

        ASSERT_TRUE(run(facade));
        // Only the unreadable-package case logs this error, and then the ready line is missing;
        // without a report id or endpoint the ready line still appears.
        EXPECT_EQ(hasLine(u"ERROR RUM 初始化失败: the package information could not be read"_s),
                  c.failureLogged);
        EXPECT_EQ(hasLine(u"INFO RumMonitor ready"_s), !c.failureLogged);
        EXPECT_TRUE(hasLine(u"INFO runOrvelBootstrap END"_s));
        // Going past the 15 s snapshot delay gives any delayed record its chance to be sent before
        // the checks.
        clock.advance(FakeClock::ms(15000));
        settle();
        EXPECT_FALSE(facade.isEnabled());
        EXPECT_TRUE(server.requests().isEmpty());
    }
}

}  // namespace
