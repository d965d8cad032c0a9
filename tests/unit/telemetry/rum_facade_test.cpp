// The telemetry facade end to end: records as the RUM server receives them.
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include "monitoring/rum_facade.h"
#include "unit/telemetry/telemetry_test_support.h"

using ombrel::Json;

namespace {

// Each coroutine returns a copy of its optional at once; a test resets package to make the lookup
// fail.
class FakeContext : public RumContextProvider {
public:
    QCoro::Task<std::optional<RumPackageInfo>> packageInfo() override {
        auto copy = package;
        co_return copy;
    }
    QCoro::Task<std::optional<RumDeviceInfo>> deviceInfo() override {
        auto copy = device;
        co_return copy;
    }

    // These become app_version and build_number in every record's context.
    std::optional<RumPackageInfo> package =
        RumPackageInfo{QStringLiteral("2.0.0"), QStringLiteral("7")};
    // The ';' and '=' in the model are turned into '_' by the sanitizer, which is why the device
    // object reads Box_14_1.
    std::optional<RumDeviceInfo> device =
        RumDeviceInfo{QStringLiteral("Box;14=1"), QStringLiteral("Debian 12")};
};

// The local time varies, so timestamps are compared with formatRumLocalTimestamp of this value
// rather than with a literal.
constexpr qint64 kNow = 1772874303042;  // 2026-03-07, local time varies

// Drives a task to completion from synchronous test code: a waiter coroutine awaits it and stores
// the value, while waitUntil spins the event loop until the value is there.
template <class T>
T runTask(QCoro::Task<T> task) {
    std::optional<T> result;
    // The waiter takes the task and the result by reference; both live in this frame, which does
    // not return until waitUntil is done.
    auto waiter = [](QCoro::Task<T>& t, std::optional<T>& r) -> QCoro::Task<> { r = co_await t; }(
                                                                 task, result);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    return *result;
}

// The same for tasks with no value, waiting on a flag that is set after the await.
void runTask(QCoro::Task<> task) {
    bool done = false;
    auto waiter = [](QCoro::Task<>& t, bool& d) -> QCoro::Task<> {
        co_await t;
        d = true;
    }(task, done);
    EXPECT_TRUE(waitUntil([&] { return done; }));
}

// Lists the keys in the order items() gives them, so a test can check the exact key order of a
// record.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

// Keeps only the logged records whose "event" field equals name, in the order loggedRecords
// returns them.
std::vector<Json> recordsNamed(const LoopbackHttpServer& server, const std::string& name) {
    std::vector<Json> out;
    for (auto& record : loggedRecords(server)) {
        if (record.at("event") == name) {
            out.push_back(record);
        }
    }
    return out;
}

class RumFacadeTest : public ::testing::Test {
protected:
    // Each test gets its own loopback server; if it cannot listen, the test stops here.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    // Builds a fresh options object on every call, so a test may change its copy (clear reportId
    // or baseUrl, raise throttleMs) without touching other facades.
    RumFacadeOptions options() {
        RumFacadeOptions o;
        o.reportId = kReportId;
        o.baseUrl = server.origin();
        o.timings = fastTimings();
        o.store = store;
        o.context = context;
        o.pageObserver = &observer;
        o.clock = &clock;
        o.locale = QStringLiteral("en-US");
        return o;
    }

    // Builds and initializes a facade and expects it enabled; used wherever a test needs a working
    // sender.
    std::unique_ptr<RumFacade> started() {
        auto facade = std::make_unique<RumFacade>(options());
        EXPECT_TRUE(runTask(facade->init()));
        EXPECT_TRUE(facade->isEnabled());
        return facade;
    }

