/*
 * Runs the application's numbered start-up sequence over a StartupSteps object whose methods
 * perform each step; the defaults defined here succeed without doing anything. runOrvelBootstrap
 * fills in a no-op telemetry and the system clock, bundles the steps and settings into a shared
 * Run, then calls the steps in a fixed order and ends at the first failed one through stopped(),
 * returning a BootstrapEnd. With gatePersonalData, telemetry init is skipped, a consent permit is
 * loaded and the view waits for the core; otherwise the ad controller and view are made while the
 * core starts. Device context, discovery snapshot, discovery and package info then run without
 * being awaited.
 */
#include "bootstrap/orvel_bootstrap.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cstdlib>
#include <memory>

#include "bootstrap/bootstrap_log.h"
#include "bootstrap/startup_telemetry.h"
#include "common/time/time_limit.h"
#include "core2app/ffi.pb.h"

// Only the discovery and package-info failures in startBackgroundServices write to this category,
// next to their error lines in the steps' log.
Q_LOGGING_CATEGORY(lcBootstrap, "plimo.bootstrap")

namespace {

// One run: the steps and how it measures, shared with the background services it leaves running.
struct Run {
    // Held by reference: the StartupSteps object must outlive every background task a run leaves
    // behind, not just runOrvelBootstrap itself.
    StartupSteps& steps;
    // A copy whose telemetry and clock runOrvelBootstrap has already filled in, which is why
    // telemetry() and clock() below dereference without checking.
    BootstrapSettings settings;

    StartupTelemetry& telemetry() const { return *settings.telemetry; }
    Clock& clock() const { return *settings.clock; }
};
using Steps = std::shared_ptr<Run>;

// Core errors may lack a message or stack; the log then reads the literal text null, e.g. a
// missing stackTrace gives "...: null".
QString orNull(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("null"));
}

// Every line of the run goes through the steps' own log, so a StartupSteps chooses where lines go;
// the default writes to BootstrapLog.
void log(const Steps& steps, const QString& message, bool isError = false) {
    steps->steps.log(isError, message);
}

void logError(const Steps& steps, const QString& message) {
    log(steps, message, true);
}

// Binds the local device id to telemetry; a failed lookup is only logged and the binding still
// happens with no id, so telemetry always gets a context unless the run is stopping.
QCoro::Task<void> bindTelemetryDeviceContext(Steps steps) {
    std::optional<QString> deviceId;
    const StepResult<std::optional<QString>> found = co_await steps->steps.localDeviceId();
    // Checked after the await because the application may have gone while the core answered; then
    // nothing is bound.
    if (steps->steps.stopping()) {
        co_return;
    }
    if (found) {
        deviceId = *found;
    } else {
        logError(steps, QStringLiteral("获取本地设备 ID 失败（仅影响 RUM 设备维度）: ") +
                            found.error().message);
    }
    const StepResult<> bound = co_await steps->telemetry().setDeviceContext(deviceId);
    if (!bound) {
        logError(steps, QStringLiteral("RUM 设备上下文绑定失败: ") + bound.error().message);
    }
}

// Waits snapshotDelay on the run's clock, so a test clock controls it, then gathers counts and
// network type; each failure only logs and falls back, so one discovery_snapshot event is always
// sent.
QCoro::Task<void> reportDiscoverySnapshot(Steps steps) {
    co_await delayFor(steps->clock(), steps->settings.snapshotDelay);
    DeviceCounts counts;
    const StepResult<DeviceCounts> counted = co_await steps->steps.deviceCounts();
    // On failure counts stay default, e.g. devices 0 and online 0, while net can still come from a
    // working connectionKinds.
    if (counted) {
        counts = *counted;
    } else {
        logError(steps, QStringLiteral("发现快照获取设备列表失败: ") + counted.error().message);
    }
    QString net = QStringLiteral("other");
    const StepResult<QList<NetworkConnectivityKind>> kinds =
        co_await steps->steps.connectionKinds();
    if (kinds) {
        net = snapshotNetworkType(*kinds);
    } else {
        logError(steps, QStringLiteral("发现快照获取网络类型失败: ") + kinds.error().message);
    }
    // The network type is set on telemetry itself as well as put in the event below.
    steps->telemetry().updateNetworkType(net);
    steps->telemetry().reportLog(QStringLiteral("discovery_snapshot"),
                                 {{QStringLiteral("devices"), counts.devices},
                                  {QStringLiteral("online"), counts.online},
                                  {QStringLiteral("net"), net}});
}

