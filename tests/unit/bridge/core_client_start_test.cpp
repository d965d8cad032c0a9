/*
 * Covers how the client brings the core up and what happens to calls made around the start. The
 * cases are: parameters passed to InitCore exactly once, a deferred network start, failures of the
 * port API, of the start sources and of StartNetwork, calls and second starts made while InitCore
 * is held, a client destroyed while calls or starts wait, and a start gated on another task. The
 * fixture owns one BridgeStack per test and a helper that sends a raw GetAppSetting request with
 * an optional limit. A parameterised table checks how core error codes and info texts become
 * CoreError values.
 */
#include <QCoreApplication>
#include <QSet>
#include <QThread>
#include <QTimer>

#include "bridge_fixture.h"
#include "common/async/completion.h"

namespace {

using namespace std::chrono_literals;

class CoreClientStartTest : public FakeCoreTest {
protected:
    // Sends a minimal GetAppSetting request with the given id. With no limit the call waits for
    // its reply without end.
    CoreResult<core2app::FFIResponse> call(const std::string& id,
                                           std::optional<std::chrono::milliseconds> limit = {}) {
        core2app::FFIRequest request;
        request.set_requestid(id);
        request.mutable_metadata();
        request.mutable_getappsetting();
        // The run result is dereferenced unchecked, so the call must finish within run's
        // five-second default.
        return *task_runner::run(stack.client.call(request, limit));
    }

    BridgeStack stack;
};

// The documents folder gives the database path, logs/core under it and the downloads folder;
// application log push is off and no default icon is sent.
TEST_F(CoreClientStartTest, StartsTheCoreWithTheApplicationsParametersOnce) {
    ASSERT_TRUE(stack.start());
    EXPECT_TRUE(stack.events.isStarted());
    EXPECT_EQ(fake.initCoreCount(), 1u);
    EXPECT_EQ(fake.startNetworkCount(), 1u);

    const auto params = fake.lastInitParams();
    const QString documents = testEnvironment().documentsDirectory().value();
    EXPECT_EQ(params.dbdirpath(), documents.toStdString());
    EXPECT_EQ(params.logdirpath(), QString(documents + QStringLiteral("/logs/core")).toStdString());
    EXPECT_EQ(params.downloadpath(),
              QString(documents + QStringLiteral("/downloads")).toStdString());
    EXPECT_EQ(params.devicename(), "Test Machine");
    EXPECT_EQ(params.deviceplatform(), core2app_entity::PLATFORM_LINUX);
    EXPECT_EQ(params.mdnsmode(), core2app::MDNS_MODE_APP);
    EXPECT_FALSE(params.enableapplogpush());
    EXPECT_FALSE(params.has_defaultdeviceicon());
    // The reply and event ports given to the core are the client's own port ids, so replies and
    // events come back to this client.
    EXPECT_EQ(params.asynccallport(), stack.client.replyPortId());
    EXPECT_EQ(params.eventport(), stack.client.eventPortId());

    // A second start is a no-op.
    const auto again = task_runner::run(stack.client.start());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->ok());
    // Unchanged counts confirm that neither InitCore nor StartNetwork ran again.
    EXPECT_EQ(fake.initCoreCount(), 1u);
    EXPECT_EQ(fake.startNetworkCount(), 1u);
}

