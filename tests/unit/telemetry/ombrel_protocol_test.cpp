// The client's requests and answer handling against a real HTTP server on loopback.
#include <QTest>

#include <gtest/gtest.h>

#include "support/log_capture.h"
#include "unit/telemetry/telemetry_test_support.h"

using namespace ombrel;

namespace {

// Records which callback fired. A rejected status still carries a response, while a transport
// failure carries only an error text.
struct Outcome {
    bool success = false;
    bool failure = false;
    std::optional<Response> response;
    QString error;
};

// Builds a POST of "{}" to the client's configured url with type "log", which appears as "[log]"
// in the client's log lines.
Options logOptions(const Ombrel& client) {
    Options options;
    options.url = client.config().url;
    options.body = QStringLiteral("{}");
    options.method = Method::POST;
    options.type = QStringLiteral("log");
    return options;
}

// The callbacks capture outcome by reference, so outcome must outlive the request. waitUntil
// blocks until one of them has fired or 5 s have passed.
void sendAndWait(Ombrel& client, Options options, Outcome& outcome) {
    client.send(
        std::move(options),
        [&outcome](const Response& response) {
            outcome.success = true;
            outcome.response = response;
        },
        [&outcome](const Failure& failure) {
            outcome.failure = true;
            outcome.response = failure.response;
            outcome.error = failure.error;
        });
    EXPECT_TRUE(waitUntil([&] { return outcome.success || outcome.failure; }));
}

// Each test gets its own server, already listening on a fresh port.
class OmbrelProtocolTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()); }
    LoopbackHttpServer server;
};

}  // namespace

