/*
 * Exercises FFICallManager through a BridgeStack on a fake core. It covers the start sequence:
 * port API set-up, then InitCore with parameters from the test environment, then a network start
 * that may be deferred. It also covers how call replies and client errors become AppError values.
 * init() yields a pair of errors: the first for the port API step, the second for the core and
 * network steps. A repeated init after success does nothing. Calls made before a successful start
 * fail with an initialize error, and a start source that throws stops the start before InitCore.
 */
#include <stdexcept>

#include "bridge_fixture.h"

namespace {

using namespace std::chrono_literals;

class FFICallManagerTest : public FakeCoreTest {
protected:
    // Sends a minimal request, carrying the given id, empty metadata and a getAppSetting body, and
    // waits for the task's result. When limit is set, it is passed on as the call's timeout.
    Result<core2app::FFIResponse> call(const std::string& id,
                                       std::optional<std::chrono::milliseconds> limit = {}) {
        core2app::FFIRequest request;
        request.set_requestid(id);
        // The mutable_ accessors create empty submessages, so the request counts as having
        // metadata and a body.
        request.mutable_metadata();
        request.mutable_getappsetting();
        return *task_runner::run(stack.callManager.call(request, limit));
    }

    // A fresh stack for each test, so no start state carries over from one test to the next.
    BridgeStack stack;
};

TEST_F(FFICallManagerTest, StartsTheCoreWithTheApplicationsParametersOnce) {
    ASSERT_TRUE(stack.start());
    EXPECT_TRUE(stack.eventStream.isInitialized());
    EXPECT_EQ(fake.initCoreCount(), 1u);
    EXPECT_EQ(fake.startNetworkCount(), 1u);

    // Holds the parameters the fake received in InitCore. Each path checked below is derived from
    // the documents folder of testEnvironment.
    const auto params = fake.lastInitParams();
    const QString documents = testEnvironment().documentsDirectory();
    EXPECT_EQ(params.dbdirpath(), documents.toStdString());
    EXPECT_EQ(params.logdirpath(), QString(documents + QStringLiteral("/logs/core")).toStdString());
    EXPECT_EQ(params.downloadpath(),
              QString(documents + QStringLiteral("/downloads")).toStdString());
    EXPECT_EQ(params.devicename(), "Test Machine");
    EXPECT_EQ(params.deviceplatform(), core2app_entity::PLATFORM_LINUX);
    EXPECT_EQ(params.mdnsmode(), core2app::MDNS_MODE_APP);
    EXPECT_FALSE(params.enableapplogpush());
    EXPECT_FALSE(params.has_defaultdeviceicon());
    // The client's reply and event port ids are passed to the core in the init parameters.
    EXPECT_EQ(params.asynccallport(), stack.client.replyPortId());
    EXPECT_EQ(params.eventport(), stack.client.eventPortId());

    // A second start is a no-op.
    const auto again = task_runner::run(stack.callManager.init());
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->first.isOk() && again->second.isOk());
    // The counts are unchanged: the second init returned OK without calling InitCore or
    // StartNetwork again.
    EXPECT_EQ(fake.initCoreCount(), 1u);
    EXPECT_EQ(fake.startNetworkCount(), 1u);
}

TEST_F(FFICallManagerTest, DeferredNetworkStartsOnceWhenAsked) {
    // Before start there is no core, so asking for the network gives an error value rather than an
    // empty result.
    const auto early = task_runner::run(stack.callManager.startKernelListen());
    ASSERT_TRUE(early);
    EXPECT_EQ(early->code, AppErrorCode::FFI_INITIALIZE_ERROR);
    EXPECT_EQ(early->message, QStringLiteral("core is not initialized"));

    // A deferred start brings the core up but leaves StartNetwork for startKernelListen.
    ASSERT_TRUE(stack.start(/*deferNetworkStart=*/true));
    EXPECT_EQ(fake.startNetworkCount(), 0u);
    // Two requests in a row both succeed while StartNetwork runs once, so the second request does
    // nothing.
    for (int i = 0; i < 2; ++i) {
        const auto listen = task_runner::run(stack.callManager.startKernelListen());
        ASSERT_TRUE(listen);
        EXPECT_TRUE(listen->isOk());
    }
    EXPECT_EQ(fake.startNetworkCount(), 1u);
}