    // The facade first hands every record reported so far to its client, so
    // records reported together leave in one batch and in their order (two
    // batches are two requests, which may arrive in either order); then time
    // moves on until `count` records arrived.
    bool waitForRecords(const RumFacade& facade, std::size_t count) {
        if (!waitUntil([&] { return facade.queuedCount() == 0; })) {
            return false;
        }
        // Starts at -1, so the first poll always counts, even when no request has arrived yet.
        qsizetype seenRequests = -1;
        std::size_t records = 0;
        // Re-counts only when a request arrived, so the wait leaves the loop free.
        return waitUntil([&] {
            clock.advance(FakeClock::ms(kStepMs));
            const auto requests = server.requestsTo("/collect");
            if (requests.size() != seenRequests) {
                seenRequests = requests.size();
                records = 0;
                for (const auto& request : requests) {
                    // requestsTo returns every request so far, so the count starts again from zero
                    // and sums each body's "count" field.
                    records += parseJson(request.body).at("count").get<std::size_t>();
                }
            }
            return records >= count;
        });
    }

    // Waits until every record handed in so far has left and been answered.
    bool settle(const RumFacade& facade) {
        // With the throttle window passed on each poll, a batch that is still held back goes out,
        // and the wait ends only when nothing is queued and no request is still open.
        return waitUntil([&] {
            // Time moves on first, so a batch still held back leaves before the test below.
            clock.advance(FakeClock::ms(kStepMs));
            return facade.queuedCount() == 0 && facade.client()->requestsInFlight() == 0;
        });
    }

    // Longer than the batching window of the fast timings.
    static constexpr qint64 kStepMs = 100;
    // A fixed start time lets the timestamp and duration checks compare exact values.
    FakeClock clock{QDateTime::fromMSecsSinceEpoch(kNow)};

    LoopbackHttpServer server;
    // The store is shared with the facade, so a test can set the last version before init and read
    // what the facade wrote after.
    std::shared_ptr<SettingsStore> store = SettingsStore::inMemory();
    std::shared_ptr<FakeContext> context = std::make_shared<FakeContext>();
    // The facade gets this observer through options and binds it to its client in init.
    ombrel::PageNavigatorObserver observer;
};

}  // namespace

// Keys named Path, peer_name, display_name and local_file_path are dropped at every depth; with no
// device context and no session, the record has neither session_id nor device.
TEST_F(RumFacadeTest, RecordCarriesIdentityContextAndSanitizedData) {
    auto facade = started();
    Json fields = Json::parse(
        R"({"Path":"/home/alice/a.txt","file_count":2,"peer_name":"Bob",)"
        R"("items":[{"display_name":"x","kind":"image"}],"nested":{"local_file_path":"p","n":1}})");
    facade->reportLog(QStringLiteral("compose_result"), fields);
    ASSERT_TRUE(waitForRecords(*facade, 1));
    const Json record = loggedRecords(server).front();
    EXPECT_EQ(keysOf(record),
              (std::vector<std::string>{"event", "event_id", "timestamp", "context", "data"}));
    EXPECT_EQ(record.at("event"), "compose_result");
    // The pattern requires version digit 4 and a variant of 8, 9, a or b, the layout of a random
    // UUID.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}$"))
            .match(QString::fromStdString(record.at("event_id").get<std::string>()))
            .hasMatch());
    EXPECT_EQ(QString::fromStdString(record.at("timestamp").get<std::string>()),
              formatRumLocalTimestamp(QDateTime::fromMSecsSinceEpoch(kNow)));
    // network_type is still unknown because no update came before this record.
    EXPECT_EQ(record.at("context").dump(),
              R"({"event_schema":1,"platform":"linux","locale":"en-US","network_type":"unknown",)"
              R"("app_version":"2.0.0","build_number":"7"})");
    EXPECT_EQ(record.at("data").dump(),
              R"({"file_count":2,"items":[{"kind":"image"}],"nested":{"n":1}})");
    // Info records travel as level "2".
    EXPECT_EQ(parseJson(server.requestsTo("/collect").first().body).at("level").dump(), R"(["2"])");
}

