// Records, identity, pipelines and batching of the RUM client.
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include "ombrel_rum/rum_install_id.h"
#include "ombrel_rum/rum_stages.h"
#include "unit/telemetry/telemetry_test_support.h"

using namespace ombrel;

namespace {

// Builds a NormalLog from a message and a level string, with an optional ext2. The other optional
// fields are left empty.
NormalLog record(Json msg, const char* level, std::optional<QString> ext2 = std::nullopt) {
    return NormalLog{std::move(msg), QString::fromLatin1(level), std::nullopt, std::move(ext2),
                     std::nullopt};
}

// Collects the "count" of each /collect body in arrival order, so a test can see how the logs were
// split into batches.
std::vector<int> logBatchCounts(const LoopbackHttpServer& server) {
    std::vector<int> counts;
    for (const auto& request : server.requestsTo("/collect")) {
        counts.push_back(parseJson(request.body).at("count").get<int>());
    }
    return counts;
}

}  // namespace

// The ext2 column appears because one record sets it, and records without it get "". The level
// "-1" is written as "2", while the other levels pass through unchanged.
TEST(OmbrelRecords, LogParamsListOnlyDimensionsThatAreUsed) {
    const std::vector<NormalLog> batch = {
        record("a", "-1"), record("b", "2048", QStringLiteral("x")), record("c", "4")};
    EXPECT_EQ(buildLogParams(batch),
              R"({"count":3,"msg":["a","b","c"],"level":["2","2048","4"],"ext2":["","x",""]})");
}

// "payload" holds the event list as a JSON string, so the test parses twice. Fields that were not
// given serialize as "".
TEST(OmbrelRecords, EventParamsEncodeTheListTwice) {
    const std::vector<EventLog> events = {
        {QStringLiteral("a\"b"), QStringLiteral("macOS"), {}, {}}};
    const Json body = Json::parse(buildEventParams(events));
    const Json list = Json::parse(body.at("payload").get<std::string>());
    EXPECT_EQ(list.dump(), R"([{"name":"a\"b","ext1":"macOS","ext2":"","ext3":"","from":""}])");
}

// The absent version becomes "0". The query keeps a fixed key order and form-encodes values: "/"
// becomes %2F, a space becomes +, & becomes %26 and = becomes %3D. The JSON keeps the raw values
// and writes the empty ext3 as null, although the query writes it as an empty value.
TEST(OmbrelRecords, BeanQueryKeepsKeyOrderAndEncodesValues) {
    Bean bean(QStringLiteral("linux"), QStringLiteral("a b&c=d"), std::nullopt,
              QStringLiteral("dev/1"), QString(), 42, kReportId);
    EXPECT_EQ(bean.version, QStringLiteral("0"));
    EXPECT_EQ(bean.toQuery(),
              QStringLiteral("id=Vq8nRt2LpX5mKc7Hwd&aid=&uin=dev%2F1&version=0&netType=100&"
                             "ext1=linux&ext2=a+b%26c%3Dd&ext3=&sessionId=session-42&platform=4"));
    EXPECT_EQ(
        bean.toJson().dump(),
        R"({"id":"Vq8nRt2LpX5mKc7Hwd","aid":"","uin":"dev/1","version":"0","netType":100,)"
        R"("ext1":"linux","ext2":"a b&c=d","ext3":null,"sessionId":"session-42","platform":4})");
}

TEST(OmbrelPipeline, ChainsStagesInOrder) {
    // A pipeline with no stages is rejected with std::invalid_argument.
    EXPECT_THROW(createPipeline<int>({}), std::invalid_argument);
    std::vector<int> seen;
    // Example: input {1} becomes {1,2} in the first stage. The second stage forwards only batches
    // with more than one element, so {1,2} reaches the final callback.
    auto pipeline = createPipeline<int>({
        [](Batch<int> b, Next<int> next) {
            b.push_back(2);
            next(b);
        },
        [](Batch<int> b, Next<int> next) {
            if (b.size() > 1) {
                next(b);
            }
        },
    });
    pipeline({1}, [&](Batch<int> b) { seen = b; });
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    // An empty final callback must be tolerated: the last stage's next does nothing.
    pipeline({1}, {});  // without next nothing happens at the end
}

// Six single-record batches of "same" at level 4 let five through. The next mixed batch raises the
// total from 5 to 7, so two of its three records pass.
TEST(OmbrelPipeline, RepeatLimitDropsTheSixthOfTheSameMessage) {
    auto limit = createErrorLogLimitPipe();
    int passed = 0;
    auto count = [&](Batch<NormalLog> b) { passed += static_cast<int>(b.size()); };
    for (int i = 0; i < 6; ++i) {
        limit({record("same", "4")}, count);
    }
    EXPECT_EQ(passed, 5);
    limit({record("other", "4"), record("same", "512"), record("same", "2048")}, count);
    EXPECT_EQ(passed, 7);
    Batch<NormalLog> last{record("x", "1")};
    limit({record("same", "8")}, [&](Batch<NormalLog> b) { last = b; });
    // The limiter still calls next with the emptied batch rather than skipping it, which is why
    // last is overwritten.
    EXPECT_TRUE(last.empty());  // an empty batch is still handed on
}

