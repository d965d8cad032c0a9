#include "bootstrap/orvel_bootstrap.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

#include "bootstrap/bootstrap_log.h"
#include "bootstrap/startup_telemetry.h"
#include "common/error/type_name.h"
#include "common/time/time_limit.h"
#include "core2app/ffi.pb.h"

Q_LOGGING_CATEGORY(lcBootstrap, "plimo.bootstrap")

namespace {

// One run: the steps and how it measures, shared with the background services it leaves running.
struct Run {
    StartupSteps& steps;
    BootstrapSettings settings;

    StartupTelemetry& telemetry() const { return *settings.telemetry; }
    Clock& clock() const { return *settings.clock; }
};
using Steps = std::shared_ptr<Run>;

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

QString orNull(const std::optional<QString>& text) {
    return text.value_or(QStringLiteral("null"));
}

void log(const Steps& steps, const QString& message, bool isError = false) {
    steps->steps.log(isError, message);
}

void logError(const Steps& steps, const QString& message) {
    log(steps, message, true);
}

QCoro::Task<void> bindTelemetryDeviceContext(Steps steps) {
    std::optional<QString> deviceId;
    try {
        deviceId = co_await steps->steps.localDeviceId();
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("获取本地设备 ID 失败（仅影响 RUM 设备维度）: ") +
                            errorText(error));
        deviceId.reset();
    }
    try {
        co_await steps->telemetry().setDeviceContext(deviceId);
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("RUM 设备上下文绑定失败: ") + errorText(error));
    }
}

QCoro::Task<void> reportDiscoverySnapshot(Steps steps) {
    try {
        co_await delayFor(steps->clock(), steps->settings.snapshotDelay);
        DeviceCounts counts;
        try {
            counts = co_await steps->steps.deviceCounts();
        } catch (const std::exception& error) {
            logError(steps, QStringLiteral("发现快照获取设备列表失败: ") + errorText(error));
            counts = {};
        }
        QString net = QStringLiteral("none");
        try {
            const QList<NetworkConnectivityKind> kinds = co_await steps->steps.connectionKinds();
            net = snapshotNetworkType(kinds);
        } catch (const std::exception& error) {
            logError(steps, QStringLiteral("发现快照获取网络类型失败: ") + errorText(error));
            net = QStringLiteral("other");
        }
        steps->telemetry().updateNetworkType(net);
        steps->telemetry().reportLog(QStringLiteral("discovery_snapshot"),
                                     {{QStringLiteral("devices"), counts.devices},
                                      {QStringLiteral("online"), counts.online},
                                      {QStringLiteral("net"), net}});
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("发现快照上报失败: ") + errorText(error));
    }
}

QCoro::Task<void> startBackgroundServices(Steps steps, bool mayCollect, bool startDiscovery) {
    if (startDiscovery) {
        try {
            log(steps, QStringLiteral("NetworkDiscoveryService.instance.start..."));
            co_await steps->steps.startDiscovery();
            log(steps, QStringLiteral("NetworkDiscoveryService started"));
        } catch (const std::exception& error) {
            logError(steps, QStringLiteral("网络发现启动异常: ") + errorText(error));
            qCDebug(lcBootstrap) << "discovery start failed:" << error.what();
        }
    }
    if (mayCollect) {
        reportDiscoverySnapshot(steps);
    }
    try {
        log(steps, QStringLiteral("PackageInfoHelper.printInfo..."));
        co_await steps->steps.printPackageInfo();
        log(steps, QStringLiteral("PackageInfoHelper printed"));
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("应用信息打印异常: ") + errorText(error));
        qCDebug(lcBootstrap) << "package information failed:" << error.what();
    }
}

void reportStartupFailure(const Steps& steps, qint64 elapsedMs, const QString& stage) {
    steps->telemetry().reportErrorLog(QStringLiteral("app_startup"),
                                      {{QStringLiteral("startup_ms"), elapsedMs},
                                       {QStringLiteral("startup_result"), QStringLiteral("failed")},
                                       {QStringLiteral("failed_stage"), stage}});
}