// Three records reach the server: session_start and telemetry_first_seen from lifecycle tracking
// on an empty store, then app_startup.
TEST_F(RumFacadeTest, DeviceContextAndSessionJoinLaterRecords) {
    auto facade = started();
    runTask(facade->setDeviceContext(QStringLiteral("device-9")));
    runTask(facade->startLifecycleTracking());
    facade->updateNetworkType(QStringLiteral("bluetooth"));
    facade->reportErrorLog(QStringLiteral("app_startup"), Json::parse(R"({"failed_stage":"ffi"})"));
    ASSERT_TRUE(waitForRecords(*facade, 3));
    const auto startup = recordsNamed(server, "app_startup");
    ASSERT_EQ(startup.size(), 1u);
    const Json& record = startup.front();
    EXPECT_EQ(keysOf(record),
              (std::vector<std::string>{"event", "event_id", "timestamp", "session_id", "context",
                                        "device", "data"}));
    EXPECT_EQ(record.at("session_id"), facade->sessionId()->toStdString());
    EXPECT_EQ(record.at("device").dump(),
              R"({"platform":"linux","model":"Box_14_1","os":"Debian 12"})");
    // "bluetooth" is not a known type, so it is stored as other.
    EXPECT_EQ(record.at("context").at("network_type"), "other");
    const auto request = server.requestsTo("/collect").last();
    // The query takes the device id from setDeviceContext and the version from FakeContext; the
    // space in the OS name is sent as '+'.
    EXPECT_TRUE(request.query().contains(
        "uin=device-9&version=2.0.0&netType=100&ext1=linux&ext2=Box_14_1&ext3=Debian+12"))
        << request.query().constData();
}

// The loop clears reportId first and baseUrl second; either one missing leaves the facade off
// although init still returns true, nothing is queued, no client exists, and the server sees no
// request at all.
TEST_F(RumFacadeTest, NothingIsSentWithoutReportIdOrOrigin) {
    for (const bool emptyId : {true, false}) {
        auto o = options();
        (emptyId ? o.reportId : o.baseUrl).clear();
        RumFacade facade(o);
        EXPECT_TRUE(runTask(facade.init()));
        EXPECT_FALSE(facade.isEnabled());
        facade.reportLog(QStringLiteral("tab_view"), Json::object());
        facade.reportError(QStringLiteral("E"), QStringLiteral("m"), std::nullopt);
        runTask(facade.setDeviceContext(QStringLiteral("d")));
        runTask(facade.startLifecycleTracking());
        EXPECT_EQ(facade.queuedCount(), 0u);
        EXPECT_EQ(facade.client(), nullptr);  // nothing that could send
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// With no package info, init returns false and telemetry stays off; a second init returns true
// without trying again, so the facade is still off.
TEST_F(RumFacadeTest, FailedPackageInformationLeavesTelemetryOff) {
    context->package.reset();
    RumFacade facade(options());
    EXPECT_FALSE(runTask(facade.init()));
    EXPECT_FALSE(facade.isEnabled());
    EXPECT_TRUE(runTask(facade.init()));  // runs once
    EXPECT_FALSE(facade.isEnabled());
}

// A throttle of 60000 ms is far past any wait here, so only full batches of five leave; of 201
// reports the queue keeps 200, which makes 200 / 5 = 40 requests.
TEST_F(RumFacadeTest, QueueIsBoundedAndDrainsInOrder) {
    auto o = options();
    o.timings.throttleMs = 60000;  // only full batches leave
    auto facade = std::make_unique<RumFacade>(o);
    ASSERT_TRUE(runTask(facade->init()));
    for (int i = 0; i < 201; ++i) {
        facade->reportLog(QStringLiteral("n"), Json{{"i", i}});
    }
    EXPECT_EQ(facade->queuedCount(), 200u);
    ASSERT_TRUE(waitForRecords(*facade, 200));
    ASSERT_TRUE(settle(*facade));
    // Batches of five consecutive records; the requests may complete in any order.
    std::vector<int> firsts;
    for (const auto& request : server.requestsTo("/collect")) {
        const Json body = parseJson(request.body);
        ASSERT_EQ(body.at("count"), 5);
        // Each batch must hold five consecutive values starting at its first one.
        const int first = Json::parse(body.at("msg").at(0).get<std::string>())["data"]["i"];
        for (int k = 0; k < 5; ++k) {
            const Json record = Json::parse(body.at("msg").at(k).get<std::string>());
            EXPECT_EQ(record.at("data").at("i"), first + k);
        }
        firsts.push_back(first);
    }
    // Sorting undoes the arrival order, so the first values must read 0, 5, 10, up to 195.
    std::sort(firsts.begin(), firsts.end());
    ASSERT_EQ(firsts.size(), 40u);
    for (int b = 0; b < 40; ++b) {
        EXPECT_EQ(firsts[b], b * 5);  // the first record went out; the 201st did not
    }
}

// With the server closed, the queue never grows past 200 during a round of 300 reports and goes
// back to zero between rounds; the failures do not turn the facade off.
TEST_F(RumFacadeTest, QueueStaysBoundedWhileTheServerIsDown) {
    auto facade = started();
    server.close();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            facade->reportLog(QStringLiteral("n"), Json{{"i", i}});
            EXPECT_LE(facade->queuedCount(), 200u);
        }
        EXPECT_TRUE(waitUntil([&] { return facade->queuedCount() == 0; }));
    }
    EXPECT_TRUE(facade->isEnabled());
}

