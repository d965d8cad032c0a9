#include "bootstrap/plimo_app.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <stdexcept>

#include "bootstrap/bootstrap_log.h"
#include "bootstrap/keyboard_navigation.h"
#include "bootstrap/next_frame.h"
#include "bootstrap/root_view_loader.h"
#include "bootstrap/rum_error_hooks.h"
#include "bootstrap/rum_startup_telemetry.h"
#include "bootstrap/startup_warmup.h"
#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "bridge/proto_enum.h"
#include "common/storage/state_box.h"
#include "common/utils/data_folder_check.h"
#include "common/utils/documents_directory.h"
#include "configs/theme/theme_preference_model.h"
#include "detail/detail_page_context.h"
#include "domain/ads/ad_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations_build.h"
#include "i18n/translator.h"
#include "media/thumbnails/send_preview_cache_helper.h"
#include "media/thumbnails/transfer_preview_background_binder.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_monitor.h"
#include "monitoring/transfer_rum_reporter.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "platform/package_info_helper.h"
#include "prompts/desktop_incoming_prompt_controller.h"
#include "records/card/transfer_record_actions.h"
#include "records/model/record_page_context.h"
#include "send/clipboard/clipboard_receive_layer_controller.h"
#include "send/send_page_context.h"
#include "send/transfer/transfer_send_use_case.h"
#include "send/transfer/wait_send_item_builder.h"
#include "settings/desktop_me_page_controller.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"
#include "shell/activity/transfer_activity_model.h"
#include "shell/pages/router.h"
#include "shell/pages/router_page_observer.h"
#include "shell/qml_modules.h"
#include "shell/shell_page_tracker.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "shell/window/qt_window_control.h"
#include "shell/window/quick_page_frame_source.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

namespace {

// How long the background services wait for the shell's first frame before they start anyway.
constexpr std::chrono::milliseconds kFirstFrameWait{500};

QString currentTitle() {
    return t().app().title();
}

StartupFailure failure(const QString& message) {
    return {QStringLiteral("StartupError"), message};
}

StartupFailure windowGone() {
    return failure(QStringLiteral("the window is gone"));
}

// The step's failure when `build` throws.
template <class Build>
StepResult<> caught(Build build) {
    try {
        build();
        return {};
    } catch (const std::exception& error) {
        return StartupFailure::of(error);
    }
}

QCoro::Task<QString> applyDeviceLocale(LocaleSettings& settings) {
    try {
        const AppLocale locale = co_await settings.useDeviceLocale();
        co_return appLocaleTag(locale);
    } catch (const TextTableLoadError& error) {
        // The language's table is missing: keep the current one rather than show nothing.
        BootstrapLog::write(true,
                            QStringLiteral("locale table failed to load: ") + error.message());
        co_return appLocaleTag(settings.currentLocale());
    }
}

// Page views and first-screen timing of every page `router` shows in `window`; with telemetry off
// they report nothing; `pages` must outlive the window. The observer that follows the router.
std::unique_ptr<RouterPageObserver> watchPages(QQuickWindow& window, Router& router,
                                               ombrel::PageNavigatorObserver& pages) {
    auto* frames = new QuickPageFrameSource(window, &window);
    pages.setFrameSource(frames);
    QObject::connect(frames, &QObject::destroyed, [&pages] { pages.setFrameSource(nullptr); });
    auto routerPages = std::make_unique<RouterPageObserver>(pages);
    routerPages->attach(router);
    return routerPages;
}

// An item made by `loader` with `properties`, owned by the caller; why it cannot be built
// otherwise.
StepResult<QQuickItem*> createItem(RootViewLoader& loader, const QVariantMap& properties) {
    const Result<QObject*, QString> object = loader.create(properties);
    if (!object) {
        return StartupFailure{QStringLiteral("ViewError"), object.error()};
    }
    auto* item = qobject_cast<QQuickItem*>(*object);
    if (item == nullptr) {
        delete *object;
        return StartupFailure{QStringLiteral("ViewError"),
                              QStringLiteral("the view is not an item")};
    }
    return item;
}

// Puts a view made by `loader` into the window's content, filling it: the view, or why it
// cannot be built.
StepResult<QQuickItem*> mountView(RootViewLoader& loader, QQuickWindow& window,
                                  const QVariantMap& properties) {
    const StepResult<QQuickItem*> made = createItem(loader, properties);
    if (!made) {
        return made;
    }
    QQuickItem* root = *made;
    root->setParent(window.contentItem());
    root->setParentItem(window.contentItem());
    const auto fill = [root, content = window.contentItem()] { root->setSize(content->size()); };
    fill();
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, root, fill);
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, root, fill);
    return root;
}