TEST_F(FFICallManagerTest, CallBeforeInitIsAnInitializeError) {
    const auto result = call("early");
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(errorOf(result).code, AppErrorCode::FFI_INITIALIZE_ERROR);
    EXPECT_EQ(errorOf(result).message,
              QStringLiteral("initCore() must complete successfully before call()"));
}

TEST_F(FFICallManagerTest, FailedPortApiStopsTheStartBeforeTheCore) {
    // Makes the fake's port API set-up return 0, which init treats as failure.
    fake.setInitializeResult(0);
    const auto errors = task_runner::run(stack.callManager.init());
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->first.code, AppErrorCode::FFI_INITIALIZE_ERROR);
    EXPECT_EQ(errors->first.message, QStringLiteral("InitializePortApi returned failure"));
    EXPECT_TRUE(errors->second.isOk());
    EXPECT_FALSE(stack.eventStream.isInitialized());
    // The failure comes before InitCore, so the event stream stays uninitialized and the core is
    // never started.
    EXPECT_EQ(fake.initCoreCount(), 0u);

    // A later start tries again from the beginning.
    fake.setInitializeResult(1);
    EXPECT_TRUE(stack.start());
    // Two set-up calls, one failed and one good, show that the retry starts again at the port API.
    EXPECT_EQ(fake.initializeCount(), 2u);
}

// reply builds the core's response. code and message are the AppError expected from that response,
// with no message for OK.
struct ReplyCase {
    const char* name;
    std::function<core2app::FFIResponse()> reply;
    AppErrorCode code;
    std::optional<QString> message;
};

class ReplyMappingTest : public FFICallManagerTest,
                         public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyMappingTest, TurnsTheCoresCodeIntoAnAppError) {
    ASSERT_TRUE(stack.start());
    fake.scriptReply(GetParam().reply());
    const auto result = call("r");
    EXPECT_EQ(errorOf(result).code, GetParam().code);
    EXPECT_EQ(errorOf(result).message, GetParam().message);
    // ok() must agree with the code: only replies that map to OK give a successful result.
    EXPECT_EQ(result.ok(), GetParam().code == AppErrorCode::OK);
}