// A repeat 1999 ms after the first FileError is dropped; after 2001 ms more it is sent. The last
// FileError comes only 200 ms after the third, yet four records are expected, because a StateError
// arrived in between. Paths in the message and stack become <path>, and a missing stack becomes
// "".
TEST_F(RumFacadeTest, UnhandledErrorsAreDeduplicatedAndScrubbed) {
    auto facade = started();
    const QString message = QStringLiteral("open failed: /home/alice/docs/a.txt, /home/alice2/b");
    const QString stack = QStringLiteral("#0 load (/home/alice/src/app.cpp:10)\n#1 /home/alice");
    facade->reportError(QStringLiteral("FileError"), message, stack);
    clock.advance(FakeClock::ms(1999));
    facade->reportError(QStringLiteral("FileError"), message, stack);  // dropped
    clock.advance(FakeClock::ms(2001));
    facade->reportError(QStringLiteral("FileError"), message, stack);
    clock.advance(FakeClock::ms(100));
    facade->reportError(QStringLiteral("StateError"), QStringLiteral("bad"), std::nullopt);
    clock.advance(FakeClock::ms(100));
    facade->reportError(QStringLiteral("FileError"), message, stack);
    ASSERT_TRUE(waitForRecords(*facade, 4));
    ASSERT_TRUE(settle(*facade));
    const auto errors = recordsNamed(server, "unhandled_error");
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0].at("data").dump(),
              R"({"error_type":"FileError","message":"open failed: <path>, <path>",)"
              R"("stack":"#0 load (<path>:10)\n#1 <path>"})");
    EXPECT_EQ(errors[2].at("data").dump(),
              R"({"error_type":"StateError","message":"bad","stack":""})");
    // Error records travel as level "2048", where info records use "2".
    EXPECT_EQ(parseJson(server.requestsTo("/collect").first().body).at("level").at(0), "2048");
}