// Shows what `loader` makes in the window; why it cannot be built otherwise.
StepResult<> showView(RootViewLoader& loader, QQuickWindow& window, const QVariantMap& properties) {
    const StepResult<QQuickItem*> shown = mountView(loader, window, properties);
    if (!shown) {
        return shown.error();
    }
    return {};
}

// What the root view hands its pages and layers.
struct RootViewServices {
    MePageContext* me = nullptr;
    ClipboardReceiveLayerController* clipboardLayer = nullptr;
    SendPageContext* send = nullptr;
    DetailPageContext* detail = nullptr;
    RecordPageContext* records = nullptr;
    DesktopIncomingPromptController* prompts = nullptr;
    TransferActivityModel* activity = nullptr;
};

// Creates the root view over what `app` holds into the window's content, handing it `services`;
// why it cannot be built otherwise. When the view opens on the home page, that page is made first
// from `homePage`, while the loader thread still loads the rest of the view's types, and handed
// to the view; a page that cannot be made so is left to the view, which says why.
StepResult<> mountRootView(RootViewLoader& loader, RootViewLoader& homePage, QQuickWindow& window,
                           const AppServices& app, const RootViewServices& services) {
    QVariantMap properties = app.rootViewProperties();
    std::unique_ptr<QQuickItem> page;
    if (app.router().routeName() == QLatin1String("home")) {
        const StepResult<QQuickItem*> made = createItem(
            homePage, {{QStringLiteral("context"), QVariant::fromValue<QObject*>(services.send)}});
        if (made) {
            page.reset(*made);
            properties.insert(QStringLiteral("homePage"),
                              QVariant::fromValue<QObject*>(page.get()));
        }
    }
    // Its load starts once the home page's types are in; without that page, maybe not yet.
    loader.preload();
    properties.insert(QVariantMap{
        {QStringLiteral("mePage"), QVariant::fromValue<QObject*>(services.me)},
        {QStringLiteral("clipboardLayer"), QVariant::fromValue<QObject*>(services.clipboardLayer)},
        {QStringLiteral("sendPage"), QVariant::fromValue<QObject*>(services.send)},
        {QStringLiteral("detailPage"), QVariant::fromValue<QObject*>(services.detail)},
        {QStringLiteral("recordPages"), QVariant::fromValue<QObject*>(services.records)},
        {QStringLiteral("prompts"), QVariant::fromValue<QObject*>(services.prompts)},
        {QStringLiteral("activity"), QVariant::fromValue<QObject*>(services.activity)}});
    const StepResult<QQuickItem*> root = mountView(loader, window, properties);
    if (!root) {
        return root.error();
    }
    if (page) {
        // The view's page host shows it and destroys it with its place in the page stack, as the
        // pages it makes itself.
        QQmlEngine::setObjectOwnership(page.get(), QQmlEngine::JavaScriptOwnership);
        page.release()->setParent(*root);
    }
    return {};
}

// The window tells why the application cannot start and what to do.
StepResult<> showUnwritableDocuments(QQmlEngine& engine, QQuickWindow& window,
                                     const QString& directory) {
    RootViewLoader loader(engine, startupProblemViewUrl());
    return showView(loader, window,
                    {{QStringLiteral("title"), t().app().dataFolderUnwritableTitle()},
                     {QStringLiteral("message"), t().app().dataFolderUnwritable(directory)}});
}