// The cases show the message format. It is the code name, then a comma and the info trimmed of
// surrounding whitespace. The info is dropped when blank, the number is used when the enum value
// has no name, and there is no error for OK or for a reply without metadata.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReplyMappingTest,
    ::testing::Values(
        ReplyCase{"paramError", [] { return errorReply(core2app::PARAM_ERROR, "  bad id \t"); },
                  AppErrorCode::FFI_CALL_REQUEST_INVALID,
                  QStringLiteral("FFI error: PARAM_ERROR, bad id")},
        ReplyCase{"systemErrorBlankInfo", [] { return errorReply(core2app::SYSTEM_ERROR, "   "); },
                  AppErrorCode::FFI_CALL_ERROR, QStringLiteral("FFI error: SYSTEM_ERROR")},
        ReplyCase{"codeAddedLater",
                  [] { return errorReply(static_cast<core2app::FFIErrorCode>(7), "x"); },
                  AppErrorCode::FFI_CALL_ERROR, QStringLiteral("FFI error: 7, x")},
        ReplyCase{"withoutMetadata", [] { return core2app::FFIResponse(); }, AppErrorCode::OK,
                  std::nullopt},
        ReplyCase{"ok", [] { return errorReply(core2app::OK, "ignored"); }, AppErrorCode::OK,
                  std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Each client error code maps to exactly one AppErrorCode and keeps its message; the cause text
// does not appear in the message.
TEST(FFICallManagerMappingTest, MapsEveryClientErrorCode) {
    const std::pair<CoreFfiErrorCode, AppErrorCode> table[] = {
        {CoreFfiErrorCode::initializeFailure, AppErrorCode::FFI_INITIALIZE_ERROR},
        {CoreFfiErrorCode::invalidRequest, AppErrorCode::FFI_CALL_REQUEST_INVALID},
        {CoreFfiErrorCode::duplicateRequest, AppErrorCode::FFI_CALL_REQUEST_DUPLICATE},
        {CoreFfiErrorCode::timeout, AppErrorCode::FFI_CALL_REQUEST_TIMEOUT},
        {CoreFfiErrorCode::nativeCallFailure, AppErrorCode::FFI_CALL_ERROR},
    };
    for (const auto& [from, to] : table) {
        const AppError mapped = FFICallManager::mapCoreFfiError(
            CoreFfiError{from, QStringLiteral("m"), QStringLiteral("cause"), std::nullopt});
        EXPECT_EQ(mapped.code, to) << coreFfiErrorCodeText(from).toStdString();
        EXPECT_EQ(mapped.message, QStringLiteral("m"));
    }
    // Having no client error maps to an OK AppError.
    EXPECT_TRUE(FFICallManager::mapCoreFfiError(std::nullopt).isOk());
}

TEST_F(FFICallManagerTest, PassesTheClientsTimeoutThrough) {
    ASSERT_TRUE(stack.start());
    // With a 10 ms limit the call times out, and the client's timeout reaches the caller as
    // FFI_CALL_REQUEST_TIMEOUT with the request id in the message.
    const auto result = call("slow", 10ms);
    EXPECT_EQ(errorOf(result).code, AppErrorCode::FFI_CALL_REQUEST_TIMEOUT);
    EXPECT_EQ(errorOf(result).message, QStringLiteral("Request timed out: slow"));
}

TEST_F(FakeCoreTest, FailingStartSourceGivesTheLocalizedCoreErrorWithoutStartingTheCore) {
    // Each pass makes one environment source throw; fake.reset makes initCoreCount start again
    // from 0 on each pass.
    for (const char* failing : {"documents", "downloads"}) {
        fake.reset();
        auto environment = testEnvironment();
        const auto fail = []() -> QString { throw std::runtime_error("disk gone"); };
        if (QLatin1String(failing) == QLatin1String("documents")) {
            environment.documentsDirectory = fail;
        } else {
            environment.downloadPath = fail;
        }
        BridgeStack stack(environment);
        const auto errors = task_runner::run(stack.callManager.init());
        ASSERT_TRUE(errors);
        // The port API step succeeded, and the exception's text ends up in the second error.
        EXPECT_TRUE(errors->first.isOk());
        EXPECT_EQ(errors->second.code, AppErrorCode::FFI_INITIALIZE_ERROR) << failing;
        EXPECT_EQ(errors->second.message, QStringLiteral("Failed to initialize core: disk gone"));
        EXPECT_EQ(fake.initCoreCount(), 0u);
        // A throwing start source leaves the manager uninitialized.
        EXPECT_FALSE(stack.callManager.isInitialized());
    }
}

TEST_F(FakeCoreTest, EmptyComputerNameReachesTheCoreEmpty) {
    auto environment = testEnvironment();
    // An empty device name is passed to the core unchanged, not replaced by a default.
    environment.deviceName = [] { return QString(); };
    BridgeStack stack(environment);
    ASSERT_TRUE(stack.start());
    EXPECT_EQ(fake.lastInitParams().devicename(), "");
}

TEST_F(FakeCoreTest, MissingStartNetworkFailsTheStartAfterTheCoreCameUp) {
    // This fake variant lacks StartNetwork and the request entry, so the core starts but the
    // network step cannot.
    BridgeStack stack(testEnvironment(), FFICaller::kDefaultResumeSendFileLimit,
                      FakeCore::Variant::withoutNetworkAndRequest);
    const auto errors = task_runner::run(stack.callManager.init());
    ASSERT_TRUE(errors);
    EXPECT_TRUE(errors->first.isOk());
    EXPECT_EQ(errors->second.code, AppErrorCode::FFI_CALL_ERROR);
    EXPECT_EQ(errors->second.message, QStringLiteral("StartNetwork failed"));
    // The core stays initialized after the network failure; only the listen flag stays off.
    EXPECT_TRUE(stack.callManager.isInitialized());
    EXPECT_FALSE(stack.callManager.isNetworkListenStarted());
}

}  // namespace