// startListening fails before any start with initializeFailure. After a deferred start, the first
// call starts the network and the second finds it already running, so StartNetwork runs once.
TEST_F(CoreClientStartTest, DeferredNetworkStartsOnceWhenAsked) {
    const auto early = task_runner::run(stack.client.startListening());
    ASSERT_TRUE(early && !early->ok());
    EXPECT_EQ(early->error().code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(early->error().message, QStringLiteral("core is not initialized"));

    ASSERT_TRUE(stack.start(/*deferNetworkStart=*/true));
    EXPECT_EQ(fake.startNetworkCount(), 0u);
    for (int i = 0; i < 2; ++i) {
        const auto listen = task_runner::run(stack.client.startListening());
        ASSERT_TRUE(listen);
        EXPECT_TRUE(listen->ok());
    }
    EXPECT_EQ(fake.startNetworkCount(), 1u);
}

// call() refuses until InitCore has succeeded, rather than queueing the request.
TEST_F(CoreClientStartTest, CallBeforeInitIsAnInitializeError) {
    const auto result = call("early");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(result.error().message,
              QStringLiteral("initCore() must complete successfully before call()"));
}

TEST_F(CoreClientStartTest, FailedPortApiStopsTheStartBeforeTheCore) {
    // With 0 the fake's port API initialization reports failure; 1 restores success.
    fake.setInitializeResult(0);
    const auto started = task_runner::run(stack.client.start());
    ASSERT_TRUE(started && !started->ok());
    EXPECT_EQ(started->error().stage, CoreStartFailure::Stage::bridge);
    EXPECT_EQ(started->error().error.code, CoreErrorCode::initializeFailure);
    EXPECT_EQ(started->error().error.message, QStringLiteral("InitializePortApi returned failure"));
    EXPECT_FALSE(stack.events.isStarted());
    // The start stopped at the bridge stage, so InitCore never ran and the events were not marked
    // started.
    EXPECT_EQ(fake.initCoreCount(), 0u);

    // A later start tries again from the beginning.
    fake.setInitializeResult(1);
    EXPECT_TRUE(stack.start());
    // Two port API initializations: the failed one and the retry.
    EXPECT_EQ(fake.initializeCount(), 2u);
}

// The core starts on a worker thread: the client's event loop turns while InitCore runs (the
// release comes from that loop), and the outcome comes back through it.
TEST_F(CoreClientStartTest, TheCoreStartsWhileTheClientsEventLoopTurns) {
    fake.holdInitCore();
    QTimer::singleShot(0, [this] { fake.releaseInitCore(); });
    ASSERT_TRUE(stack.start());
    // InitCore was really blocked and then freed, not skipped; it still ran once.
    EXPECT_TRUE(fake.heldInitCoreWasReleased());
    EXPECT_EQ(fake.initCoreCount(), 1u);
}

// What the views ask while the core starts reaches it once it has started, in order; a second
// start meanwhile gets the first one's outcome.
TEST_F(CoreClientStartTest, CallsAndStartsDuringTheStartWaitForIt) {
    fake.holdInitCore();
    // A default reply answers any request that reaches the fake after InitCore is released.
    fake.setDefaultReply(replyTo(""));
    auto starting = stack.client.start();
    auto again = stack.client.start();
    core2app::FFIRequest request;
    request.set_requestid("while-starting");
    request.mutable_metadata();
    request.mutable_getappsetting();
    auto asked = stack.client.call(request);
    // Nothing reaches the fake while InitCore is held; the call waits for the start.
    EXPECT_EQ(fake.requestCount(), 0u);

    QTimer::singleShot(0, [this] { fake.releaseInitCore(); });
    const auto reply = task_runner::run(std::move(asked));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ok()) << (reply->ok() ? QString() : reply->error().describe()).toStdString();
    EXPECT_TRUE(fake.heldInitCoreWasReleased());
    ASSERT_EQ(fake.requestCount(), 1u);
    // The waiting call went through after the start, with its own id and as the first request.
    EXPECT_EQ(fake.request(0).requestid(), "while-starting");

    const auto started = task_runner::run(std::move(starting));
    const auto second = task_runner::run(std::move(again));
    ASSERT_TRUE(started && second);
    EXPECT_TRUE(started->ok());
    EXPECT_TRUE(second->ok());
    // The second start shared the first's outcome, so InitCore ran once.
    EXPECT_EQ(fake.initCoreCount(), 1u);
}