// The window tells that the transfer core is missing or did not start, and what to do, in place
// of the view it may show already.
StepResult<> showStartupProblem(QQmlEngine& engine, QQuickWindow& window, StartupProblem problem) {
    for (QQuickItem* shown : window.contentItem()->childItems()) {
        delete shown;
    }
    RootViewLoader loader(engine, startupProblemViewUrl());
    return showView(loader, window,
                    {{QStringLiteral("title"), t().app().dataFolderUnwritableTitle()},
                     {QStringLiteral("message"), startupProblemText(problem)}});
}

// The record lists tell it about completed transfers. It shows nothing.
std::unique_ptr<AdController> createAdController(QQuickWindow* window,
                                                 std::shared_ptr<StateBox> stateBox) {
    auto controller = std::make_unique<AdController>(AdPolicyModel::now(std::move(stateBox)),
                                                     std::make_unique<NoOpAdManager>());
    auto* observer = new AppOpenAdObserver(*controller, controller.get());
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, observer,
                     [observer](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
                             observer->onPaused();
                         } else if (state == Qt::ApplicationActive) {
                             observer->onResumed();
                         }
                     });
    if (window != nullptr) {
        QObject::connect(window, &QObject::destroyed, controller.get(),
                         [controller = controller.get()] { controller->dispose(); });
    }
    return controller;
}

}  // namespace

QString startupProblemText(StartupProblem problem) {
    switch (problem) {
        case StartupProblem::coreLibrary:
            return t().app().coreLibraryMissing();
        case StartupProblem::coreStore:
            return t().app().coreStoreUnavailable();
        case StartupProblem::corePort:
            return t().app().corePortUnavailable();
        case StartupProblem::coreIdentity:
            return t().app().coreIdentityUnavailable();
        case StartupProblem::coreStart:
            break;
    }
    return t().app().coreStartFailed();
}

PlimoApp::PlimoApp(AppServicesParts parts) : services_(std::move(parts)) {
    // The fonts and the base QML import's plug-in are read while the program makes its engine
    // and window.
    if (qGuiApp != nullptr) {
        beginStartupWarmup();
    }
}

PlimoApp::~PlimoApp() {
    stopping_ = true;
    // Errors reported from here on reach nothing of the application.
    errorHooks_.reset();
    activity_.reset();
    transferTelemetry_.reset();
    prompts_.reset();
    recordPages_.reset();
    cardTexts_.reset();
    recordActions_.reset();
    detailPage_.reset();
    detailParts_.reset();
    sendPage_.reset();
    mePage_.reset();
    sender_.reset();
    clipboardLayer_.reset();
    shellPages_.reset();
    routerPages_.reset();
    ads_.reset();
    // The process's services go after the views over them, in the reverse order of their start.
}

QCoro::Task<BootstrapEnd> PlimoApp::start(QQmlEngine& engine, QQuickWindow& window) {
    engine_ = &engine;
    window_ = &window;
    // The root view's types load on the engine's loader thread while the first steps run; the
    // mount step only builds the view (or fails as it would have without the head start).
    registerPlimoQmlModules(engine, services_.locale());
    // Asynchronous creation (the views' buffered delegates) runs between the window's frames;
    // without a controller every creation would run at once.
    engine.setIncubationController(window.incubationController());
    rootView_ = std::make_unique<RootViewLoader>(engine, orvelAppUrl());
    homePage_ = std::make_unique<RootViewLoader>(engine, homePageUrl());
    // The page the view opens with loads first and the rest of the view once that page's types
    // are in: the UI thread builds the page while the loader thread loads the rest.
    homePage_->preload([root = rootView_.get()] { root->preload(); });
    BootstrapSettings settings;
    settings.telemetry = std::make_shared<RumStartupTelemetry>(
        [this]() -> RumFacade& { return services_.telemetry(); });
    co_return co_await runOrvelBootstrap(*this, std::move(settings));
}

StepResult<> PlimoApp::initUiBinding() {
    if (qGuiApp == nullptr) {
        return failure(QStringLiteral("there is no GUI application object"));
    }
    useTabForAllControls();
    return {};
}

