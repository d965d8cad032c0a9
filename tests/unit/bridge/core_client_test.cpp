/*
 * Tests CoreClient against a fake native core: the order of initialization, checks on request ids,
 * pairing replies with waiting calls, payloads that cannot be decoded or paired, timeouts on a
 * fake clock, event delivery, and missing library symbols. Each test starts calls as coroutine
 * tasks, posts replies or events through `fake`, then pumps the event loop with task_runner until
 * the outcomes it checks are present. The client begins uninitialized, so most tests call initCore
 * first. Tests that check the state before initCore skip it.
 */
#include "bridge_fixture.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// Builds a minimal request. The mutable_ calls create empty metadata and getLocalDeviceInfo
// submessages, so the id is the only thing that differs between calls.
core2app::FFIRequest requestWithId(const std::string& id) {
    core2app::FFIRequest request;
    request.set_requestid(id);
    request.mutable_metadata();
    request.mutable_getlocaldeviceinfo();
    return request;
}

// Members are initialized in declaration order, so `clock` and `events` exist before `client` is
// built from them, and they are destroyed after it.
class CoreClientTest : public FakeCoreTest {
protected:
    // ASSERT_TRUE in a void helper returns only from the helper. A failed init is recorded, but
    // the calling test keeps running.
    void initCore() { ASSERT_TRUE(client.initCore(core2app::InitCoreParams())); }

    FakeClock clock;
    CoreEvents events;
    // The fake clock is passed in so timeouts depend on clock.advance rather than on real time.
    CoreClient client{FakeCore::libraryPath(), events, testEnvironment(), clock};
};