// A client that goes while calls wait, for the start or for their reply, answers them with its
// end at once: nothing is left waiting, and a start it cuts short ends as stopped.
TEST_F(FakeCoreTest, AClientThatGoesEndsWhatWaitsOnIt) {
    // started says whether the start finished before the call is made; message is the error the
    // waiting call must get when the stack goes.
    struct Case {
        const char* name;
        bool started;
        QString message;
    };
    const Case cases[] = {
        {"waiting for the start", false,
         QStringLiteral("the core's client went while the core was starting")},
        {"waiting for its reply", true,
         QStringLiteral("the core's client closed before the call was answered")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        auto stack = std::make_unique<BridgeStack>();
        std::shared_ptr<task_runner::Outcome<Result<void, CoreStartFailure>>> starting;
        if (c.started) {
            ASSERT_TRUE(stack->start());
        } else {
            // Holding InitCore keeps the start pending, so the GetAppSetting call below waits for
            // it.
            fake.holdInitCore();
            starting = task_runner::start(stack->client.start());
        }
        auto waiting = task_runner::start(stack->client.getAppSetting());
        task_runner::drainEvents();
        ASSERT_FALSE(waiting->value);
        // Released before the stack goes, so InitCore does not stay blocked.
        fake.releaseInitCore();
        stack.reset();
        // Destroying the stack answers the waiting call at once; its value is present without
        // running the event loop.
        ASSERT_TRUE(waiting->value);
        ASSERT_FALSE(waiting->value->ok());
        EXPECT_EQ(waiting->value->error().message, c.message);
        if (starting) {
            ASSERT_TRUE(starting->value);
            ASSERT_FALSE(starting->value->ok());
            EXPECT_EQ(starting->value->error().stage, CoreStartFailure::Stage::stopped);
        }
    }
}

// A start after a gate enters the core's library only once the gate opens; what the views ask
// meanwhile waits for the start as it does while a start runs, and a client that goes before the
// gate opens ends the start as stopped without ever loading the core.
TEST_F(FakeCoreTest, AStartAfterAGateLoadsTheCoreOnlyOnceTheGateOpens) {
    struct Case {
        const char* name;
        bool clientGoes;
    };
    const Case cases[] = {{"the gate opens", false}, {"the client goes first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.reset();
        fake.setDefaultReply(replyTo(""));
        auto stack = std::make_unique<BridgeStack>();
        // startAfter awaits the task built from the gate, and until gate.complete the core's
        // library is not entered, so initializeCount stays 0.
        const Completion<bool> gate;
        const auto opened = [](Completion<bool> open) -> QCoro::Task<void> {
            co_await open.wait();
        };
        auto starting = task_runner::start(stack->client.startAfter(opened(gate)));
        core2app::FFIRequest request;
        request.set_requestid("while-closed");
        request.mutable_metadata();
        request.mutable_getappsetting();
        auto waiting = task_runner::start(stack->client.call(request));
        task_runner::drainEvents();
        EXPECT_FALSE(starting->value);
        EXPECT_FALSE(waiting->value);
        EXPECT_EQ(fake.initializeCount(), 0u);
        if (c.clientGoes) {
            // The stack goes while the gate is closed; the gate still opens afterwards, and the
            // start must end as stopped.
            stack.reset();
        }
        gate.complete(true);
        ASSERT_TRUE(task_runner::runUntil([&] { return starting->value && waiting->value; }));
        EXPECT_EQ(starting->value->ok(), !c.clientGoes);
        EXPECT_EQ(waiting->value->ok(), !c.clientGoes);
        if (c.clientGoes) {
            EXPECT_EQ(starting->value->error().stage, CoreStartFailure::Stage::stopped);
            EXPECT_EQ(waiting->value->error().message,
                      QStringLiteral("the core's client went while the core was starting"));
        }
        // When the client went first, neither the port API initialization nor the queued request
        // ever reached the fake.
        EXPECT_EQ(fake.initializeCount(), c.clientGoes ? 0u : 1u);
        EXPECT_EQ(fake.requestCount(), c.clientGoes ? 0u : 1u);
    }
}

// code and message are both none for a reply that counts as a success.
struct ReplyCase {
    const char* name;
    std::function<core2app::FFIResponse()> reply;
    std::optional<CoreErrorCode> code;  // none: a success
    std::optional<QString> message;
};

class ReplyMappingTest : public CoreClientStartTest,
                         public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyMappingTest, TurnsTheCoresCodeIntoACoreError) {
    ASSERT_TRUE(stack.start());
    fake.scriptReply(GetParam().reply());
    const auto result = call("r");
    const auto error = errorOf(result);
    // Compares the error's code and message with the case's, both none for a success.
    EXPECT_EQ(error ? std::optional(error->code) : std::nullopt, GetParam().code);
    EXPECT_EQ(error ? error->message : std::nullopt, GetParam().message);
}

// PARAM_ERROR maps to invalidRequest and the others to callFailure. The info is trimmed, and a
// blank info leaves only the code name. A code the enum does not name is printed as its number, so
// 7 gives "FFI error: 7, x". A reply without metadata and an OK code both count as success, the
// OK's info being ignored.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyMappingTest,
    ::testing::Values(
        ReplyCase{"paramError", [] { return errorReply(core2app::PARAM_ERROR, "  bad id \t"); },
                  CoreErrorCode::invalidRequest, QStringLiteral("FFI error: PARAM_ERROR, bad id")},
        ReplyCase{"systemErrorBlankInfo", [] { return errorReply(core2app::SYSTEM_ERROR, "   "); },
                  CoreErrorCode::callFailure, QStringLiteral("FFI error: SYSTEM_ERROR")},
        ReplyCase{"codeAddedLater",
                  [] { return errorReply(static_cast<core2app::FFIErrorCode>(7), "x"); },
                  CoreErrorCode::callFailure, QStringLiteral("FFI error: 7, x")},
        ReplyCase{"withoutMetadata", [] { return core2app::FFIResponse(); }, std::nullopt,
                  std::nullopt},
        ReplyCase{"ok", [] { return errorReply(core2app::OK, "ignored"); }, std::nullopt,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CoreClientStartTest, PassesTheClientsTimeoutThrough) {
    ASSERT_TRUE(stack.start());
    // A 10ms limit, and nothing is scripted for the call, so it times out with the request id in
    // its message.
    const auto result = call("slow", 10ms);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, CoreErrorCode::timeout);
    EXPECT_EQ(result.error().message, QStringLiteral("Request timed out: slow"));
}

// Either source failing stops the start at the core stage before InitCore, with the source's own
// text after the fixed prefix; the client stays uninitialised.
TEST_F(FakeCoreTest, FailingStartSourceGivesTheLocalizedCoreErrorWithoutStartingTheCore) {
    for (const char* failing : {"documents", "downloads"}) {
        fake.reset();
        auto environment = testEnvironment();
        const auto fail = [] {
            return Result<QString, QString>::failure(QStringLiteral("disk gone"));
        };
        // One round fails the documents source and the other the downloads source; each round
        // starts from a reset fake and a fresh environment.
        if (QLatin1String(failing) == QLatin1String("documents")) {
            environment.documentsDirectory = fail;
        } else {
            environment.downloadPath = fail;
        }
        BridgeStack stack(environment);
        const auto started = task_runner::run(stack.client.start());
        ASSERT_TRUE(started && !started->ok());
        EXPECT_EQ(started->error().stage, CoreStartFailure::Stage::core);
        EXPECT_EQ(started->error().error.code, CoreErrorCode::initializeFailure) << failing;
        EXPECT_EQ(started->error().error.message,
                  QStringLiteral("Failed to initialize core: disk gone"));
        EXPECT_EQ(fake.initCoreCount(), 0u);
        EXPECT_FALSE(stack.client.coreInitialized());
    }
}

// The sources read folders and write a synced probe file: none of them runs on the UI thread.
TEST_F(FakeCoreTest, StartSourcesRunOffTheUiThread) {
    // watched wraps a source so that its name is recorded when it runs on the application's main
    // thread, then returns the source's own result.
    auto environment = testEnvironment();
    QSet<QString> onUiThread;
    const auto watched = [&onUiThread](const QString& name, CoreStartEnvironment::Source source) {
        return [&onUiThread, name, source] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                onUiThread.insert(name);
            }
            return source();
        };
    };
    environment.documentsDirectory =
        watched(QStringLiteral("documents"), environment.documentsDirectory);
    environment.deviceName = watched(QStringLiteral("device name"), environment.deviceName);
    environment.downloadPath = watched(QStringLiteral("downloads"), environment.downloadPath);
    BridgeStack stack(environment);
    ASSERT_TRUE(stack.start());
    EXPECT_EQ(fake.initCoreCount(), 1u);
    EXPECT_TRUE(onUiThread.isEmpty()) << qPrintable(QStringList(onUiThread.values()).join(u", "));
}