StepTask PlimoApp::beforeAppRun() {
    co_await services_.windowStyle().configureDesktopWindow(
        std::make_shared<QtWindowControl>(window_.data()), currentTitle);
    co_return StepResult<>();
}

StepTask PlimoApp::afterAppRun() {
    co_await services_.windowStyle().setTitle(currentTitle());
    co_return StepResult<>();
}

void PlimoApp::installErrorHooks(std::shared_ptr<StartupTelemetry> telemetry) {
    errorHooks_ = installRumErrorHooks(engine_.data(), std::move(telemetry));
}

StepResult<QString> PlimoApp::documentsDirectory() {
    const auto path = ::documentsDirectory();
    if (!path) {
        return failure(QStringLiteral("the documents directory cannot be resolved"));
    }
    return *path;
}

std::optional<QString> PlimoApp::checkDocumentsDirectory(const QString& directory) {
    return dataFolderProblem(directory);
}

StepResult<> PlimoApp::showUnwritableDocuments(const QString& directory) {
    if (!engine_ || !window_) {
        return windowGone();
    }
    return ::showUnwritableDocuments(*engine_, *window_, directory);
}

StepResult<> PlimoApp::showStartupProblem(StartupProblem problem) {
    if (!engine_ || !window_) {
        return windowGone();
    }
    return ::showStartupProblem(*engine_, *window_, problem);
}

StepResult<> PlimoApp::initSendPreviewCache(const QString& directory) {
    SendPreviewCacheHelper::setDocumentsDirectoryPath(directory);
    return {};
}

StepResult<> PlimoApp::openStateStore(const QString& directory) {
    services_.openStateStore(directory);
    return {};
}

QCoro::Task<StepResult<QString>> PlimoApp::useDeviceLocale() {
    co_return co_await applyDeviceLocale(services_.locale());
}

QCoro::Task<CoreStart> PlimoApp::startBridge(bool deferNetworkStart) {
    if (deferNetworkStart) {
        return services_.startBridge(deferNetworkStart);
    }
    // The root view is mounted meanwhile over the client, whose calls wait for the core: loading
    // the core's library (and TLS and the store with it) is not for the first frame.
    return services_.startBridgeAfter(nextFrameOf(window_.data(), kFirstFrameWait));
}

StepResult<> PlimoApp::createAdController() {
    ads_ = ::createAdController(window_.data(), services_.stateBox());
    return {};
}

StepResult<> PlimoApp::mountRootView(std::shared_ptr<PersonalDataPermit>) {
    if (!window_) {
        return windowGone();
    }
    // The views' constructors report what they cannot build by throwing.
    StepResult<> mounted;
    const StepResult<> built = caught([this, &mounted] { mounted = buildRootView(); });
    return built ? mounted : built;
}

