/*
 * Drives runOrvelBootstrap against fakes to pin down the start-up sequence: the order of its
 * steps, the log lines it writes, the telemetry it reports, and whether each failure ends the
 * sequence or is logged and passed over. FakeSteps stands in for every step, recording each step
 * it runs into events and each log line into lines, while FakeTelemetry records reports, errors
 * and device contexts. Harness ties both to one FakeClock and runs the sequence to its
 * BootstrapEnd. Work that outlives the sequence, such as the discovery snapshot, is then driven by
 * advancing the fake clock inside shell_test::runUntil. Failures are injected by step name through
 * FakeSteps::failures, through ffiError and coreError, and through the telemetry's fail flags.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <vector>

#include "bootstrap/orvel_bootstrap.h"
#include "bootstrap/startup_telemetry.h"
#include "common/utils/data_folder_check.h"
#include "common/utils/documents_directory.h"
#include "core2app/ffi.pb.h"
#include "run_task.h"
#include "support/fake_clock.h"

using namespace Qt::StringLiterals;

namespace {

// One telemetry log call as FakeTelemetry received it; isError separates reportErrorLog from
// reportLog, so tests can check whether app_startup was reported as a failure.
struct Report {
    QString event;
    StartupFields fields;
    bool isError;
};

// Telemetry that records instead of sending. failInit and failDeviceContext turn init and
// setDeviceContext into StartupFailures of type TelemetryError, which lets tests check that
// start-up goes on without telemetry.
class FakeTelemetry : public StartupTelemetry {
public:
    bool failInit = false;
    bool failDeviceContext = false;
    std::vector<Report> reports;
    std::vector<QString> errors;
    // Each id passed to a setDeviceContext call that succeeded. It stays empty when that call
    // fails or never happens, as in the failing-core and consent-gated tests.
    std::vector<std::optional<QString>> deviceContexts;
    std::vector<QString> networkTypes;
    int lifecycleStarts = 0;

    // With failInit set, the failure's message is "no endpoint", which
    // TelemetryThatCannotStartDoesNotStopStartUp expects to find in an ERROR line.
    StepTask init() override {
        if (failInit) {
            co_return StartupFailure{u"TelemetryError"_s, u"no endpoint"_s};
        }
        co_return StepResult<>();
    }
    void reportLog(const QString& event, const StartupFields& fields) override {
        reports.push_back({event, fields, false});
    }
    void reportErrorLog(const QString& event, const StartupFields& fields) override {
        reports.push_back({event, fields, true});
    }
    // Joins type and message as "type: message" and drops the third argument, so a step failed by
    // FakeSteps shows up here as "StepError: boom".
    void reportError(const QString& type, const QString& message, const QString&) override {
        errors.push_back(type + u": "_s + message);
    }
    // The failure returns before the push, so a failed context leaves deviceContexts unchanged.
    StepTask setDeviceContext(std::optional<QString> id) override {
        if (failDeviceContext) {
            co_return StartupFailure{u"TelemetryError"_s, u"context"_s};
        }
        deviceContexts.push_back(id);
        co_return StepResult<>();
    }
    void startLifecycleTracking() override { ++lifecycleStarts; }
    void updateNetworkType(const QString& type) override { networkTypes.push_back(type); }

    // Returns the first report for the event, or null. The pointer points into reports, and a
    // later push_back may reallocate the vector, so tests read it straight away.
    const Report* find(const QString& event) const {
        for (const Report& report : reports) {
            if (report.event == event) {
                return &report;
            }
        }
        return nullptr;
    }
};

// A start-up whose every step records itself; tests switch single steps to failures.
class FakeSteps : public StartupSteps {
public:
    // Holds the clock by reference: the Harness that owns the clock must outlive these steps.
    explicit FakeSteps(FakeClock& clock) : clock_(clock) {}

    // The names of the steps that ran, in the order they ran. Tests compare this list as the
    // start-up sequence, and a failed step never appears in it.
    std::vector<QString> events;
    // Every log line, prefixed with INFO or ERROR by log().
    std::vector<QString> lines;
    // The steps that fail instead of running, with their failures' messages.
    std::map<QString, QString> failures;
    // startBridge checks ffiError before coreError, so when both are set the start fails at the
    // bridge stage.
    std::optional<CoreError> ffiError;
    std::optional<CoreError> coreError;
    bool hooksInstalled = false;
    // Makes startBridge wait one event-loop turn before the core counts as up, and record "core
    // up" at that point. This shows which steps run while the core is still starting.
    bool slowCore = false;
    // bridgeStarts counts startBridge calls; deferredNetwork keeps the defer argument of the last
    // call.
    int bridgeStarts = 0;
    bool deferredNetwork = false;
    // The permit that loadPersonalDataPermit hands out; it stays null unless a test sets it.
    std::shared_ptr<PersonalDataPermit> permit;

    StepResult<> initUiBinding() override {
        // The start-up's stopwatch reads 1234 ms at its end.
        clock_.advance(std::chrono::milliseconds(1234));
        return step(u"ui"_s);
    }
    // Both hooks go through asyncStep, so they record and fail by name just like the synchronous
    // steps.
    StepTask beforeAppRun() override { return asyncStep(u"beforeAppRun"_s); }
    StepTask afterAppRun() override { return asyncStep(u"afterAppRun"_s); }
    // Bypasses step(), so a failures entry named "hooks" has no effect: this step always succeeds.
    void installErrorHooks(std::shared_ptr<StartupTelemetry>) override {
        events.push_back(u"hooks"_s);
        hooksInstalled = true;
    }
    StepResult<QString> documentsDirectory() override {
        return step(u"documents"_s, u"/data/plimo"_s);
    }
    StepResult<> initSendPreviewCache(const QString&) override { return step(u"previewCache"_s); }
    StepResult<> openStateStore(const QString&) override { return step(u"stateStore"_s); }
    // The bootstrap logs this value as "locale initialized: zh-Hans".
    QCoro::Task<StepResult<QString>> useDeviceLocale() override {
        co_return step(u"locale"_s, u"zh-Hans"_s);
    }
    QCoro::Task<StepResult<std::shared_ptr<PersonalDataPermit>>> loadPersonalDataPermit() override {
        co_return step(u"permit"_s, permit);
    }
    // The result of step("bridge") is discarded. A failures entry for "bridge" therefore only
    // keeps "bridge" out of events and does not stop the start; only ffiError and coreError fail
    // it.
    QCoro::Task<CoreStart> startBridge(bool defer) override {
        step(u"bridge"_s);
        ++bridgeStarts;
        deferredNetwork = defer;
        if (slowCore) {
            // The core comes up a turn of the event loop later.
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            events.push_back(u"core up"_s);
        }
        if (ffiError) {
            co_return CoreStartFailure{CoreStartFailure::Stage::bridge, *ffiError};
        }
        if (coreError) {
            co_return CoreStartFailure{CoreStartFailure::Stage::core, *coreError};
        }
        co_return CoreStart();
    }
    StepResult<> createAdController() override { return step(u"ads"_s); }
    StepResult<> mountRootView(std::shared_ptr<PersonalDataPermit>) override {
        return step(u"mount"_s);
    }
    StepResult<> showUnwritableDocuments(const QString&) override { return step(u"unwritable"_s); }
    // Records the problem as "problem: <name>" using the table below. A problem missing from the
    // table records nothing and returns success.
    StepResult<> showStartupProblem(StartupProblem problem) override {
        const std::pair<StartupProblem, QString> names[] = {
            {StartupProblem::coreLibrary, u"core library"_s},
            {StartupProblem::coreStore, u"store"_s},
            {StartupProblem::corePort, u"port"_s},
            {StartupProblem::coreIdentity, u"identity"_s},
            {StartupProblem::coreStart, u"core start"_s},
        };
        for (const auto& [each, name] : names) {
            if (each == problem) {
                return step(u"problem: "_s + name);
            }
        }
        return {};
    }
    StepResult<> listenToCoreLog() override { return step(u"kernelLog"_s); }
    StepTask startDiscovery() override { return asyncStep(u"discovery"_s); }
    StepTask printPackageInfo() override { return asyncStep(u"packageInfo"_s); }
    // The three questions pass record=false, so they never appear in events and only failures can
    // change their answers. "dev-1" becomes the telemetry device context, and DeviceCounts{3, 2}
    // becomes the snapshot's devices and online counts.
    QCoro::Task<StepResult<std::optional<QString>>> localDeviceId() override {
        co_return step(u"deviceId"_s, std::optional<QString>(u"dev-1"_s), false);
    }
    QCoro::Task<StepResult<DeviceCounts>> deviceCounts() override {
        co_return step(u"deviceCounts"_s, DeviceCounts{3, 2}, false);
    }
    // Only ethernet is reported; the success test expects this list to be reported as net "other".
    QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> connectionKinds() override {
        co_return step(u"connectionKinds"_s,
                       QList<NetworkConnectivityKind>{NetworkConnectivityKind::ethernet}, false);
    }
    void log(bool isError, const QString& message) override {
        lines.push_back((isError ? u"ERROR "_s : u"INFO "_s) + message);
    }

protected:
    // Takes the name by value so that the coroutine frame owns its own copy rather than a
    // reference to the caller's argument.
    StepTask asyncStep(QString name) { co_return step(name); }
    // Records the step (unless it is a question) and gives `value`, or its failure when it is to
    // fail.
    template <class T>
    StepResult<T> step(const QString& name, T value, bool record = true) {
        // The failure check comes before recording, so a failing step is missing from events.
        // FailingStepTest relies on this through its notRun and mounted checks.
        if (const auto failure = failures.find(name); failure != failures.end()) {
            return StartupFailure{u"StepError"_s, failure->second};
        }
        if (record) {
            events.push_back(name);
        }
        return value;
    }
    StepResult<> step(const QString& name) {
        if (const auto failure = failures.find(name); failure != failures.end()) {
            return StartupFailure{u"StepError"_s, failure->second};
        }
        events.push_back(name);
        return {};
    }

private:
    FakeClock& clock_;
};

// Shared setup for one run: the fake telemetry, the clock every timed wait uses, and the snapshot
// delay. The delay defaults to zero, so the snapshot is due on the first clock advance after its
// wait begins.
struct Harness {
    std::shared_ptr<FakeTelemetry> telemetry = std::make_shared<FakeTelemetry>();
    FakeClock clock;
    std::chrono::milliseconds snapshotDelay{0};

    // Built fresh on each run, so setting snapshotDelay before run() takes effect, as
    // SnapshotWaitsForItsDelay does.
    BootstrapSettings settings() {
        BootstrapSettings s;
        s.telemetry = telemetry;
        s.clock = &clock;
        s.snapshotDelay = snapshotDelay;
        return s;
    }
    // gatePersonalData selects the consent-gated start, which is checked in
    // ConsentGatedStartDefersTelemetryNetworkAndDiscovery.
    std::optional<BootstrapEnd> run(FakeSteps& steps, bool gatePersonalData = false) {
        return shell_test::run(runOrvelBootstrap(steps, settings(), gatePersonalData));
    }

    // Ends the snapshot's wait (no delay here) once it has started; true once it is reported.
    bool snapshotReported() {
        // A zero-millisecond advance releases a wait that has already reached its zero delay.
        // Because runUntil calls this repeatedly, it works whenever the snapshot's wait happens to
        // begin.
        clock.advance(std::chrono::milliseconds(0));
        return telemetry->find(u"discovery_snapshot"_s) != nullptr;
    }
};

// Linear membership check, used on both events and lines.
bool has(const std::vector<QString>& list, const QString& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(BootstrapTest, SuccessRunsEveryStepInOrderWithItsLogLines) {
    Harness h;
    FakeSteps steps(h.clock);
    EXPECT_EQ(h.run(steps), BootstrapEnd::success);
    // The snapshot is reported after the sequence has returned, so the event loop has to run until
    // it appears.
    ASSERT_TRUE(shell_test::runUntil([&] { return h.snapshotReported(); }));

    EXPECT_EQ(steps.events,
              (std::vector<QString>{u"ui"_s, u"beforeAppRun"_s, u"hooks"_s, u"documents"_s,
                                    u"previewCache"_s, u"stateStore"_s, u"locale"_s, u"bridge"_s,
                                    u"ads"_s, u"mount"_s, u"afterAppRun"_s, u"kernelLog"_s,
                                    u"discovery"_s, u"packageInfo"_s}));
    // The bridge's result line comes after the mount lines because the view is mounted while the
    // core is starting.
    const std::vector<QString> expectedLines = {
        u"INFO runOrvelBootstrap START"_s,
        u"INFO UI binding init..."_s,
        u"INFO UI binding ready"_s,
        u"INFO beforeAppRun..."_s,
        u"INFO beforeAppRun done"_s,
        u"INFO RumMonitor.init..."_s,
        u"INFO RumMonitor ready"_s,
        u"INFO resolving documentsDirectory..."_s,
        u"INFO documentsDirectory=/data/plimo"_s,
        u"INFO SendPreviewCacheHelper initialized"_s,
        u"INFO opening state store..."_s,
        u"INFO state store ready"_s,
        u"INFO locale initialized: zh-Hans"_s,
        u"INFO FFICallManager.instance.init..."_s,
        // The view is made while the core starts.
        u"INFO 广告控制器初始化..."_s,
        u"INFO 广告控制器 ready"_s,
        u"INFO mounting root view OrvelApp..."_s,
        u"INFO root view OrvelApp mounted"_s,
        u"INFO FFICallManager.instance.init returned: ffiInitError=AppError(code: AppErrorCode.OK\n"
        u"message: null\nstackTrace: null\n), coreInitError=AppError(code: AppErrorCode.OK\n"
        u"message: null\nstackTrace: null\n)"_s,
        u"INFO afterAppRun..."_s,
        u"INFO afterAppRun done"_s,
        u"INFO kernelLogListener.init..."_s,
        u"INFO kernelLogListener ready"_s,
        u"INFO starting background services..."_s,
        // The background services run up to their first wait before the sequence ends.
        u"INFO NetworkDiscoveryService.instance.start..."_s,
        u"INFO NetworkDiscoveryService started"_s,
        u"INFO PackageInfoHelper.printInfo..."_s,
        u"INFO PackageInfoHelper printed"_s,
        u"INFO runOrvelBootstrap END"_s,
    };
    EXPECT_EQ(steps.lines, expectedLines);

    const Report* startup = h.telemetry->find(u"app_startup"_s);
    ASSERT_NE(startup, nullptr);
    EXPECT_FALSE(startup->isError);
    // startup_ms is 1234 because initUiBinding advanced the fake clock by that amount and no other
    // step moves it.
    EXPECT_EQ(startup->fields, (StartupFields{{u"startup_ms"_s, qint64(1234)},
                                              {u"startup_result"_s, u"success"_s}}));
    // No network deferral: this start is not consent-gated.
    EXPECT_FALSE(steps.deferredNetwork);
    EXPECT_EQ(h.telemetry->deviceContexts, (std::vector<std::optional<QString>>{u"dev-1"_s}));
    EXPECT_EQ(h.telemetry->lifecycleStarts, 1);

    const Report* snapshot = h.telemetry->find(u"discovery_snapshot"_s);
    // devices 3 and online 2 come from deviceCounts; net "other" comes from connectionKinds'
    // ethernet and also appears as the single updateNetworkType call.
    EXPECT_EQ(snapshot->fields,
              (StartupFields{{u"devices"_s, 3}, {u"online"_s, 2}, {u"net"_s, u"other"_s}}));
    EXPECT_EQ(h.telemetry->networkTypes, std::vector<QString>{u"other"_s});
}

// A call failure that carries the core's refusal reason as an int with an empty detail. Its
// message, "core failed to start", is what the error line shows for every refusal case.
CoreError refused(core2app::RefusalReason reason) {
    CoreError error(CoreErrorCode::callFailure, u"core failed to start"_s);
    error.refusal = CoreRefusal{static_cast<int>(reason), QString()};
    return error;
}

// Each case fails the bridge or the core in a different way. The window then shows the matching
// problem in place of the mounted view, and telemetry reports the failed stage.
TEST(BootstrapTest, BridgeOrCoreFailureShowsTheStartupProblemInsteadOfTheView) {
    struct Case {
        const char* what;
        std::optional<CoreError> ffi;
        std::optional<CoreError> core;
        BootstrapEnd end;
        QString stage;
        QString problem;  // what the window shows instead of the view
        QString messageLine;
        QString stackLine;
    };
    const std::vector<Case> cases = {
        {"bridge", CoreError(CoreErrorCode::initializeFailure, u"Failed to load library"_s),
         std::nullopt, BootstrapEnd::ffiFailed, u"ffi"_s, u"problem: core library"_s,
         u"ERROR FFI 初始化失败: Failed to load library"_s, u"ERROR FFI 初始化堆栈: null"_s},
        {"core", std::nullopt,
         CoreError(CoreErrorCode::initializeFailure, u"Failed to initialize core: x"_s, u"at y"_s),
         BootstrapEnd::coreFailed, u"core"_s, u"problem: core start"_s,
         u"ERROR 内核初始化失败: Failed to initialize core: x"_s, u"ERROR 内核初始化堆栈: at y"_s},
        // The core tells which part of its start failed; the window says what to do about it.
        {"store", std::nullopt, refused(core2app::REFUSAL_REASON_STORE_UNAVAILABLE),
         BootstrapEnd::coreFailed, u"core"_s, u"problem: store"_s,
         u"ERROR 内核初始化失败: core failed to start"_s, u"ERROR 内核初始化堆栈: null"_s},
        {"port", std::nullopt, refused(core2app::REFUSAL_REASON_PORT_UNAVAILABLE),
         BootstrapEnd::coreFailed, u"core"_s, u"problem: port"_s,
         u"ERROR 内核初始化失败: core failed to start"_s, u"ERROR 内核初始化堆栈: null"_s},
        {"identity", std::nullopt, refused(core2app::REFUSAL_REASON_IDENTITY_UNAVAILABLE),
         BootstrapEnd::coreFailed, u"core"_s, u"problem: identity"_s,
         u"ERROR 内核初始化失败: core failed to start"_s, u"ERROR 内核初始化堆栈: null"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        FakeSteps steps(h.clock);
        steps.ffiError = c.ffi;
        steps.coreError = c.core;
        EXPECT_EQ(h.run(steps), c.end);
        shell_test::drain();

        // The view made while the core started gives way to what failed, instead of staying.
        EXPECT_EQ(steps.events,
                  (std::vector<QString>{u"ui"_s, u"beforeAppRun"_s, u"hooks"_s, u"documents"_s,
                                        u"previewCache"_s, u"stateStore"_s, u"locale"_s,
                                        u"bridge"_s, u"ads"_s, u"mount"_s, c.problem}));
        // Nothing that needs a running core is started after the failure.
        EXPECT_FALSE(has(steps.events, u"afterAppRun"_s));
        EXPECT_FALSE(has(steps.events, u"discovery"_s));
        const Report* startup = h.telemetry->find(u"app_startup"_s);
        ASSERT_NE(startup, nullptr);
        EXPECT_TRUE(startup->isError);
        EXPECT_EQ(startup->fields, (StartupFields{{u"startup_ms"_s, qint64(1234)},
                                                  {u"startup_result"_s, u"failed"_s},
                                                  {u"failed_stage"_s, c.stage}}));
        // The last two lines are the error's message and its stack; the stack reads "null" when
        // the CoreError was built without one.
        ASSERT_GE(steps.lines.size(), 2u);
        EXPECT_EQ(steps.lines.at(steps.lines.size() - 2), c.messageLine);
        EXPECT_EQ(steps.lines.back(), c.stackLine);
        // No device context is ever set, because the core never came up.
        EXPECT_TRUE(h.telemetry->deviceContexts.empty());
    }
}

TEST(BootstrapTest, TelemetryThatCannotStartDoesNotStopStartUp) {
    Harness h;
    h.telemetry->failInit = true;
    FakeSteps steps(h.clock);
    EXPECT_EQ(h.run(steps), BootstrapEnd::success);
    // The background services run to their end, too.
    ASSERT_TRUE(shell_test::runUntil([&] { return h.snapshotReported(); }));
    EXPECT_TRUE(has(steps.lines, u"ERROR RUM 初始化失败: no endpoint"_s));
    // The stack line ends empty because the telemetry failure carries no stack.
    EXPECT_TRUE(has(steps.lines, u"ERROR RUM 初始化堆栈: "_s));
    EXPECT_FALSE(has(steps.lines, u"INFO RumMonitor ready"_s));
    // The error hooks are installed even though telemetry failed to start, and the view is still
    // mounted.
    EXPECT_TRUE(steps.hooksInstalled);
    EXPECT_TRUE(has(steps.events, u"mount"_s));
}

// A home folder in which the data folder cannot be made: a plain file stands where its parent
// should be (which stops the superuser, too) and the home itself is read-only.
class ReadOnlyHome {
public:
    // Places a plain file named .local where the data folder's ancestor would go, so it cannot be
    // created, and makes the home read-only. HOME points at this folder and XDG_DATA_HOME is
    // unset, so the data location resolves under home/.local/share.
    ReadOnlyHome()
        : home_(dir_.path() + u"/home"_s),
          oldHome_(qgetenv("HOME")),
          oldDataHome_(qgetenv("XDG_DATA_HOME")),
          hadDataHome_(qEnvironmentVariableIsSet("XDG_DATA_HOME")) {
        QDir().mkpath(home_);
        QFile blocker(home_ + u"/.local"_s);
        blocker.open(QIODevice::WriteOnly);
        blocker.close();
        QFile::setPermissions(home_, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("HOME", home_.toUtf8());
        qunsetenv("XDG_DATA_HOME");
    }
    // Restores the environment, then gives the home write permission back so QTemporaryDir can
    // delete it: dir_, declared first, is destroyed after this body runs. An XDG_DATA_HOME that
    // was unset before stays unset.
    ~ReadOnlyHome() {
        qputenv("HOME", oldHome_);
        if (hadDataHome_) {
            qputenv("XDG_DATA_HOME", oldDataHome_);
        }
        QFile::setPermissions(home_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString& path() const { return home_; }

private:
    QTemporaryDir dir_;
    QString home_;
    QByteArray oldHome_;
    QByteArray oldDataHome_;
    bool hadDataHome_;
};

TEST(BootstrapTest, UnwritableDocumentsDirectoryIsShownInsteadOfTheApplication) {
    // The real documents directory and its check; the problem view records itself.
    class RealDocumentsSteps : public FakeSteps {
    public:
        using FakeSteps::FakeSteps;
        std::vector<QString> shown;
        // Bypasses step(), so "documents" is never recorded; when no documents directory exists,
        // an empty string is checked instead.
        StepResult<QString> documentsDirectory() override {
            return ::documentsDirectory().value_or(QString());
        }
        std::optional<QString> checkDocumentsDirectory(const QString& directory) override {
            return dataFolderProblem(directory);
        }
        StepResult<> showUnwritableDocuments(const QString& directory) override {
            shown.push_back(directory);
            return step(u"problem"_s);
        }
    };
    const ReadOnlyHome home;
    Harness h;
    RealDocumentsSteps steps(h.clock);

    EXPECT_EQ(h.run(steps), BootstrapEnd::documentsUnwritable);

    const QString documents = documentsDirectory().value_or(QString());
    // Proves that the directory resolved under ReadOnlyHome and not under the real home.
    ASSERT_TRUE(documents.startsWith(home.path() + u"/.local/share/"_s)) << documents.toStdString();
    EXPECT_EQ(steps.shown, std::vector<QString>{documents});
    // In the person's language; nothing that needs the folder runs.
    EXPECT_EQ(steps.events, (std::vector<QString>{u"ui"_s, u"beforeAppRun"_s, u"hooks"_s,
                                                  u"locale"_s, u"problem"_s}));
    const QString logged = u"ERROR documentsDirectory cannot be written: "_s + documents;
    EXPECT_TRUE(std::any_of(steps.lines.begin(), steps.lines.end(), [&](const QString& line) {
        return line.startsWith(logged);
    })) << logged.toStdString();
    const Report* failure = h.telemetry->find(u"app_startup"_s);
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(failure->isError);
    EXPECT_EQ(failure->fields, (StartupFields{{u"startup_ms"_s, qint64(1234)},
                                              {u"startup_result"_s, u"failed"_s},
                                              {u"failed_stage"_s, u"documents"_s}}));
    // The unwritable folder is reported only as an app_startup failure, never through reportError.
    EXPECT_TRUE(h.telemetry->errors.empty());
}

// One failing step: where the sequence ends, the line it leaves, whether telemetry hears of it
// (only from the error hooks on), whether the view was mounted and a step that must not have run.
struct FailingStep {
    const char* step;
    BootstrapEnd end;
    const char* line;
    bool reachesTelemetry;
    bool mounted;
    // A step name that must be missing from events; a failing step is missing too, since step()
    // skips recording on failure.
    const char* notRun;
};

class FailingStepTest : public ::testing::TestWithParam<FailingStep> {};

TEST_P(FailingStepTest, EndsTheSequenceOrIsLoggedAndPassed) {
    const FailingStep& c = GetParam();
    Harness h;
    FakeSteps steps(h.clock);
    steps.failures = {{QString::fromLatin1(c.step), u"boom"_s}};
    EXPECT_EQ(h.run(steps), c.end);
    // Guarded background failures are logged after the sequence returns, so the test waits for the
    // expected line rather than checking it at once.
    ASSERT_TRUE(shell_test::runUntil([&] { return has(steps.lines, QString::fromUtf8(c.line)); }))
        << c.line;
    EXPECT_EQ(h.telemetry->errors, c.reachesTelemetry ? std::vector<QString>{u"StepError: boom"_s}
                                                      : std::vector<QString>{});
    EXPECT_EQ(has(steps.events, u"mount"_s), c.mounted);
    EXPECT_FALSE(has(steps.events, QString::fromLatin1(c.notRun))) << c.notRun;
    if (c.end == BootstrapEnd::success) {
        // The background services go on to their snapshot.
        ASSERT_TRUE(shell_test::runUntil([&] { return h.snapshotReported(); }));
    }
    // Start-up counts as done once the view is mounted.
    EXPECT_EQ(h.telemetry->find(u"app_startup"_s) != nullptr, c.mounted);
    if (c.end == BootstrapEnd::stepFailed) {
        EXPECT_EQ(steps.lines.back(), u"ERROR runOrvelBootstrap stopped: boom"_s);
    }
}

constexpr auto kStopped = "ERROR runOrvelBootstrap stopped: boom";
constexpr auto kFailed = BootstrapEnd::stepFailed;

// ui and beforeAppRun fail before the error hooks are installed, so telemetry never hears of them.
// From afterAppRun on the view is already mounted. "nothing" names no step, which makes deviceId's
// notRun check hold on its own.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStepTest,
    ::testing::Values(FailingStep{"ui", kFailed, kStopped, false, false, "beforeAppRun"},
                      FailingStep{"beforeAppRun", kFailed, kStopped, false, false, "hooks"},
                      FailingStep{"documents", kFailed, kStopped, true, false, "bridge"},
                      FailingStep{"previewCache", kFailed, kStopped, true, false, "stateStore"},
                      FailingStep{"stateStore", kFailed, kStopped, true, false, "locale"},
                      FailingStep{"locale", kFailed, kStopped, true, false, "bridge"},
                      FailingStep{"ads", kFailed, kStopped, true, false, "mount"},
                      FailingStep{"mount", kFailed, kStopped, true, false, "afterAppRun"},
                      FailingStep{"afterAppRun", kFailed, kStopped, true, true, "kernelLog"},
                      FailingStep{"kernelLog", kFailed, kStopped, true, true, "discovery"},
                      // Guarded: logged, and the sequence goes on.
                      FailingStep{"discovery", BootstrapEnd::success,
                                  "ERROR 网络发现启动异常: boom", false, true, "discovery"},
                      FailingStep{"packageInfo", BootstrapEnd::success,
                                  "ERROR 应用信息打印异常: boom", false, true, "packageInfo"},
                      FailingStep{"deviceId", BootstrapEnd::success,
                                  "ERROR 获取本地设备 ID 失败（仅影响 RUM 设备维度）: boom", false,
                                  true, "nothing"}),
    [](const auto& info) { return std::string(info.param.step); });

// Every background step and question fails. The snapshot falls back to zero devices, zero online
// and net "other", and the device context is set to no id.
TEST(BootstrapTest, BackgroundFailuresAreLoggedAndTheSnapshotFallsBack) {
    Harness h;
    FakeSteps steps(h.clock);
    steps.failures = {{u"discovery"_s, u"mdns down"_s},
                      {u"packageInfo"_s, u"no package"_s},
                      {u"deviceCounts"_s, u"core busy"_s},
                      {u"connectionKinds"_s, u"no connectivity"_s},
                      {u"deviceId"_s, u"no id"_s}};
    EXPECT_EQ(h.run(steps), BootstrapEnd::success);
    ASSERT_TRUE(shell_test::runUntil([&] { return h.snapshotReported(); }));

    EXPECT_TRUE(has(steps.lines, u"ERROR 网络发现启动异常: mdns down"_s));
    EXPECT_TRUE(has(steps.lines, u"ERROR 应用信息打印异常: no package"_s));
    EXPECT_TRUE(has(steps.lines, u"ERROR 发现快照获取设备列表失败: core busy"_s));
    EXPECT_TRUE(has(steps.lines, u"ERROR 发现快照获取网络类型失败: no connectivity"_s));
    EXPECT_TRUE(has(steps.lines, u"ERROR 获取本地设备 ID 失败（仅影响 RUM 设备维度）: no id"_s));
    EXPECT_EQ(h.telemetry->find(u"discovery_snapshot"_s)->fields,
              (StartupFields{{u"devices"_s, 0}, {u"online"_s, 0}, {u"net"_s, u"other"_s}}));
    EXPECT_EQ(h.telemetry->deviceContexts, (std::vector<std::optional<QString>>{std::nullopt}));
}

// With a 60000 ms delay the snapshot is still missing at 59999 ms and appears once the clock
// reaches the full delay.
TEST(BootstrapTest, SnapshotWaitsForItsDelay) {
    Harness h;
    h.snapshotDelay = std::chrono::milliseconds(60000);
    FakeSteps steps(h.clock);
    EXPECT_EQ(h.run(steps), BootstrapEnd::success);
    shell_test::drain();
    h.clock.advance(std::chrono::milliseconds(59999));
    shell_test::drain();
    EXPECT_EQ(h.telemetry->find(u"discovery_snapshot"_s), nullptr);

    h.clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(shell_test::runUntil([&] { return h.telemetry->find(u"discovery_snapshot"_s); }));
}

// A permit whose mayCollect answer is fixed; activations counts calls to activate.
class StoredPermit : public PersonalDataPermit {
public:
    explicit StoredPermit(bool mayCollect) : mayCollect_(mayCollect) {}
    bool mayCollect() const override { return mayCollect_; }
    StepTask activate() override {
        ++activations;
        co_return StepResult<>();
    }
    int activations = 0;

private:
    bool mayCollect_;
};

TEST(BootstrapTest, ConsentGatedStartDefersTelemetryNetworkAndDiscovery) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        Harness h;
        FakeSteps steps(h.clock);
        auto permit = std::make_shared<StoredPermit>(allowed);
        steps.permit = permit;
        EXPECT_EQ(h.run(steps, true), BootstrapEnd::success);
        // The wait is short when collection is refused, because no snapshot is expected;
        // runUntil's result is not asserted and the checks below decide.
        shell_test::runUntil([&] { return h.snapshotReported(); },
                             std::chrono::milliseconds(allowed ? 2000 : 50));

        // Whether or not consent is given, the gated start itself never initialises telemetry,
        // sets a device context or starts discovery, and it always asks for the network to be
        // deferred.
        EXPECT_FALSE(has(steps.lines, u"INFO RumMonitor.init..."_s));
        EXPECT_TRUE(steps.deferredNetwork);
        EXPECT_TRUE(h.telemetry->deviceContexts.empty());
        EXPECT_FALSE(has(steps.events, u"discovery"_s));
        EXPECT_EQ(permit->activations, allowed ? 1 : 0);
        EXPECT_EQ(h.telemetry->find(u"discovery_snapshot"_s) != nullptr, allowed);
    }
}

// The first screen does not wait for the core: the ad controller and the view are made while it
// starts; what needs the core runs once it is up. The consent-gated start waits for the core.
TEST(BootstrapTest, TheViewIsMadeWhileTheCoreStarts) {
    for (const bool gated : {false, true}) {
        SCOPED_TRACE(gated);
        Harness h;
        FakeSteps steps(h.clock);
        steps.slowCore = true;
        steps.permit = std::make_shared<StoredPermit>(false);
        EXPECT_EQ(h.run(steps, gated), BootstrapEnd::success);
        // The gated start with a refused permit never reports a snapshot, so only the ungated
        // start waits for one.
        if (!gated) {
            ASSERT_TRUE(shell_test::runUntil([&] { return h.snapshotReported(); }));
        }
        // Takes up to five events from "bridge" onward. Ungated, the ads and mount steps come
        // before "core up"; gated, "core up" comes first.
        const auto from = std::find(steps.events.begin(), steps.events.end(), u"bridge"_s);
        const std::vector<QString> after(from, std::min(from + 5, steps.events.end()));
        EXPECT_EQ(after, gated ? (std::vector<QString>{u"bridge"_s, u"core up"_s, u"ads"_s,
                                                       u"mount"_s, u"afterAppRun"_s})
                               : (std::vector<QString>{u"bridge"_s, u"ads"_s, u"mount"_s,
                                                       u"core up"_s, u"afterAppRun"_s}));
    }
}

}  // namespace