// Nothing can be kept without the documents directory: the window says so, in the person's
// language, instead of staying empty.
QCoro::Task<BootstrapEnd> stopOnUnwritableDocuments(Steps steps, QString documents, QString problem,
                                                    qint64 elapsedMs) {
    reportStartupFailure(steps, elapsedMs, QStringLiteral("documents"));
    logError(steps, QStringLiteral("documentsDirectory cannot be written: ") + documents +
                        QStringLiteral(": ") + problem);
    try {
        co_await steps->steps.useDeviceLocale();
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("locale failed: ") + errorText(error));
    }
    steps->steps.showUnwritableDocuments(documents);
    co_return BootstrapEnd::documentsUnwritable;
}

}  // namespace

QCoro::Task<void> StartupSteps::beforeAppRun() {
    co_return;
}

QCoro::Task<void> StartupSteps::afterAppRun() {
    co_return;
}

void StartupSteps::installErrorHooks(std::shared_ptr<StartupTelemetry>) {}

std::optional<QString> StartupSteps::checkDocumentsDirectory(const QString&) {
    return std::nullopt;
}

void StartupSteps::showUnwritableDocuments(const QString&) {}

void StartupSteps::showStartupProblem(StartupProblem) {}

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

void StartupSteps::initSendPreviewCache(const QString&) {}

void StartupSteps::openStateStore(const QString&) {}

QCoro::Task<QString> StartupSteps::useDeviceLocale() {
    co_return QStringLiteral("en");
}

QCoro::Task<std::shared_ptr<PersonalDataPermit>> StartupSteps::loadPersonalDataPermit() {
    co_return std::shared_ptr<PersonalDataPermit>();
}

QCoro::Task<CoreStart> StartupSteps::startBridge(bool) {
    co_return CoreStart();
}

void StartupSteps::mountRootView(std::shared_ptr<PersonalDataPermit>) {}

QCoro::Task<void> StartupSteps::startDiscovery() {
    co_return;
}

QCoro::Task<void> StartupSteps::printPackageInfo() {
    co_return;
}

QCoro::Task<std::optional<QString>> StartupSteps::localDeviceId() {
    co_return std::nullopt;
}

QCoro::Task<DeviceCounts> StartupSteps::deviceCounts() {
    co_return DeviceCounts{};
}

QCoro::Task<QList<NetworkConnectivityKind>> StartupSteps::connectionKinds() {
    co_return QList<NetworkConnectivityKind>{};
}

void StartupSteps::log(bool isError, const QString& message) {
    BootstrapLog::write(isError, message);
}

