#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "bootstrap/orvel_bootstrap.h"
#include "common/process/process_service.h"

class AdController;
class ClipboardReceiveLayerController;
class DesktopIncomingPromptController;
class DesktopDetailParts;
class DetailPageContext;
class DiscoveryRumReporter;
class CoreClient;
class CoreEvents;
class FfiTransferRecordActions;
class CoreLogForwarder;
class LocaleSettings;
class MePageContext;
class LocalStateToasts;
class NetworkDiscoveryService;
class QQmlEngine;
class QQuickWindow;
class RecordPageContext;
class RootViewLoader;
class Router;
class RouterPageObserver;
class SendPageContext;
class ShellPageTracker;
class StateBox;
class SystemNetworkConnectivityMonitor;
class ToastController;
class TransferActivityModel;
class TransferSender;
class Translator;
class TransferRumTracker;

// What the window says, in the current language, when `problem` kept the application from
// starting: what failed and what to do.
QString startupProblemText(StartupProblem problem);

// The desktop application: owns the process's services, makes each at the step of the start-up
// sequence that first needs it and frees them in the reverse order when it goes. Lives in the
// program's main, made before the engine and the window so that it goes after them.
class PlimoApp final : public StartupSteps {
public:
    PlimoApp();
    // Over the core library at `coreLibraryPath` instead of the one beside the program.
    explicit PlimoApp(QString coreLibraryPath);
    ~PlimoApp() override;
    PlimoApp(const PlimoApp&) = delete;
    PlimoApp& operator=(const PlimoApp&) = delete;

    // Runs the start-up sequence, styling `window` and mounting the root view into it; both must
    // outlive the run. Call once.
    QCoro::Task<BootstrapEnd> start(QQmlEngine& engine, QQuickWindow& window);

private:
    void initUiBinding() override;
    QCoro::Task<void> beforeAppRun() override;
    QCoro::Task<void> afterAppRun() override;
    void installErrorHooks(std::shared_ptr<StartupTelemetry> telemetry) override;
    QString documentsDirectory() override;
    std::optional<QString> checkDocumentsDirectory(const QString& directory) override;
    void showUnwritableDocuments(const QString& directory) override;
    void showStartupProblem(StartupProblem problem) override;
    void initSendPreviewCache(const QString& directory) override;
    void openStateStore(const QString& directory) override;
    QCoro::Task<QString> useDeviceLocale() override;
    QCoro::Task<CoreStart> startBridge(bool deferNetworkStart) override;
    void createAdController() override;
    void mountRootView(std::shared_ptr<PersonalDataPermit> permit) override;
    void initKernelLogListener() override;
    QCoro::Task<void> startDiscovery() override;
    QCoro::Task<void> printPackageInfo() override;
    QCoro::Task<std::optional<QString>> localDeviceId() override;
    QCoro::Task<DeviceCounts> deviceCounts() override;
    QCoro::Task<QList<NetworkConnectivityKind>> connectionKinds() override;

    // Made on first use: by discovery, or by the snapshot when discovery waits for consent.
    SystemNetworkConnectivityMonitor& connectivity();

    QString coreLibraryPath_;
    QPointer<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    std::unique_ptr<RootViewLoader> rootView_;

    // The services in the order they are made; members go in the reverse one.
    std::optional<ProcessService<Router>> router_;
    std::optional<ProcessService<LocaleSettings>> locale_;
    std::shared_ptr<StateBox> stateBox_;
    std::unique_ptr<CoreEvents> events_;
    std::optional<ProcessService<ToastController>> toasts_;
    std::unique_ptr<LocalStateToasts> localStateToasts_;
    std::unique_ptr<CoreClient> core_;
    std::unique_ptr<AdController> ads_;
    std::unique_ptr<RouterPageObserver> routerPages_;
    std::unique_ptr<ShellPageTracker> shellPages_;
    std::unique_ptr<ClipboardReceiveLayerController> clipboardLayer_;
    std::unique_ptr<MePageContext> mePage_;
    std::unique_ptr<TransferSender> sender_;
    std::unique_ptr<SendPageContext> sendPage_;
    std::unique_ptr<DesktopDetailParts> detailParts_;
    std::unique_ptr<DetailPageContext> detailPage_;
    std::unique_ptr<FfiTransferRecordActions> recordActions_;
    std::unique_ptr<Translator> cardTexts_;
    std::unique_ptr<RecordPageContext> recordPages_;
    std::unique_ptr<DesktopIncomingPromptController> prompts_;
    std::unique_ptr<TransferRumTracker> transferTelemetry_;
    std::unique_ptr<TransferActivityModel> activity_;
    std::unique_ptr<CoreLogForwarder> kernelLog_;
    std::optional<ProcessService<SystemNetworkConnectivityMonitor>> connectivity_;
    std::unique_ptr<DiscoveryRumReporter> discoveryReporter_;
    std::unique_ptr<NetworkDiscoveryService> discovery_;
};
