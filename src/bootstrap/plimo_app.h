#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

#include "bootstrap/app_services.h"
#include "bootstrap/orvel_bootstrap.h"

class AdController;
class ClipboardReceiveLayerController;
class DesktopIncomingPromptController;
class DesktopDetailParts;
class DetailPageContext;
class CoreTransferRecordActions;
class MePageContext;
class QQmlEngine;
class QQuickWindow;
class RecordPageContext;
class RootViewLoader;
class RouterPageObserver;
class RumErrorHooks;
class SendPageContext;
class ShellPageTracker;
class TransferActivityModel;
class TransferSender;
class Translator;
class TransferRumTracker;

// What the window says, in the current language, when `problem` kept the application from
// starting: what failed and what to do.
QString startupProblemText(StartupProblem problem);

// The desktop application: runs the start-up sequence over the process's services (its
// composition root, `AppServices`) and the views it mounts, and frees them in the reverse order
// when it goes. Lives in the program's main, made before the engine and the window so that it
// goes after them.
class PlimoApp final : public StartupSteps {
public:
    explicit PlimoApp(AppServicesParts parts = {});
    ~PlimoApp() override;
    PlimoApp(const PlimoApp&) = delete;
    PlimoApp& operator=(const PlimoApp&) = delete;

    // The composition root the application runs over.
    AppServices& services() { return services_; }

    // Runs the start-up sequence, styling `window` and mounting the root view into it; both must
    // outlive the run. Call once.
    QCoro::Task<BootstrapEnd> start(QQmlEngine& engine, QQuickWindow& window);

private:
    StepResult<> initUiBinding() override;
    StepTask beforeAppRun() override;
    StepTask afterAppRun() override;
    void installErrorHooks(std::shared_ptr<StartupTelemetry> telemetry) override;
    StepResult<QString> documentsDirectory() override;
    std::optional<QString> checkDocumentsDirectory(const QString& directory) override;
    StepResult<> showUnwritableDocuments(const QString& directory) override;
    StepResult<> showStartupProblem(StartupProblem problem) override;
    StepResult<> initSendPreviewCache(const QString& directory) override;
    StepResult<> openStateStore(const QString& directory) override;
    QCoro::Task<StepResult<QString>> useDeviceLocale() override;
    QCoro::Task<CoreStart> startBridge(bool deferNetworkStart) override;
    StepResult<> createAdController() override;
    StepResult<> mountRootView(std::shared_ptr<PersonalDataPermit> permit) override;
    StepResult<> listenToCoreLog() override;
    StepTask startDiscovery() override;
    bool stopping() const override;
    StepTask printPackageInfo() override;
    QCoro::Task<StepResult<std::optional<QString>>> localDeviceId() override;
    QCoro::Task<StepResult<DeviceCounts>> deviceCounts() override;
    QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> connectionKinds() override;
    // The views over the services and the root view in the window; why the view cannot be built,
    // and throws when a view over the services cannot.
    StepResult<> buildRootView();

    QPointer<QQmlEngine> engine_;
    QPointer<QQuickWindow> window_;
    // Set as the application goes; what the start left running then ends quietly.
    bool stopping_ = false;
    std::unique_ptr<RootViewLoader> rootView_;
    // Goes before the root view's loader, which its load starts.
    std::unique_ptr<RootViewLoader> homePage_;
    // Unhandled errors to telemetry, from the start's step that installs them until the app goes.
    std::unique_ptr<RumErrorHooks> errorHooks_;

    // The process's services; the views below go before them.
    AppServices services_;
    std::unique_ptr<AdController> ads_;
    std::unique_ptr<RouterPageObserver> routerPages_;
    std::unique_ptr<ShellPageTracker> shellPages_;
    std::unique_ptr<ClipboardReceiveLayerController> clipboardLayer_;
    std::unique_ptr<MePageContext> mePage_;
    std::unique_ptr<TransferSender> sender_;
    std::unique_ptr<SendPageContext> sendPage_;
    std::unique_ptr<DesktopDetailParts> detailParts_;
    std::unique_ptr<DetailPageContext> detailPage_;
    std::unique_ptr<CoreTransferRecordActions> recordActions_;
    std::unique_ptr<Translator> cardTexts_;
    std::unique_ptr<RecordPageContext> recordPages_;
    std::unique_ptr<DesktopIncomingPromptController> prompts_;
    std::unique_ptr<TransferRumTracker> transferTelemetry_;
    std::unique_ptr<TransferActivityModel> activity_;
};