TEST_F(CoreClientTest, RefusesRequestsBeforeTheyReachTheCore) {
    // Before initCore nothing is accepted.
    auto early = task_runner::run(client.call(requestWithId("a")));
    ASSERT_TRUE(early && !early->ok());
    EXPECT_EQ(early->error().code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(early->error().message, u"initCore() must complete successfully before call()");
    // startNetwork is gated on initCore in the same way as call().
    const auto network = client.startNetwork();
    ASSERT_FALSE(network);
    EXPECT_EQ(network.error().message,
              u"initCore() must complete successfully before startNetwork()");

    initCore();
    auto empty = task_runner::run(client.call(requestWithId("")));
    ASSERT_TRUE(empty && !empty->ok());
    EXPECT_EQ(empty->error().code, CoreErrorCode::invalidRequest);
    EXPECT_EQ(empty->error().message, u"requestId must not be empty");
    EXPECT_FALSE(empty->ok());
    // The empty id is refused before any entry is recorded or any request reaches the fake core.
    EXPECT_EQ(client.pendingCallCount(), 0u);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(CoreClientTest, DuplicateIdIsRefusedAndTheFirstCallStillCompletes) {
    initCore();
    // task_runner::start leaves the call suspended and returns a handle whose `value` fills in
    // when the call completes. This keeps "same" in flight while the second call is made.
    auto first = task_runner::start(client.call(requestWithId("same")));
    auto second = task_runner::run(client.call(requestWithId("same")));
    ASSERT_TRUE(second && !second->ok());
    EXPECT_EQ(second->error().code, CoreErrorCode::duplicateRequest);
    EXPECT_EQ(second->error().message, u"Duplicate in-flight requestId: same");
    // Only the first "same" request reached the core. The duplicate was refused locally.
    EXPECT_EQ(fake.requests().size(), 1u);

    // The first call is still waiting under its id, so this reply completes it.
    ASSERT_TRUE(fake.postReply(replyTo("same")));
    ASSERT_TRUE(task_runner::runUntil([&] { return first->value.has_value(); }));
    ASSERT_TRUE(first->value->ok());
    EXPECT_TRUE(first->value->ok());
    EXPECT_EQ(first->value->value().requestid(), "same");
}

// initCore passes the core a copy of the parameters with the client's reply and event port ids
// filled in. The caller's message keeps its proto3 zero defaults, and the two port ids are
// non-zero and differ.
TEST_F(CoreClientTest, InitCoreHandsTheCoreACopyCarryingThePortIds) {
    core2app::InitCoreParams params;
    params.set_devicename("name");
    ASSERT_TRUE(client.initCore(params));
    const auto seen = fake.lastInitParams();
    EXPECT_EQ(seen.asynccallport(), client.replyPortId());
    EXPECT_EQ(seen.eventport(), client.eventPortId());
    EXPECT_NE(seen.asynccallport(), 0);
    EXPECT_NE(seen.asynccallport(), seen.eventport());
    EXPECT_EQ(seen.devicename(), "name");
    EXPECT_EQ(params.asynccallport(), 0);
    EXPECT_EQ(params.eventport(), 0);
    EXPECT_TRUE(client.coreInitialized());
}

// When the port API reports failure, initialize closes the ports it opened and resets the reply
// port id to 0. A later initCore runs initialize again.
TEST_F(CoreClientTest, FailedPortApiClosesThePortsAndTheNextInitializeRetries) {
    fake.setInitializeResult(0);
    const auto failure = client.initialize();
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(failure.error().message, u"InitializePortApi returned failure");
    EXPECT_FALSE(client.portApiReady());
    EXPECT_EQ(client.replyPortId(), 0);

    // The fake still holds the table: posting to the closed ports is refused.
    fake.setInitializeResult(1);
    ASSERT_TRUE(client.initCore(core2app::InitCoreParams()));
    // The fake's current reply port belongs to the second, successful attempt.
    const int64_t newReplyPort = fake.replyPort();
    EXPECT_EQ(fake.initializeCount(), 2u);
    EXPECT_TRUE(client.portApiReady());
    // The test takes the two ids just below the new reply port to be the ports of the failed
    // attempt. The fake refuses posts to both.
    EXPECT_FALSE(fake.postToPort(newReplyPort - 2, QByteArray()));
    EXPECT_FALSE(fake.postToPort(newReplyPort - 1, QByteArray()));
    // Once the port API is ready, initialize returns success without calling into the fake again,
    // so the count stays at 2.
    EXPECT_TRUE(client.initialize());
    EXPECT_EQ(fake.initializeCount(), 2u) << "a ready port table is not handed over again";
}

// Replies are paired by request id, not by the order the requests were sent. "b" is answered
// first, so it completes first.
TEST_F(CoreClientTest, RepliesCompleteTheirOwnCallsInPostingOrder) {
    initCore();
    std::vector<std::string> completed;
    // The wrapper records the order in which the calls complete.
    auto track = [&](std::string id) -> QCoro::Task<CoreResult<core2app::FFIResponse>> {
        auto result = co_await client.call(requestWithId(id));
        completed.push_back(id);
        co_return result;
    };
    auto a = task_runner::start(track("a"));
    auto b = task_runner::start(track("b"));
    ASSERT_TRUE(fake.postReply(replyTo("b")));
    auto fromThread = replyTo("a");
    fromThread.mutable_getlocaldeviceinfo()->mutable_deviceinfo()->set_deviceid("dev");
    // The reply to "a" is posted from another thread. The test expects "a" to complete on the loop
    // with that reply's payload intact.
    fake.postReplyFromThread(fromThread, 5);

    ASSERT_TRUE(task_runner::runUntil([&] { return a->value && b->value; }));
    EXPECT_EQ(completed, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(b->value->value().requestid(), "b");
    EXPECT_EQ(a->value->value().getlocaldeviceinfo().deviceinfo().deviceid(), "dev");
    // Each completed call removes its entry.
    EXPECT_EQ(client.pendingCallCount(), 0u);
}

// In atOnce mode the fake answers during the request itself, so passing requires the waiting entry
// to exist before the request reaches the core.
TEST_F(CoreClientTest, AnInstantReplyFindsItsWaitingCall) {
    initCore();
    fake.scriptReply(replyTo(""), FakeCore::Mode::atOnce);
    const auto result = task_runner::run(client.call(requestWithId("quick")));
    ASSERT_TRUE(result && result->ok());
    // The scripted reply has an empty id, but the result carries "quick". The fake gives the reply
    // the id of the request it answers.
    EXPECT_EQ(result->value().requestid(), "quick");
}

// One case of a reply that parses but names no single waiting call. `blocksGivenBack` is how many
// native payload blocks the client should free, measured through fake.freeCount.
struct BadReply {
    const char* name;
    std::function<bool(FakeCore&)> post;
    const char* message;
    uint32_t blocksGivenBack;
};

class BadReplyTest : public CoreClientTest, public ::testing::WithParamInterface<BadReply> {};

// A reply that parses but cannot be paired with one waiting call.
TEST_P(BadReplyTest, FailsEveryWaitingCallAndGivesTheBlockBackOnce) {
    initCore();
    auto a = task_runner::start(client.call(requestWithId("a")));
    auto b = task_runner::start(client.call(requestWithId("b")));
    // Frees are counted relative to this point, so any earlier frees do not affect the check.
    const uint32_t freedBefore = fake.freeCount();
    ASSERT_TRUE(GetParam().post(fake));
    ASSERT_TRUE(task_runner::runUntil([&] { return a->value && b->value; }));
    for (const auto& call : {a, b}) {
        ASSERT_TRUE(!call->value->ok());
        EXPECT_EQ(call->value->error().code, CoreErrorCode::callFailure);
        EXPECT_EQ(call->value->error().message, QString::fromUtf8(GetParam().message));
        EXPECT_FALSE(call->value->ok());
    }
    EXPECT_EQ(client.pendingCallCount(), 0u);
    EXPECT_EQ(fake.freeCount() - freedBefore, GetParam().blocksGivenBack);

    // Calls made afterwards are unaffected.
    fake.scriptReply(replyTo(""), FakeCore::Mode::atOnce);
    const auto later = task_runner::run(client.call(requestWithId("later")));
    ASSERT_TRUE(later && later->ok());
}

// The name generator uses each case's `name` as the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    ::testing::Values(BadReply{"zeroLength",
                               [](FakeCore& f) { return f.postReplyBytes(QByteArray()); },
                               "Received native response without requestId", 1},
                      BadReply{"toNobody",
                               [](FakeCore& f) { return f.postReply(replyTo("nobody")); },
                               "Received uncorrelatable native response: nobody", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// SerializePartialAsString writes the bytes without checking that the message is initialized.
QByteArray bytesOf(const core2app::FFIResponse& reply) {
    return QByteArray::fromStdString(reply.SerializePartialAsString());
}

// Cuts the last five bytes off a reply that carries a long device name, so the bytes no longer
// parse. The cases below expect the request id to remain readable.
QByteArray truncatedReply(const std::string& id) {
    auto reply = replyTo(id);
    reply.mutable_getlocaldeviceinfo()->mutable_deviceinfo()->set_devicename("a long device name");
    const QByteArray bytes = bytesOf(reply);
    return bytes.left(bytes.size() - 5);
}

// A device name cut inside a character: proto3 refuses to parse the string.
core2app::FFIResponse replyWithBrokenName(const std::string& id) {
    auto reply = replyTo(id);
    reply.mutable_getlocaldeviceinfo()->mutable_deviceinfo()->set_devicename("caf\xc3");
    return reply;
}

// The same, with the request id written after the broken string.
QByteArray brokenNameBeforeTheId(const std::string& id) {
    core2app::FFIResponse idOnly;
    idOnly.set_requestid(id);
    return bytesOf(replyWithBrokenName("")) + bytesOf(idOnly);
}

// One case of a payload that fails to parse. The client may still be able to recover a request id
// from it.
struct UndecodableReply {
    const char* name;
    std::function<bool(FakeCore&)> post;
    const char* failedId;  // "" when no call is failed
    const char* logged;    // part of the diagnostic line
    uint32_t blocksGivenBack;
};

class UndecodableReplyTest : public CoreClientTest,
                             public ::testing::WithParamInterface<UndecodableReply> {};

// A decode failure fails only the call whose id can be read from the payload. It logs a
// diagnostic, frees the block, and leaves every other call waiting for its own reply.
TEST_P(UndecodableReplyTest, FailsOnlyTheCallItsIdNamesAndLogsTheRest) {
    const UndecodableReply& c = GetParam();
    LogCapture log(QStringLiteral("plimo.bridge"));
    initCore();
    auto a = task_runner::start(client.call(requestWithId("a")));
    auto b = task_runner::start(client.call(requestWithId("b")));
    const uint32_t freedBefore = fake.freeCount();
    ASSERT_TRUE(c.post(fake));
    // drainEvents is used instead of runUntil because in some cases no call completes.
    task_runner::drainEvents();
    EXPECT_EQ(fake.freeCount() - freedBefore, c.blocksGivenBack);
    ASSERT_TRUE(log.contains(QString::fromUtf8(c.logged))) << log.lines().join(u'\n').toStdString();

    const std::string failed = c.failedId;
    for (const auto& [id, call] :
         {std::pair{std::string("a"), a}, std::pair{std::string("b"), b}}) {
        SCOPED_TRACE(id);
        if (id == failed) {
            ASSERT_TRUE(call->value && !call->value->ok());
            EXPECT_EQ(call->value->error().code, CoreErrorCode::callFailure);
            // The parse error is kept in `cause` rather than in the message.
            EXPECT_EQ(call->value->error().message, u"Failed to decode native port payload");
            EXPECT_TRUE(call->value->error().cause && !call->value->error().cause->isEmpty());
            EXPECT_FALSE(call->value->ok());
            continue;
        }
        // Still waiting, and completed by its own good reply.
        EXPECT_FALSE(call->value.has_value());
        // The call left waiting is still registered, so its own good reply completes it.
        ASSERT_TRUE(fake.postReply(replyTo(id)));
        ASSERT_TRUE(task_runner::runUntil([&] { return call->value.has_value(); }));
        ASSERT_TRUE(call->value->ok());
        EXPECT_EQ(call->value->value().requestid(), id);
    }
    EXPECT_EQ(client.pendingCallCount(), 0u);
}

// In "garbage" no id can be read, so no call fails. In "toNobody" the id contains a newline and
// the log writes it escaped. The null payload in "nonPointer" is dropped without a free, so
// `blocksGivenBack` is 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, UndecodableReplyTest,
    ::testing::Values(
        UndecodableReply{"truncated",
                         [](FakeCore& f) { return f.postReplyBytes(truncatedReply("a")); }, "a",
                         "failing call \"a\"", 1},
        UndecodableReply{
            "brokenUtf8",
            [](FakeCore& f) { return f.postReplyBytes(bytesOf(replyWithBrokenName("a"))); }, "a",
            "failing call \"a\"", 1},
        UndecodableReply{"brokenUtf8BeforeTheId",
                         [](FakeCore& f) { return f.postReplyBytes(brokenNameBeforeTheId("b")); },
                         "b", "failing call \"b\"", 1},
        UndecodableReply{
            "garbage",
            [](FakeCore& f) { return f.postReplyBytes(QByteArray("\xff\xff\xff\xff\x0f", 5)); }, "",
            "no readable requestId", 1},
        UndecodableReply{"toNobody",
                         [](FakeCore& f) { return f.postReplyBytes(truncatedReply("gh\nost")); },
                         "", "requestId \"gh\\x0aost\" is not waiting", 1},
        UndecodableReply{"nonPointer", [](FakeCore& f) { return f.postNullReply(); }, "",
                         "Received non-pointer native port payload (dropped", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// "c<i>"; appended, not concatenated: GCC 12 warns falsely (-Wrestrict) on "c" + std::string.
std::string callId(int i) {
    std::string id = "c";
    id += std::to_string(i);
    return id;
}

// Six calls, c0 to c5, are answered in reverse order. Even ids get good replies and odd ids get
// replies with the broken name, so a bad reply never disturbs its neighbours.
TEST_F(CoreClientTest, AStreamOfBadRepliesAmongGoodOnesFailsOnlyTheirOwnCalls) {
    initCore();
    std::vector<std::shared_ptr<task_runner::Outcome<CoreResult<core2app::FFIResponse>>>> calls;
    for (int i = 0; i < 6; ++i) {
        calls.push_back(task_runner::start(client.call(requestWithId(callId(i)))));
    }
    // Even ids get good replies, odd ids broken ones, interleaved.
    for (int i = 5; i >= 0; --i) {
        const std::string id = callId(i);
        ASSERT_TRUE(i % 2 == 0 ? fake.postReply(replyTo(id))
                               : fake.postReplyBytes(bytesOf(replyWithBrokenName(id))));
    }
    ASSERT_TRUE(task_runner::runUntil([&] {
        return std::all_of(calls.begin(), calls.end(),
                           [](const auto& c) { return c->value.has_value(); });
    }));
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // A call succeeds exactly when its index is even. For example, c3 fails and c4 succeeds.
        EXPECT_EQ(calls[i]->value->ok(), !(i % 2 == 1));
    }
}

// With nothing pending, a reply to an unknown id is only freed. freeCount becomes 1 and no entry
// appears.
TEST_F(CoreClientTest, ReplyToNobodyWithNoWaitingCallIsGivenBackAndIgnored) {
    initCore();
    ASSERT_TRUE(fake.postReply(replyTo("ghost")));
    task_runner::drainEvents();
    EXPECT_EQ(fake.freeCount(), 1u);
    EXPECT_EQ(client.pendingCallCount(), 0u);
}

// A timed-out call removes its entry. Its late reply is then handled like any unpaired reply and
// fails whatever call is waiting at that moment.
TEST_F(CoreClientTest, TimedOutCallLeavesNoEntryAndItsLateReplyFailsTheCallsThenWaiting) {
    initCore();
    // A limit only the client's clock can reach within the test.
    auto pending = task_runner::start(client.call(requestWithId("slow"), 1h));
    // At 1h minus 1ms the call is still pending, so the limit is not reached early.
    clock.advance(1h - 1ms);
    task_runner::drainEvents();
    EXPECT_FALSE(pending->value.has_value());
    clock.advance(1ms);
    ASSERT_TRUE(task_runner::runUntil([&] { return pending->value.has_value(); }));
    const auto& timed = pending->value;
    ASSERT_TRUE(timed && !timed->ok());
    EXPECT_EQ(timed->error().code, CoreErrorCode::timeout);
    EXPECT_EQ(timed->error().message, u"Request timed out: slow");
    EXPECT_EQ(client.pendingCallCount(), 0u);

    // "other" is the only waiting call when the late "slow" reply arrives, so it receives the
    // failure.
    auto waiting = task_runner::start(client.call(requestWithId("other")));
    ASSERT_TRUE(fake.postReply(replyTo("slow")));
    ASSERT_TRUE(task_runner::runUntil([&] { return waiting->value.has_value(); }));
    ASSERT_TRUE(!waiting->value->ok());
    EXPECT_EQ(waiting->value->error().message, u"Received uncorrelatable native response: slow");
}

// An event posted before events.start() reaches no signal. Malformed event bytes are dropped. All
// four event payloads, including the lost and malformed ones, are freed, which gives a freeCount
// of 4.
TEST_F(CoreClientTest, EventsAreDeliveredInOrderAndBadOnesAreDroppedAfterGivingThemBack) {
    initCore();
    core2app::Event early;
    early.mutable_newreceivedrecord()->set_transferid(1);
    ASSERT_TRUE(fake.postEvent(early));
    task_runner::drainEvents();  // nobody listens yet: lost

    events.start();
    std::vector<uint64_t> seen;
    QObject::connect(&events, &CoreEvents::newReceivedRecord,
                     [&](const core2app::Event_FAF_NewReceivedRecord& record) {
                         seen.push_back(record.transferid());
                     });
    core2app::Event second;
    second.mutable_newreceivedrecord()->set_transferid(2);
    core2app::Event third;
    third.mutable_newreceivedrecord()->set_transferid(3);
    ASSERT_TRUE(fake.postEvent(second));
    // These bytes do not parse as an Event. They are dropped between two good events without
    // breaking the order.
    ASSERT_TRUE(fake.postEventBytes(QByteArray("\x0a\x7f", 2)));
    ASSERT_TRUE(fake.postEvent(third));
    task_runner::drainEvents();

    EXPECT_EQ(seen, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(fake.freeCount(), 4u);
}

// One library variant that lacks a symbol, and the message expected from the first step that needs
// that symbol.
struct MissingPiece {
    const char* name;
    FakeCore::Variant variant;
    const char* message;
};

class MissingPieceTest : public FakeCoreTest, public ::testing::WithParamInterface<MissingPiece> {};

// Runs initCore, then startNetwork, then call, and stops at the first error. This error must match
// the case's message and carry a non-empty cause.
TEST_P(MissingPieceTest, GivesTheErrorOfTheStepThatNeedsIt) {
    CoreEvents events;
    CoreClient client(FakeCore::libraryPath(GetParam().variant), events, testEnvironment());
    std::optional<CoreError> error = errorOf(client.initCore(core2app::InitCoreParams()));
    if (!error) {
        error = errorOf(client.startNetwork());
    }
    if (!error) {
        const auto result = task_runner::run(client.call(requestWithId("x")));
        ASSERT_TRUE(result && !result->ok());
        error = result->error();
        EXPECT_EQ(client.pendingCallCount(), 0u);
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QString::fromUtf8(GetParam().message));
    EXPECT_TRUE(error->cause && !error->cause->isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, MissingPieceTest,
    ::testing::Values(MissingPiece{"initializePortApi", FakeCore::Variant::withoutInitializePortApi,
                                   "Failed to initialize protocol client"},
                      MissingPiece{"initCore", FakeCore::Variant::withoutInitCore,
                                   "InitCore failed"},
                      MissingPiece{"startNetwork", FakeCore::Variant::withoutNetworkAndRequest,
                                   "StartNetwork failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A library path that does not exist makes initialize fail. The cause names the path, and no reply
// port is assigned.
TEST(CoreClientLibraryTest, MissingLibraryFailsInitializeAndFFIRequest) {
    CoreEvents events;
    CoreClient missing(QDir::tempPath() + QStringLiteral("/no-such-core/libplimo_core.so"), events,
                       testEnvironment());
    const auto error = errorOf(missing.initialize());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(error->message, u"Failed to initialize protocol client");
    ASSERT_TRUE(error->cause);
    EXPECT_TRUE(error->cause->contains(u"no-such-core")) << error->cause->toStdString();
    EXPECT_EQ(missing.replyPortId(), 0);
}

TEST_F(FakeCoreTest, MissingFFIRequestFailsTheCallAndLeavesNoEntry) {
    // This variant has InitCore but neither StartNetwork nor FFIRequest.
    CoreEvents events;
    CoreClient client(FakeCore::libraryPath(FakeCore::Variant::withoutNetworkAndRequest), events,
                      testEnvironment());
    // initCore succeeds because this variant has InitCore.
    ASSERT_TRUE(client.initCore(core2app::InitCoreParams()));
    const auto result = task_runner::run(client.call(requestWithId("x")));
    ASSERT_TRUE(result && !result->ok());
    EXPECT_EQ(result->error().code, CoreErrorCode::callFailure);
    EXPECT_EQ(result->error().message, u"FFIRequest failed");
    // The failed call leaves no pending entry behind.
    EXPECT_EQ(client.pendingCallCount(), 0u);
}

}  // namespace