// Discovery first, then the snapshot, then package info; every failure is only logged, and none
// changes the run's BootstrapEnd, which was already returned.
QCoro::Task<void> startBackgroundServices(Steps steps, bool mayCollect, bool startDiscovery) {
    if (startDiscovery) {
        log(steps, QStringLiteral("NetworkDiscoveryService.instance.start..."));
        const StepResult<> started = co_await steps->steps.startDiscovery();
        // A stopping run skips the snapshot and package info too, since both come after this
        // check.
        if (steps->steps.stopping()) {
            co_return;
        }
        if (started) {
            log(steps, QStringLiteral("NetworkDiscoveryService started"));
        } else {
            logError(steps, QStringLiteral("网络发现启动异常: ") + started.error().message);
            qCDebug(lcBootstrap) << "discovery start failed:" << started.error().kind
                                 << started.error().message;
        }
    }
    if (mayCollect) {
        // Not awaited, so its snapshotDelay does not hold up the package info step below.
        reportDiscoverySnapshot(steps);
    }
    log(steps, QStringLiteral("PackageInfoHelper.printInfo..."));
    const StepResult<> printed = co_await steps->steps.printPackageInfo();
    if (printed) {
        log(steps, QStringLiteral("PackageInfoHelper printed"));
    } else {
        logError(steps, QStringLiteral("应用信息打印异常: ") + printed.error().message);
        qCDebug(lcBootstrap) << "package information failed:" << printed.error().kind
                             << printed.error().message;
    }
}

// Sent as an error log with the stage name; the sequence uses documents, ffi and core, and step 17
// sends the matching success event.
void reportStartupFailure(const Steps& steps, qint64 elapsedMs, const QString& stage) {
    steps->telemetry().reportErrorLog(QStringLiteral("app_startup"),
                                      {{QStringLiteral("startup_ms"), elapsedMs},
                                       {QStringLiteral("startup_result"), QStringLiteral("failed")},
                                       {QStringLiteral("failed_stage"), stage}});
}

// A step failed: the sequence ends there; from the error hooks on, telemetry hears of it as an
// unhandled error.
BootstrapEnd stopped(const Steps& steps, const StartupFailure& failure, bool hooksInstalled) {
    // Every failure ends with stepFailed whatever its kind; the kind only reaches telemetry, and
    // only once the hooks exist.
    logError(steps, QStringLiteral("runOrvelBootstrap stopped: ") + failure.message);
    if (hooksInstalled) {
        steps->telemetry().reportError(failure.kind, failure.message, QString());
    }
    return BootstrapEnd::stepFailed;
}

// The ad controller; why it could not be made.
std::optional<StartupFailure> makeAdController(const Steps& steps) {
    // The failure is returned rather than acted on, so the caller decides when it ends the run;
    // the ungated start first waits for the core's outcome.
    log(steps, QStringLiteral("广告控制器初始化..."));
    const StepResult<> ads = steps->steps.createAdController();
    if (!ads) {
        return ads.error();
    }
    log(steps, QStringLiteral("广告控制器 ready"));
    return std::nullopt;
}

// The root view in the window; why it could not be made.
std::optional<StartupFailure> mountView(const Steps& steps,
                                        const std::shared_ptr<PersonalDataPermit>& permit) {
    // The permit is null in the ungated start, and may also be null in the gated one when the step
    // loaded none.
    log(steps, QStringLiteral("mounting root view OrvelApp..."));
    const StepResult<> mounted = steps->steps.mountRootView(permit);
    if (!mounted) {
        return mounted.error();
    }
    log(steps, QStringLiteral("root view OrvelApp mounted"));
    return std::nullopt;
}