StepResult<> PlimoApp::buildRootView() {
    RumFacade& telemetry = services_.telemetry();
    routerPages_ = watchPages(*window_, services_.router(), services_.pages());
    RootViewServices services;
    mePage_ = std::make_unique<MePageContext>(DesktopMeDependencies{
        .caller = services_.core(), .clock = services_.clock(), .toasts = services_.toasts()});
    services.me = mePage_.get();
    clipboardLayer_ = std::make_unique<ClipboardReceiveLayerController>(
        services_.events(), telemetry, ClipboardReceiveLayerController::systemClipboard(),
        services_.toasts());
    services.clipboardLayer = clipboardLayer_.get();
    sender_ = std::make_unique<TransferSendUseCase>(
        services_.core(), TransferPreviewBackgroundBinder(), WaitSendItemBuilder(), telemetry);
    sendPage_ = std::make_unique<SendPageContext>(
        TransferPageController::Dependencies{
            .sender = *sender_,
            .toasts = services_.toasts(),
            .confirm = services_.dialogs(),
            .clock = services_.clock(),
            .telemetry = telemetry,
            .habit = std::make_shared<HabitRumReporter>(telemetry),
        },
        services_.core(), services_.events());
    services.send = sendPage_.get();
    detailParts_ =
        std::make_unique<DesktopDetailParts>(services_.core(), services_.toasts(), telemetry);
    detailPage_ = std::make_unique<DetailPageContext>(detailParts_->services());
    services.detail = detailPage_.get();
    const RecordListDependencies records{
        .caller = services_.core(), .events = &services_.events(), .ads = ads_.get()};
    recordActions_ = std::make_unique<CoreTransferRecordActions>(services_.core());
    cardTexts_ = std::make_unique<Translator>(services_.locale());
    recordPages_ = std::make_unique<RecordPageContext>(
        records, TransferCardCommandEnvironment{.actions = *recordActions_,
                                                .confirm = services_.dialogs(),
                                                .toasts = services_.toasts(),
                                                .texts = *cardTexts_,
                                                .telemetry = &telemetry});
    services.records = recordPages_.get();
    prompts_ = std::make_unique<DesktopIncomingPromptController>(
        services_.core(), &services_.events(), &DesktopIncomingPromptController::afterNextFrame,
        telemetry, services_.toasts());
    services.prompts = prompts_.get();
    transferTelemetry_ = makeTransferRumTracker(telemetry, services_.clock());
    activity_ = std::make_unique<TransferActivityModel>(records, *transferTelemetry_);
    activity_->init();
    services.activity = activity_.get();
    // The shell's "tab_view", from the location the root view opens with.
    shellPages_ = std::make_unique<ShellPageTracker>(
        [&telemetry](const QString& tab) { HabitRumReporter(telemetry).tabView(tab); });
    shellPages_->attach(services_.router());
    // The first screen's texts need their fonts, made on this thread: made now, while the view's
    // types may still be loading, rather than text by text while the view is built.
    loadFirstScreenFonts();
    return ::mountRootView(*rootView_, *homePage_, *window_, services_, services);
}

StepResult<> PlimoApp::listenToCoreLog() {
    services_.listenToCoreLog();
    return {};
}

StepTask PlimoApp::startDiscovery() {
    // Loading the network plug-ins and reaching the mDNS daemon is not for the first frame.
    co_await nextFrameOf(window_.data(), kFirstFrameWait);
    if (stopping()) {
        co_return StepResult<>();
    }
    const DiscoveryResult<> started = co_await services_.discovery().start();
    if (started.hasError()) {
        co_return StartupFailure{QStringLiteral("DiscoveryError"), started.error().toString()};
    }
    co_return StepResult<>();
}

bool PlimoApp::stopping() const {
    return stopping_ || !window_;
}

StepTask PlimoApp::printPackageInfo() {
    co_await services_.packageInfo().printInfo();
    co_return StepResult<>();
}

QCoro::Task<StepResult<std::optional<QString>>> PlimoApp::localDeviceId() {
    const auto reply = co_await services_.core().getLocalDeviceInfo();
    if (!reply) {
        co_return std::optional<QString>();
    }
    co_return std::optional<QString>(QString::fromStdString(reply->deviceinfo().deviceid()));
}

QCoro::Task<StepResult<DeviceCounts>> PlimoApp::deviceCounts() {
    core2app::Request_GetAllDeviceInfos request;
    request.set_homevisibleonly(true);
    const auto reply = co_await services_.core().getAllDeviceInfos(request);
    DeviceCounts counts;
    if (reply) {
        counts.devices = reply->deviceinfos_size();
        for (const auto& device : reply->deviceinfos()) {
            if (readEnum(device.connectionstatus()) ==
                core2app_entity::CONNECTION_STATUS_CONNECTED) {
                ++counts.online;
            }
        }
    }
    co_return counts;
}

QCoro::Task<StepResult<QList<NetworkConnectivityKind>>> PlimoApp::connectionKinds() {
    const auto kinds = co_await services_.connectivity().checkConnectivity();
    if (kinds.hasError()) {
        co_return StartupFailure{QStringLiteral("ConnectivityError"), kinds.error().toString()};
    }
    co_return kinds.value();
}