QCoro::Task<BootstrapEnd> runOrvelBootstrap(StartupSteps& stepsToRun, BootstrapSettings settings,
                                            bool gatePersonalData) {
    if (!settings.telemetry) {
        settings.telemetry = std::make_shared<NoOpStartupTelemetry>();
    }
    if (settings.clock == nullptr) {
        settings.clock = &Clock::system();
    }
    const Steps steps = std::make_shared<Run>(Run{stepsToRun, std::move(settings)});
    const qint64 startedMs = steps->clock().monotonicMs();
    const auto elapsedMs = [&steps, startedMs] { return steps->clock().monotonicMs() - startedMs; };
    bool hooksInstalled = false;

    try {
        // 1. Stopwatch (started above) and the first line.
        log(steps, QStringLiteral("runOrvelBootstrap START"));

        // 2. The UI binding.
        log(steps, QStringLiteral("UI binding init..."));
        steps->steps.initUiBinding();
        log(steps, QStringLiteral("UI binding ready"));

        // 3. Window control; styling and showing go on in the background.
        log(steps, QStringLiteral("beforeAppRun..."));
        co_await steps->steps.beforeAppRun();
        log(steps, QStringLiteral("beforeAppRun done"));

        // 4. Telemetry (guarded).
        if (!gatePersonalData) {
            try {
                log(steps, QStringLiteral("RumMonitor.init..."));
                co_await steps->telemetry().init();
                log(steps, QStringLiteral("RumMonitor ready"));
            } catch (const std::exception& error) {
                logError(steps, QStringLiteral("RUM 初始化失败: ") + errorText(error));
                logError(steps, QStringLiteral("RUM 初始化堆栈: "));
            }
        }

        // 5. Unhandled errors go to telemetry from here on.
        steps->steps.installErrorHooks(steps->settings.telemetry);
        hooksInstalled = true;

        // 6. Documents directory.
        log(steps, QStringLiteral("resolving documentsDirectory..."));
        const QString documents = steps->steps.documentsDirectory();
        log(steps, QStringLiteral("documentsDirectory=") + documents);
        if (const auto problem = steps->steps.checkDocumentsDirectory(documents)) {
            co_return co_await stopOnUnwritableDocuments(steps, documents, *problem, elapsedMs());
        }

        // 7. Outgoing-preview cache root.
        steps->steps.initSendPreviewCache(documents);
        log(steps, QStringLiteral("SendPreviewCacheHelper initialized"));

        // 8. The persisted state store.
        log(steps, QStringLiteral("opening state store..."));
        steps->steps.openStateStore(documents);
        log(steps, QStringLiteral("state store ready"));

        // 9. The UI language.
        const QString languageTag = co_await steps->steps.useDeviceLocale();
        log(steps, QStringLiteral("locale initialized: ") + languageTag);

        // 10. The consent model (consent-gated start only).
        std::shared_ptr<PersonalDataPermit> permit;
        if (gatePersonalData) {
            permit = co_await steps->steps.loadPersonalDataPermit();
        }

        // 11. Bridge and core (never throws).
        log(steps, QStringLiteral("FFICallManager.instance.init..."));
        const CoreStart started = co_await steps->steps.startBridge(gatePersonalData);
        const auto failedAt =
            [&started](CoreStartFailure::Stage stage) -> std::optional<CoreError> {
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

        // 12./13. Without bridge or core the window tells what failed; the log has the cause.
        if (bridgeError) {
            reportStartupFailure(steps, elapsedMs(), QStringLiteral("ffi"));
            logError(steps, QStringLiteral("FFI 初始化失败: ") + orNull(bridgeError->message));
            logError(steps, QStringLiteral("FFI 初始化堆栈: ") + orNull(bridgeError->stackTrace));
            steps->steps.showStartupProblem(StartupProblem::coreLibrary);
            co_return BootstrapEnd::ffiFailed;
        }
        if (coreError) {
            reportStartupFailure(steps, elapsedMs(), QStringLiteral("core"));
            logError(steps, QStringLiteral("内核初始化失败: ") + orNull(coreError->message));
            logError(steps, QStringLiteral("内核初始化堆栈: ") + orNull(coreError->stackTrace));
            steps->steps.showStartupProblem(startupProblemOf(*coreError));
            co_return BootstrapEnd::coreFailed;
        }

        // 14. The ad controller.
        log(steps, QStringLiteral("广告控制器初始化..."));
        steps->steps.createAdController();
        log(steps, QStringLiteral("广告控制器 ready"));

        // 15. Collection already allowed by a stored consent.
        if (permit && permit->mayCollect()) {
            log(steps, QStringLiteral("personal data already allowed, starting collection..."));
            co_await permit->activate();
        }

        // 16. The root view.
        log(steps, QStringLiteral("mounting root view OrvelApp..."));
        steps->steps.mountRootView(permit);
        log(steps, QStringLiteral("root view OrvelApp mounted"));

        // 17. Start-up time up to the mounted view.
        steps->telemetry().reportLog(
            QStringLiteral("app_startup"),
            {{QStringLiteral("startup_ms"), elapsedMs()},
             {QStringLiteral("startup_result"), QStringLiteral("success")}});

        // 18. Telemetry device context and lifecycle, not waited for.
        if (!gatePersonalData) {
            bindTelemetryDeviceContext(steps);
            steps->telemetry().startLifecycleTracking();
        }

        // 19. After the view.
        log(steps, QStringLiteral("afterAppRun..."));
        co_await steps->steps.afterAppRun();
        log(steps, QStringLiteral("afterAppRun done"));

        // 20. Core log forwarding.
        log(steps, QStringLiteral("kernelLogListener.init..."));
        steps->steps.listenToCoreLog();
        log(steps, QStringLiteral("kernelLogListener ready"));

        // 21. Background services, not waited for.
        log(steps, QStringLiteral("starting background services..."));
        startBackgroundServices(steps, permit ? permit->mayCollect() : true, permit == nullptr);

        // 22.
        log(steps, QStringLiteral("runOrvelBootstrap END"));
        co_return BootstrapEnd::success;
    } catch (const std::exception& error) {
        logError(steps, QStringLiteral("runOrvelBootstrap stopped: ") + errorText(error));
        if (hooksInstalled) {
            steps->telemetry().reportError(readableTypeName(typeid(error)), errorText(error),
                                           QString());
        }
        co_return BootstrapEnd::stepThrew;
    }
}