TEST_F(OmbrelProtocolTest, SendsEachRequestKindWithItsExactBytes) {
    FakeClock clock;
    auto client = makeClient(server, fastTimings(), QStringLiteral("1.2.3"), &clock);
    // Waits for the install id first, so the identity query sent with every request is complete.
    ASSERT_TRUE(waitUntil([&] { return !client->bean().aid.isEmpty(); }));
    clock.advance(FakeClock::ms(1000));
    ASSERT_TRUE(server.waitForRequests("/collect/pv", 1));
    Json msg = Json::object();
    msg["event"] = "tab_view";
    msg["n"] = 1;
    client->infoAll(msg);
    client->reportEvent(QStringLiteral("[PagePV]pageName: send"));
    client->sendPerformance(client->performanceUrl() + QStringLiteral("?from=send"));
    clock.advance(FakeClock::ms(1000));

    ASSERT_TRUE(server.waitForRequests("/collect", 1));
    ASSERT_TRUE(server.waitForRequests("/collect/events", 1));
    ASSERT_TRUE(server.waitForRequests("/collect/pv", 1));
    ASSERT_TRUE(server.waitForRequests("/collect/whitelist", 1));
    ASSERT_TRUE(server.waitForRequests("/speed/performance", 1));

    // Every endpoint shares the same identity query.
    const QByteArray query = identityQuery();
    const auto log = server.requestsTo("/collect").first();
    EXPECT_EQ(log.method, "POST");
    EXPECT_EQ(log.query(), query);
    EXPECT_EQ(log.header("Content-Type"), "application/json");
    // The tab_view object is serialized into a string inside msg, and infoAll records are sent
    // with level "2".
    EXPECT_EQ(log.body, R"({"count":1,"msg":["{\"event\":\"tab_view\",\"n\":1}"],"level":["2"]})");

    const auto event = server.requestsTo("/collect/events").first();
    EXPECT_EQ(event.method, "POST");
    EXPECT_EQ(event.query(), query);
    EXPECT_EQ(event.header("Content-Type"), "application/json");
    EXPECT_EQ(event.body, R"({"payload":"[{\"name\":\"[PagePV]pageName: send\",\"ext1\":\"\",)"
                          R"(\"ext2\":\"\",\"ext3\":\"\",\"from\":\"\"}]"})");

    // Both GET endpoints carry the identity query only, with no Content-Type header and no body.
    for (const QByteArray path : {"/collect/pv", "/collect/whitelist"}) {
        const auto get = server.requestsTo(path).first();
        EXPECT_EQ(get.method, "GET") << path.constData();
        EXPECT_EQ(get.query(), query) << path.constData();
        EXPECT_FALSE(get.hasHeader("Content-Type")) << path.constData();
        EXPECT_TRUE(get.body.isEmpty());
    }
    const auto performance = server.requestsTo("/speed/performance").first();
    // The query from the performance url is kept, placed before the identity query.
    const QByteArray expectedQuery = QByteArray("from=send&") + query;
    EXPECT_EQ(performance.query(), expectedQuery);
    // One ping and one whitelist query per client.
    clock.advance(FakeClock::ms(10'000));
    ASSERT_TRUE(waitIdle(*client));
    EXPECT_EQ(server.requestsTo("/collect/pv").size(), 1);
    EXPECT_EQ(server.requestsTo("/collect/whitelist").size(), 1);
}

// One case per answer: status, content type, body, expected callback, a fragment of the expected
// log line, and whether the client destroys itself. Only 200 and 204 succeed, and only 403
// destroys the client.
TEST_F(OmbrelProtocolTest, AnswersAreHandledByStatus) {
    const QByteArray thousand(1000, 'a');
    const QByteArray fiveHundred(500, 'b');
    struct Case {
        int status;
        QByteArray contentType;
        QByteArray body;
        bool success;
        QString logged;  // part of the rejected line; empty when nothing is logged
        bool destroys;
    };
    // A 1000-character body is logged as its first 500 characters followed by an ellipsis, while a
    // body of exactly 500 characters is logged whole.
    const QString cut = QString::fromLatin1(thousand.left(500)) + QStringLiteral("…");
    // The last three 500 cases show the body decoding: UTF-8 for JSON and for an explicit utf-8
    // charset, and a lone 0xE9 byte under plain text also shown as é.
    const std::vector<Case> cases = {
        {200, "application/json", "{}", true, {}, false},
        {204, {}, {}, true, {}, false},
        {304, {}, {}, false, QStringLiteral("status=304 body="), false},
        {404, "text/plain", "missing", false, QStringLiteral("status=404 body=missing"), false},
        {500, "text/plain", thousand, false, QStringLiteral("status=500 body=") + cut, false},
        {500, "text/plain", fiveHundred, false,
         QStringLiteral("status=500 body=") + QString::fromLatin1(fiveHundred), false},
        {500, "application/json", "{\"m\":\"\xc3\xa9\"}", false,
         QStringLiteral("body={\"m\":\"é\"}"), false},
        {500, "text/plain; charset=utf-8", "\xc3\xa9", false, QStringLiteral("body=é"), false},
        {500, "text/plain", "\xe9", false, QStringLiteral("body=é"), false},
        {403, "text/plain", "no", false, QStringLiteral("status=403 body=no"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The script captures the current case by reference and is replaced on every iteration.
        server.setScript([&](const RecordedRequest&) {
            ScriptedReply reply;
            reply.status = c.status;
            reply.contentType = c.contentType;
            reply.body = c.body;
            return reply;
        });
        // A fresh client for each case keeps a destroyed state from carrying over to the next
        // case.
        auto client = makeClient(server);
        LogCapture log;
        Outcome outcome;
        sendAndWait(*client, logOptions(*client), outcome);
        EXPECT_EQ(outcome.success, c.success);
        EXPECT_EQ(outcome.failure, !c.success);
        ASSERT_TRUE(outcome.response.has_value());
        EXPECT_EQ(outcome.response->status, c.status);
        // The log names scheme, host and path only.
        const QString prefix =
            QStringLiteral("ombrel request rejected [log] POST http://127.0.0.1/collect status=");
        if (c.logged.isEmpty()) {
            EXPECT_FALSE(log.contains(QStringLiteral("ombrel request rejected [log]")));
            EXPECT_FALSE(log.contains(QStringLiteral("ombrel request failed [log]")));
        } else {
            EXPECT_TRUE(log.contains(prefix)) << log.lines().join(u'\n').toStdString();
            EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(u'\n').toStdString();
            // The 501st character must not appear, which shows that the cut happens at exactly 500
            // characters.
            if (c.body.size() == 1000) {
                EXPECT_FALSE(log.contains(QString::fromLatin1(thousand.left(501))));
            }
        }
        EXPECT_EQ(client->isDestroyed(), c.destroys);
        // A destroyed client leaves Ombrel::instances(), while a live one appears there exactly
        // once.
        const auto alive = Ombrel::instances();
        EXPECT_EQ(std::count(alive.begin(), alive.end(), client.get()), c.destroys ? 0 : 1);
    }
}

// A 403 destroys the client, and after that nothing more leaves, even once its timers are due.
TEST_F(OmbrelProtocolTest, DestroyedClientSendsNothingMore) {
    server.setScript([](const RecordedRequest&) {
        ScriptedReply reply;
        reply.status = 403;
        return reply;
    });
    FakeClock clock;
    auto client = makeClient(server, fastTimings(), QStringLiteral("1.2.3"), &clock);
    Outcome first;
    sendAndWait(*client, logOptions(*client), first);
    ASSERT_TRUE(client->isDestroyed());
    ASSERT_TRUE(waitIdle(*client));  // requests already under way may still arrive
    // Takes the count only after in-flight requests have settled, so late arrivals are not blamed
    // on the calls below.
    const auto seen = server.requests().size();
    client->infoAll(Json::object());
    client->reportEvent(QStringLiteral("e"));
    client->sendPerformance(client->performanceUrl());
    clock.advance(FakeClock::ms(10'000));  // the ping, the whitelist query and the batches are due
    EXPECT_EQ(client->requestsInFlight(), 0);
    EXPECT_EQ(server.requests().size(), seen);
    client->destroy();  // a second destroy does nothing
    EXPECT_TRUE(client->isDestroyed());
}

TEST_F(OmbrelProtocolTest, TransportFailuresAreLoggedAndReported) {
    // The default request timeout is 5000 ms. The cases use 300 ms so that the stalled case ends
    // quickly.
    EXPECT_EQ(RumTimings{}.requestTimeoutMs, 5000);
    using Mode = ScriptedReply::Mode;
    struct Case {
        const char* name;
        Mode mode;
    };
    for (const Case& c :
         {Case{"stalled", Mode::stall}, Case{"closed", Mode::closeAtOnce},
          Case{"closed mid-body", Mode::closeMidBody}, Case{"garbage", Mode::garbage}}) {
        SCOPED_TRACE(c.name);
        server.setScript([&](const RecordedRequest&) {
            ScriptedReply reply;
            reply.mode = c.mode;
            reply.contentType = "application/json";
            // This body is cut-off JSON. In closeMidBody mode it is sent with 100 bytes still owed
            // before the connection closes.
            reply.body = "{\"partial\":";
            return reply;
        });
        RumTimings timings = fastTimings();
        timings.requestTimeoutMs = 300;
        auto client = makeClient(server, timings);
        LogCapture log;
        Outcome outcome;
        sendAndWait(*client, logOptions(*client), outcome);
        EXPECT_TRUE(outcome.failure);
        EXPECT_FALSE(outcome.success);
        if (c.mode == Mode::garbage && outcome.response) {
            // Qt may read a garbage answer as a body of an unknown status; it is then rejected.
            EXPECT_TRUE(log.contains(QStringLiteral("ombrel request rejected [log]")));
        } else {
            EXPECT_FALSE(outcome.response.has_value());
            EXPECT_FALSE(outcome.error.isEmpty());
            // Only the stall case has a known error text, and it embeds the configured 300 ms
            // timeout.
            if (c.mode == Mode::stall) {
                EXPECT_EQ(outcome.error, QStringLiteral("request timed out after 300 ms"));
            }
            EXPECT_TRUE(log.contains(
                QStringLiteral("ombrel request failed [log] POST http://127.0.0.1/collect ")))
                << log.lines().join(u'\n').toStdString();
        }
        // Transport failures never destroy the client, unlike a 403 answer.
        EXPECT_FALSE(client->isDestroyed());
    }
}

TEST_F(OmbrelProtocolTest, RefusedConnectionIsATransportFailure) {
    auto client = makeClient(server);
    // The server closes after the client is made, so the send meets a refused connection and fails
    // without a response.
    server.close();
    LogCapture log;
    Outcome outcome;
    sendAndWait(*client, logOptions(*client), outcome);
    EXPECT_TRUE(outcome.failure);
    EXPECT_FALSE(outcome.response.has_value());
    EXPECT_TRUE(log.contains(QStringLiteral("ombrel request failed [log] POST")));
}

// The 302 points back to the same server. The client must report it as a failure that carries
// status 302 and never request /elsewhere.
TEST_F(OmbrelProtocolTest, RedirectsAreNotFollowed) {
    server.setScript([this](const RecordedRequest&) {
        ScriptedReply reply;
        reply.status = 302;
        reply.headers.append(
            {"Location", (server.origin() + QStringLiteral("/elsewhere")).toUtf8()});
        return reply;
    });
    auto client = makeClient(server);
    Outcome outcome;
    sendAndWait(*client, logOptions(*client), outcome);
    EXPECT_TRUE(outcome.failure);
    ASSERT_TRUE(outcome.response.has_value());
    EXPECT_EQ(outcome.response->status, 302);
    ASSERT_TRUE(waitIdle(*client));
    EXPECT_TRUE(server.requestsTo("/elsewhere").isEmpty());
}

// Only retcode 0 with shutdown true destroys the client. A false whitelist flag, another retcode,
// unreadable JSON or a string retcode leave the client working.
TEST_F(OmbrelProtocolTest, WhitelistAnswerFiltersAndShutsDown) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool destroyed;
    };
    const std::vector<Case> cases = {
        {"not whitelisted", R"({"retcode":0,"result":{"is_in_white_list":false}})", false},
        {"other retcode", R"({"retcode":1,"result":{"shutdown":true}})", false},
        {"unreadable", "not json", false},
        {"wrong type", R"({"retcode":"0"})", false},
        {"shutdown", R"({"retcode":0,"result":{"is_in_white_list":true,"shutdown":true}})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer local;
        ASSERT_TRUE(local.listen());
        local.setScript([&](const RecordedRequest& request) {
            ScriptedReply reply;
            reply.contentType = "application/json";
            // Every path except the whitelist query gets "{}", so only the whitelist answer
            // differs between cases.
            reply.body = request.path() == "/collect/whitelist" ? c.answer : QByteArray("{}");
            return reply;
        });
        FakeClock clock;
        auto client = makeClient(local, fastTimings(), QStringLiteral("1.2.3"), &clock);
        LogCapture log;
        clock.advance(FakeClock::ms(1000));
        ASSERT_TRUE(local.waitForRequests("/collect/whitelist", 1));
        ASSERT_TRUE(waitIdle(*client));  // the answer is handled
        EXPECT_EQ(client->isDestroyed(), c.destroyed);
        // If the client is still alive, both records leave in one batch: count 2, with levels "2"
        // for info and "2048" for report.
        client->infoAll(Json("info"));
        client->report(Json("error"));
        clock.advance(FakeClock::ms(1000));
        if (c.destroyed) {
            EXPECT_EQ(client->requestsInFlight(), 0);
            EXPECT_TRUE(local.requestsTo("/collect").isEmpty());
            continue;
        }
        ASSERT_TRUE(local.waitForRequests("/collect", 1));
        EXPECT_EQ(local.requestsTo("/collect").first().body,
                  R"({"count":2,"msg":["info","error"],"level":["2","2048"]})");
        // A whitelist answer that cannot be read, or a retcode of the wrong type, is logged as a
        // failed whiteList GET.
        if (c.answer == "not json" || c.answer.contains("\"0\"")) {
            EXPECT_TRUE(waitUntil([&] {
                return log.contains(QStringLiteral("ombrel request failed [whiteList] GET"));
            }));
        }
    }
}