// Nothing can be kept without the documents directory: the window says so, in the person's
// language, instead of staying empty.
QCoro::Task<BootstrapEnd> stopOnUnwritableDocuments(Steps steps, QString documents, QString problem,
                                                    qint64 elapsedMs) {
    // Elapsed time is the value measured when the problem was found, passed in by the caller.
    reportStartupFailure(steps, elapsedMs, QStringLiteral("documents"));
    logError(steps, QStringLiteral("documentsDirectory cannot be written: ") + documents +
                        QStringLiteral(": ") + problem);
    // The language is applied here too so the message is in the person's language; a failure is
    // only logged and the current language is used.
    const StepResult<QString> language = co_await steps->steps.useDeviceLocale();
    if (!language) {
        logError(steps, QStringLiteral("locale failed: ") + language.error().message);
    }
    // Always reached after step 5, so a failed display is reported to telemetry and the run ends
    // with stepFailed instead of documentsUnwritable.
    const StepResult<> shown = steps->steps.showUnwritableDocuments(documents);
    if (!shown) {
        co_return stopped(steps, shown.error(), true);
    }
    co_return BootstrapEnd::documentsUnwritable;
}

}  // namespace

// Default steps: each succeeds with an empty or neutral value and touches nothing, so only the
// steps a StartupSteps replaces do real work.
StepResult<> StartupSteps::initUiBinding() {
    return {};
}

StepTask StartupSteps::beforeAppRun() {
    co_return StepResult<>();
}

StepTask StartupSteps::afterAppRun() {
    co_return StepResult<>();
}

void StartupSteps::installErrorHooks(std::shared_ptr<StartupTelemetry>) {}

// The default directory is an empty string, and the default check below reports no problem for any
// path.
StepResult<QString> StartupSteps::documentsDirectory() {
    return QString();
}

std::optional<QString> StartupSteps::checkDocumentsDirectory(const QString&) {
    return std::nullopt;
}

StepResult<> StartupSteps::showUnwritableDocuments(const QString&) {
    return {};
}

StepResult<> StartupSteps::showStartupProblem(StartupProblem) {
    return {};
}

// Maps the core's refusal reason to the screen shown; with no refusal the switch sees 0, and any
// reason not listed gives coreStart, e.g. a port refusal gives corePort.
StartupProblem startupProblemOf(const CoreError& coreError) {
    switch (coreError.refusal ? coreError.refusal->reason : 0) {
        case core2app::REFUSAL_REASON_STORE_UNAVAILABLE:
            return StartupProblem::coreStore;
        case core2app::REFUSAL_REASON_PORT_UNAVAILABLE:
            return StartupProblem::corePort;
        case core2app::REFUSAL_REASON_IDENTITY_UNAVAILABLE:
            return StartupProblem::coreIdentity;
        default:
            return StartupProblem::coreStart;
    }
}

StepResult<> StartupSteps::initSendPreviewCache(const QString&) {
    return {};
}

StepResult<> StartupSteps::openStateStore(const QString&) {
    return {};
}

// A fixed tag; the sequence only logs it, it selects nothing.
QCoro::Task<StepResult<QString>> StartupSteps::useDeviceLocale() {
    co_return QStringLiteral("en");
}

// A null permit in the gated run means step 16 skips activation, and step 21 then starts discovery
// with collection allowed.
QCoro::Task<StepResult<std::shared_ptr<PersonalDataPermit>>>
StartupSteps::loadPersonalDataPermit() {
    co_return std::shared_ptr<PersonalDataPermit>();
}

// A default-constructed CoreStart; how the sequence branches on it depends on what CoreStart
// counts as success.
QCoro::Task<CoreStart> StartupSteps::startBridge(bool) {
    co_return CoreStart();
}

StepResult<> StartupSteps::createAdController() {
    return {};
}

StepResult<> StartupSteps::mountRootView(std::shared_ptr<PersonalDataPermit>) {
    return {};
}

StepResult<> StartupSteps::listenToCoreLog() {
    return {};
}

StepTask StartupSteps::startDiscovery() {
    co_return StepResult<>();
}