// On an empty store, tracking opens a cold-start session and reports telemetry_first_seen;
// inactive keeps the session, paused 1500 ms later closes it with that duration and clears
// sessionId, and resumed opens a new one with entry resume. The current version and build number
// are then written to the store.
TEST_F(RumFacadeTest, LifecycleOpensAndClosesSessions) {
    auto facade = started();
    runTask(facade->startLifecycleTracking());
    runTask(facade->startLifecycleTracking());  // once
    const auto first = facade->sessionId();
    ASSERT_TRUE(first.has_value());
    facade->onLifecycleChange(RumLifecycleState::resumed);
    facade->onLifecycleChange(RumLifecycleState::inactive);
    clock.advance(FakeClock::ms(1500));
    facade->onLifecycleChange(RumLifecycleState::paused);
    EXPECT_FALSE(facade->sessionId().has_value());
    facade->onLifecycleChange(RumLifecycleState::resumed);
    ASSERT_TRUE(waitForRecords(*facade, 4));
    ASSERT_TRUE(settle(*facade));
    std::vector<std::string> names;
    for (const auto& record : loggedRecords(server)) {
        names.push_back(record.at("event").get<std::string>());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"session_start", "telemetry_first_seen",
                                               "session_end", "session_start"}));
    const auto records = loggedRecords(server);
    EXPECT_EQ(records[0].at("data").dump(), R"({"entry":"cold_start","cold_start":true})");
    EXPECT_EQ(records[1].at("data").dump(), R"({"install_id_source":"local_first_run"})");
    EXPECT_EQ(records[2].at("data").dump(), R"({"duration_ms":1500,"end_reason":"paused"})");
    EXPECT_EQ(records[2].at("session_id"), first->toStdString());
    EXPECT_EQ(records[3].at("data").dump(), R"({"entry":"resume","cold_start":false})");
    EXPECT_EQ(store->find(textSetting(QStringLiteral("rum.last_version"))),
              QStringLiteral("2.0.0"));
    EXPECT_EQ(store->find(textSetting(QStringLiteral("rum.last_build_number"))),
              QStringLiteral("7"));
}

// The store holds an older version, so the first facade reports session_start and app_update and
// writes the new version; the second facade finds it matching and adds only session_start,
// bringing the server total to three. A version already stored means telemetry_first_seen is never
// sent.
TEST_F(RumFacadeTest, UpgradeIsReportedOnce) {
    store->setValue(textSetting(QStringLiteral("rum.last_version")), QStringLiteral("1.9.0"));
    store->setValue(textSetting(QStringLiteral("rum.last_build_number")), QStringLiteral("6"));
    {
        auto facade = started();
        runTask(facade->startLifecycleTracking());
        ASSERT_TRUE(waitForRecords(*facade, 2));
    }
    {
        auto facade = started();
        runTask(facade->startLifecycleTracking());
        ASSERT_TRUE(waitForRecords(*facade, 3));
        ASSERT_TRUE(settle(*facade));
    }
    const auto updates = recordsNamed(server, "app_update");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].at("data").dump(),
              R"({"previous_version":"1.9.0","previous_build_number":"6"})");
    EXPECT_TRUE(recordsNamed(server, "telemetry_first_seen").empty());
}

TEST_F(RumFacadeTest, NetworkTypeAndPageObserverBinding) {
    auto facade = started();
    EXPECT_EQ(facade->currentNetworkType(), QStringLiteral("unknown"));
    // Known names are stored as given; anything else, including the empty string, becomes other.
    for (const auto& [given, stored] :
         std::vector<std::pair<const char*, const char*>>{{"wifi", "wifi"},
                                                          {"mobile", "mobile"},
                                                          {"ethernet", "ethernet"},
                                                          {"none", "none"},
                                                          {"vpn", "other"},
                                                          {"", "other"}}) {
        facade->updateNetworkType(QString::fromUtf8(given));
        EXPECT_EQ(facade->currentNetworkType(), QString::fromUtf8(stored));
    }
    // init bound the page observer to the client: a push reports a page view.
    observer.didPush(ombrel::RouteInfo{1, QStringLiteral("/send"), std::nullopt}, nullptr);
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(FakeClock::ms(kStepMs));
        return !server.requestsTo("/collect/events").isEmpty();
    }));
    // The page view travels as a JSON text inside the body, so its quotes arrive escaped.
    EXPECT_TRUE(server.requestsTo("/collect/events")
                    .first()
                    .body.contains(R"(\"name\":\"[PagePV]pageName: /send\")"));
}