// The FakeClock drives the client's timers, so time moves only when the test advances it.
TEST(OmbrelPipeline, ThrottleBatchesByCountAndWindow) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    RumTimings timings = fastTimings();
    timings.throttleMs = 60000;
    FakeClock clock;
    auto client = makeClient(server, timings, QStringLiteral("1.2.3"), &clock);
    for (int i = 0; i < 7; ++i) {
        client->infoAll(Json(i));
    }
    ASSERT_TRUE(server.waitForRequests("/collect", 1));
    // Five leave at once; the other two wait for the window.
    clock.advance(FakeClock::ms(59'999));
    // Lets the client finish any due work before the test checks that the second batch has not
    // been sent.
    ASSERT_TRUE(waitIdle(*client));
    EXPECT_EQ(logBatchCounts(server), std::vector<int>{5});
    clock.advance(FakeClock::ms(1));
    ASSERT_TRUE(server.waitForRequests("/collect", 2));
    EXPECT_EQ(logBatchCounts(server), (std::vector<int>{5, 2}));

    LoopbackHttpServer other;
    ASSERT_TRUE(other.listen());
    timings.throttleMs = 1500;
    FakeClock otherClock;
    auto windowed = makeClient(other, timings, QStringLiteral("1.2.3"), &otherClock);
    for (int i = 0; i < 4; ++i) {
        windowed->infoAll(Json(i));
        // After four arrivals 1499 ms apart, no window of 1500 ms has closed, so nothing is sent
        // until one more millisecond passes, when all 4 logs leave in one batch.
        otherClock.advance(FakeClock::ms(1499));  // each arrival restarts the window
    }
    ASSERT_TRUE(waitIdle(*windowed));
    EXPECT_TRUE(other.requestsTo("/collect").isEmpty());
    otherClock.advance(FakeClock::ms(1));
    ASSERT_TRUE(other.waitForRequests("/collect", 1));
    ASSERT_TRUE(waitIdle(*windowed));
    EXPECT_EQ(logBatchCounts(other), std::vector<int>{4});
}

// makeInstallId must give a lowercase version-4 UUID with a variant nibble of 8 to b. It is
// checked 50 times because the value is random.
TEST(OmbrelClient, InstallIdIsMadeOnceAndReused) {
    const QRegularExpression pattern(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(pattern.match(makeInstallId()).hasMatch());
    }
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    // Both clients share this in-memory store, so the second can read the id the first one saved.
    auto store = SettingsStore::inMemory();
    ClientEnvironment environment;
    environment.store = store;
    environment.timings = fastTimings();
    Ombrel first(Config(server.origin(), kReportId, QStringLiteral("1")), environment);
    // The id is written asynchronously, so the test waits until the store holds it.
    ASSERT_TRUE(waitUntil(
        [&] { return store->find(textSetting(QStringLiteral("OMBREL_ID"))).has_value(); }));
    const auto made = store->find(textSetting(QStringLiteral("OMBREL_ID")));
    ASSERT_TRUE(made.has_value());
    EXPECT_TRUE(pattern.match(*made).hasMatch());
    EXPECT_EQ(first.bean().aid, *made);
    Ombrel second(Config(server.origin(), kReportId, QStringLiteral("1")), environment);
    // One pass of the event loop is enough for the second client to take the stored id rather than
    // make a new one.
    QCoreApplication::processEvents();
    EXPECT_EQ(second.bean().aid, *made);
    EXPECT_EQ(second.config().aid, *made);
}

TEST(OmbrelClient, SetConfigKeepsOrReplacesTheUserAndDelaysTheWhitelistQuery) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    RumTimings timings = fastTimings();
    timings.whitelistDelayMs = 2000;
    FakeClock clock;
    auto client = makeClient(server, timings, QStringLiteral("1.2.3"), &clock);
    client->setConfig(QStringLiteral("linux"), QStringLiteral("m"), QStringLiteral("os"),
                      QStringLiteral("device-1"));
    clock.advance(FakeClock::ms(300));
    // This second setConfig omits the uin, so the earlier device-1 is kept while ext2 is replaced
    // with m2.
    client->setConfig(QStringLiteral("linux"), QStringLiteral("m2"), QStringLiteral("os"));
    EXPECT_EQ(client->config().uin, QStringLiteral("device-1"));
    EXPECT_EQ(client->bean().uin, QStringLiteral("device-1"));
    EXPECT_EQ(client->bean().ext2, QStringLiteral("m2"));
    // The delay counts from the latest change.
    clock.advance(FakeClock::ms(1999));
    ASSERT_TRUE(waitIdle(*client));
    EXPECT_TRUE(server.requestsTo("/collect/whitelist").isEmpty());
    clock.advance(FakeClock::ms(1));
    ASSERT_TRUE(server.waitForRequests("/collect/whitelist", 1));
    EXPECT_TRUE(server.requestsTo("/collect/whitelist")
                    .first()
                    .query()
                    .contains("uin=device-1&version=1.2.3&netType=100&ext1=linux&ext2=m2&ext3=os"));
    // An event with an empty name is never sent, even after 10 s.
    client->reportEvent(QString());
    clock.advance(FakeClock::ms(10'000));
    ASSERT_TRUE(waitIdle(*client));
    EXPECT_TRUE(server.requestsTo("/collect/events").isEmpty());
}

namespace {

// Delivers "9.9" only after a 5 ms sleep, so the version arrives after the client has been
// constructed.
QCoro::Task<std::optional<QString>> laterVersion() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return QStringLiteral("9.9");
}

}  // namespace

TEST(OmbrelClient, AnEmptyVersionIsReadFromThePackageLater) {
    LoopbackHttpServer server;
    ASSERT_TRUE(server.listen());
    ClientEnvironment environment;
    environment.store = SettingsStore::inMemory();
    environment.timings = fastTimings();
    environment.packageVersion = [] { return laterVersion(); };
    // With an empty version, the bean reports "0" and the config stays empty until packageVersion
    // resolves.
    Ombrel client(Config(server.origin(), kReportId, QString()), environment);
    EXPECT_EQ(client.bean().version, QStringLiteral("0"));
    EXPECT_TRUE(client.config().version.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return client.config().version == QStringLiteral("9.9"); }));
    EXPECT_EQ(client.bean().version, QStringLiteral("9.9"));
}