// An empty device name is passed to InitCore as is, not replaced by a default.
TEST_F(FakeCoreTest, EmptyComputerNameReachesTheCoreEmpty) {
    auto environment = testEnvironment();
    environment.deviceName = [] { return Result<QString, QString>::success(QString()); };
    BridgeStack stack(environment);
    ASSERT_TRUE(stack.start());
    EXPECT_EQ(fake.lastInitParams().devicename(), "");
}

// With this library variant, the start fails at the core stage with "StartNetwork failed" after
// InitCore succeeded, so the client counts as initialised but not listening.
TEST_F(FakeCoreTest, MissingStartNetworkFailsTheStartAfterTheCoreCameUp) {
    BridgeStack stack(testEnvironment(), CoreClient::kDefaultResumeSendFileLimit,
                      FakeCore::Variant::withoutNetworkAndRequest);
    const auto started = task_runner::run(stack.client.start());
    ASSERT_TRUE(started && !started->ok());
    EXPECT_EQ(started->error().stage, CoreStartFailure::Stage::core);
    EXPECT_EQ(started->error().error.code, CoreErrorCode::callFailure);
    EXPECT_EQ(started->error().error.message, QStringLiteral("StartNetwork failed"));
    EXPECT_TRUE(stack.client.coreInitialized());
    EXPECT_FALSE(stack.client.isListening());
}

}  // namespace