StepTask StartupSteps::printPackageInfo() {
    co_return StepResult<>();
}

QCoro::Task<StepResult<std::optional<QString>>> StartupSteps::localDeviceId() {
    co_return std::optional<QString>();
}

QCoro::Task<StepResult<DeviceCounts>> StartupSteps::deviceCounts() {
    co_return DeviceCounts{};
}

QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> StartupSteps::connectionKinds() {
    co_return QList<NetworkConnectivityKind>{};
}

// Never stopping, so the background tasks and the device-context binding always run to their end.
bool StartupSteps::stopping() const {
    return false;
}

void StartupSteps::log(bool isError, const QString& message) {
    BootstrapLog::write(isError, message);
}

// Fills in missing telemetry and clock, then runs steps 1 to 22; each failing step returns from
// here, while steps 4, 18 and 21 only log their failures.
QCoro::Task<BootstrapEnd> runOrvelBootstrap(StartupSteps& stepsToRun, BootstrapSettings settings,
                                            bool gatePersonalData) {
    if (!settings.telemetry) {
        settings.telemetry = std::make_shared<NoOpStartupTelemetry>();
    }
    if (settings.clock == nullptr) {
        settings.clock = &Clock::system();
    }
    // Shared so the unawaited tasks started in steps 18 and 21 keep the settings alive after this
    // coroutine has returned.
    const Steps steps = std::make_shared<Run>(Run{stepsToRun, std::move(settings)});
    const qint64 startedMs = steps->clock().monotonicMs();
    // Measured on the monotonic clock from this point, e.g. started at 1000 ms and read at 1450 ms
    // gives 450 for startup_ms.
    const auto elapsedMs = [&steps, startedMs] { return steps->clock().monotonicMs() - startedMs; };
    // A failed step ends the sequence; its result says why. From step 5 on telemetry hears of it.
    bool hooksInstalled = false;
    // Reads hooksInstalled by reference, so the same lambda sends failures to telemetry only once
    // step 5 has set it.
    const auto stop = [&steps, &hooksInstalled](const StartupFailure& failure) {
        return stopped(steps, failure, hooksInstalled);
    };

    // 1. Stopwatch (started above) and the first line.
    log(steps, QStringLiteral("runOrvelBootstrap START"));

    // 2. The UI binding.
    log(steps, QStringLiteral("UI binding init..."));
    const StepResult<> bound = steps->steps.initUiBinding();
    if (!bound) {
        co_return stop(bound.error());
    }
    log(steps, QStringLiteral("UI binding ready"));

    // 3. Window control; styling and showing go on in the background.
    log(steps, QStringLiteral("beforeAppRun..."));
    const StepResult<> windowReady = co_await steps->steps.beforeAppRun();
    if (!windowReady) {
        co_return stop(windowReady.error());
    }
    log(steps, QStringLiteral("beforeAppRun done"));

    // 4. Telemetry (guarded).
    if (!gatePersonalData) {
        log(steps, QStringLiteral("RumMonitor.init..."));
        // A telemetry failure is logged and the start goes on without it; only the gated start
        // skips this step entirely.
        const StepResult<> telemetryReady = co_await steps->telemetry().init();
        if (telemetryReady) {
            log(steps, QStringLiteral("RumMonitor ready"));
        } else {
            logError(steps, QStringLiteral("RUM 初始化失败: ") + telemetryReady.error().message);
            logError(steps, QStringLiteral("RUM 初始化堆栈: "));
        }
    }

    // 5. Unhandled errors go to telemetry from here on.
    steps->steps.installErrorHooks(steps->settings.telemetry);
    // Set after the hooks call, so a failure in any earlier step is only logged.
    hooksInstalled = true;

    // 6. Documents directory.
    log(steps, QStringLiteral("resolving documentsDirectory..."));
    // A missing directory is a step failure; a directory that exists but cannot be written to
    // takes the documentsUnwritable path below.
    const StepResult<QString> documentsFound = steps->steps.documentsDirectory();
    if (!documentsFound) {
        co_return stop(documentsFound.error());
    }
    const QString documents = *documentsFound;
    log(steps, QStringLiteral("documentsDirectory=") + documents);
    const std::optional<QString> documentsProblem = steps->steps.checkDocumentsDirectory(documents);
    if (documentsProblem) {
        // That path shows its own screen and returns documentsUnwritable; the later steps, the
        // core included, never run.
        co_return co_await stopOnUnwritableDocuments(steps, documents, *documentsProblem,
                                                     elapsedMs());
    }

    // 7. Outgoing-preview cache root.
    const StepResult<> previewCache = steps->steps.initSendPreviewCache(documents);
    if (!previewCache) {
        co_return stop(previewCache.error());
    }
    log(steps, QStringLiteral("SendPreviewCacheHelper initialized"));

    // 8. The persisted state store.
    log(steps, QStringLiteral("opening state store..."));
    // The store is opened before the language and the bridge; the desktop steps read the installed
    // store later when they build the ad controller and the theme preference.
    const StepResult<> stateStore = steps->steps.openStateStore(documents);
    if (!stateStore) {
        co_return stop(stateStore.error());
    }
    log(steps, QStringLiteral("state store ready"));

    // 9. The UI language.
    const StepResult<QString> languageTag = co_await steps->steps.useDeviceLocale();
    // Here a language failure ends the run, unlike on the unwritable-documents path where it is
    // only logged.
    if (!languageTag) {
        co_return stop(languageTag.error());
    }
    log(steps, QStringLiteral("locale initialized: ") + *languageTag);

    // 10. The consent model (consent-gated start only).
    std::shared_ptr<PersonalDataPermit> permit;
    if (gatePersonalData) {
        // Loaded before the bridge starts, so the gated start holds the permit before the core and
        // the view.
        StepResult<std::shared_ptr<PersonalDataPermit>> loaded =
            co_await steps->steps.loadPersonalDataPermit();
        if (!loaded) {
            co_return stop(loaded.error());
        }
        permit = std::move(*loaded);
    }

    // 11. Bridge and core. The core starts on its own threads; the ad controller and the root
    // view are made meanwhile, so the first screen does not wait for it: until the core is up
    // its requests wait, as they would for a slow core. The consent-gated start needs the core
    // before its permit, so there the view waits for the core.
    log(steps, QStringLiteral("FFICallManager.instance.init..."));
    // Started before the view steps so the core comes up meanwhile; gatePersonalData is passed as
    // the bool, the flag the desktop steps call defer.
    QCoro::Task<CoreStart> starting = steps->steps.startBridge(gatePersonalData);
    std::optional<StartupFailure> viewFailure;
    if (!gatePersonalData) {
        // Kept rather than returned at once, so a bridge or core failure found afterwards decides
        // the screen and the result.
        viewFailure = makeAdController(steps);
        if (!viewFailure) {
            viewFailure = mountView(steps, permit);
        }
    }
    const CoreStart started = co_await std::move(starting);
    // A stop during the core start returns without a log line, telemetry or screen.
    if (!started && started.error().stage == CoreStartFailure::Stage::stopped) {
        // The application went while the core started: nothing is left to start or to show.
        co_return BootstrapEnd::stopped;
    }
    // Yields the error only when the failure happened at that stage, so at most one of the two
    // values below is set; e.g. a core-stage failure gives a null bridgeError.
    const auto failedAt = [&started](CoreStartFailure::Stage stage) -> std::optional<CoreError> {
        if (started || started.error().stage != stage) {
            return std::nullopt;
        }
        return started.error().error;
    };
    const std::optional<CoreError> bridgeError = failedAt(CoreStartFailure::Stage::bridge);
    const std::optional<CoreError> coreError = failedAt(CoreStartFailure::Stage::core);
    log(steps, QStringLiteral("FFICallManager.instance.init returned: ffiInitError=") +
                   coreErrorText(bridgeError) + QStringLiteral(", coreInitError=") +
                   coreErrorText(coreError));

    // 12./13. Without bridge or core the window tells what failed, in place of the view; the log
    // has the cause.
    if (bridgeError) {
        reportStartupFailure(steps, elapsedMs(), QStringLiteral("ffi"));
        logError(steps, QStringLiteral("FFI 初始化失败: ") + orNull(bridgeError->message));
        logError(steps, QStringLiteral("FFI 初始化堆栈: ") + orNull(bridgeError->stackTrace));
        const StepResult<> shown = steps->steps.showStartupProblem(StartupProblem::coreLibrary);
        // The problem screen replaces the view; if it cannot be shown, the run ends through stop
        // with stepFailed instead of ffiFailed.
        co_return shown ? BootstrapEnd::ffiFailed : stop(shown.error());
    }
    if (coreError) {
        reportStartupFailure(steps, elapsedMs(), QStringLiteral("core"));
        logError(steps, QStringLiteral("内核初始化失败: ") + orNull(coreError->message));
        logError(steps, QStringLiteral("内核初始化堆栈: ") + orNull(coreError->stackTrace));
        // The screen is chosen from the refusal reason through startupProblemOf, e.g. a store
        // refusal shows coreStore.
        const StepResult<> shown = steps->steps.showStartupProblem(startupProblemOf(*coreError));
        co_return shown ? BootstrapEnd::coreFailed : stop(shown.error());
    }

    // Reached only with a working core, so e.g. a failed ad controller plus a failed core ends as
    // coreFailed, not stepFailed.
    if (viewFailure) {
        co_return stop(*viewFailure);
    }

    // 14.-16. The consent-gated start: the ad controller, the collection a stored consent already
    // allows, then the root view.
    if (gatePersonalData) {
        viewFailure = makeAdController(steps);
        if (viewFailure) {
            co_return stop(*viewFailure);
        }
        // Collection starts only when the stored consent already allows it, and before the view is
        // mounted; an activation failure ends the run.
        if (permit && permit->mayCollect()) {
            log(steps, QStringLiteral("personal data already allowed, starting collection..."));
            const StepResult<> collecting = co_await permit->activate();
            if (!collecting) {
                co_return stop(collecting.error());
            }
        }
        viewFailure = mountView(steps, permit);
        if (viewFailure) {
            co_return stop(*viewFailure);
        }
    }

    // 17. Start-up time up to the mounted view.
    steps->telemetry().reportLog(QStringLiteral("app_startup"),
                                 {{QStringLiteral("startup_ms"), elapsedMs()},
                                  {QStringLiteral("startup_result"), QStringLiteral("success")}});

    // 18. Telemetry device context and lifecycle, not waited for.
    if (!gatePersonalData) {
        // Not awaited; the sequence goes on while the device id is fetched, and only in the
        // ungated start.
        bindTelemetryDeviceContext(steps);
        steps->telemetry().startLifecycleTracking();
    }

    // 19. After the view.
    log(steps, QStringLiteral("afterAppRun..."));
    // Runs after the success event, so its time is not part of startup_ms, yet its failure still
    // ends the run with stepFailed.
    const StepResult<> titled = co_await steps->steps.afterAppRun();
    if (!titled) {
        co_return stop(titled.error());
    }
    log(steps, QStringLiteral("afterAppRun done"));

    // 20. Core log forwarding.
    log(steps, QStringLiteral("kernelLogListener.init..."));
    // A failure here ends the run even though the view is already mounted and startup success was
    // already reported.
    const StepResult<> listening = steps->steps.listenToCoreLog();
    if (!listening) {
        co_return stop(listening.error());
    }
    log(steps, QStringLiteral("kernelLogListener ready"));

    // 21. Background services, not waited for.
    log(steps, QStringLiteral("starting background services..."));
    // Ungated start has no permit, so collection and discovery both run; a gated start with a
    // permit skips discovery and collects only when it allows, e.g. a refusing permit runs package
    // info alone.
    startBackgroundServices(steps, permit ? permit->mayCollect() : true, permit == nullptr);

    // 22.
    log(steps, QStringLiteral("runOrvelBootstrap END"));
    // Returned without waiting for the background services started above.
    co_return BootstrapEnd::success;
}
