#include "bootstrap/main_desktop.h"

#include <QGuiApplication>
#include <QPointer>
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
#include "common/configs/theme/theme_preference_model.h"
#include "common/monitoring/habit_rum_reporter.h"
#include "common/storage/state_box.h"
#include "common/utils/data_folder_check.h"
#include "common/utils/documents_directory.h"
#include "common/utils/helper/package_info_helper.h"
#include "common/utils/helper/send_preview_cache_helper.h"
#include "common/utils/logger/kernel_log_listener.h"
#include "core_ffi/proto_enum.h"
#include "domain/ads/ad_controller.h"
#include "i18n/locale_settings.h"
#include "i18n/translations_build.h"
#include "native/bridge/ffi_call_manager.h"
#include "native/caller/ffi_caller.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "presentation/common/widgets/toast/local_state_toasts.h"
#include "presentation/desktop/pages/router.h"
#include "presentation/desktop/pages/router_page_observer.h"
#include "presentation/desktop/shell/shell_page_tracker.h"
#include "presentation/desktop/window/desktop_window_style_coordinator.h"
#include "presentation/desktop/window/qt_window_control.h"
#include "presentation/desktop/window/quick_page_frame_source.h"
#include "presentation/qml_modules.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"

namespace {

// How long the background services wait for the shell's first frame before they start anyway.
constexpr std::chrono::milliseconds kFirstFrameWait{500};

QString currentTitle() {
    return t().app().title();
}

QCoro::Task<QString> applyDeviceLocale() {
    try {
        const AppLocale locale = co_await LocaleSettings::instance().useDeviceLocale();
        co_return appLocaleTag(locale);
    } catch (const TextTableLoadError& error) {
        // The language's table is missing: keep the current one rather than show nothing.
        BootstrapLog::write(true,
                            QStringLiteral("locale table failed to load: ") + error.message());
        co_return appLocaleTag(LocaleSettings::instance().currentLocale());
    }
}

// Page views and first-screen timing of every page the router shows in `window`, and the
// shell's "tab_view"; with telemetry off they report nothing.
void watchPages(QQuickWindow& window) {
    auto& pages = ombrel::PageNavigatorObserver::instance();
    auto* frames = new QuickPageFrameSource(window, &window);
    pages.setFrameSource(frames);
    QObject::connect(frames, &QObject::destroyed,
                     [] { ombrel::PageNavigatorObserver::instance().setFrameSource(nullptr); });
    static RouterPageObserver routerPages(pages);
    routerPages.attach(Router::instance());
    ShellPageTracker::setDefaultReporter(
        [](const QString& tab) { HabitRumReporter::shared().tabView(tab); });
}

// Puts a view made by `loader` into the window's content, filling it; throws when it cannot be
// built.
void mountView(RootViewLoader& loader, QQuickWindow& window, const QVariantMap& properties) {
    QObject* object = loader.create(properties);
    auto* root = qobject_cast<QQuickItem*>(object);
    if (root == nullptr) {
        delete object;
        throw std::runtime_error("the view is not an item");
    }
    root->setParent(window.contentItem());
    root->setParentItem(window.contentItem());
    const auto fill = [root, content = window.contentItem()] { root->setSize(content->size()); };
    fill();
    QObject::connect(window.contentItem(), &QQuickItem::widthChanged, root, fill);
    QObject::connect(window.contentItem(), &QQuickItem::heightChanged, root, fill);
}

// Creates the root view into the window's content; throws when it cannot be built.
void mountRootView(RootViewLoader& loader, QQuickWindow& window) {
    watchPages(window);
    auto* themePreference = new ThemePreferenceModel(StateBox::installed(), &window);
    mountView(
        loader, window,
        {{QStringLiteral("router"), QVariant::fromValue<QObject*>(&Router::instance())},
         {QStringLiteral("windowStyle"),
          QVariant::fromValue<QObject*>(&DesktopWindowStyleCoordinator::instance())},
         {QStringLiteral("themePreference"), QVariant::fromValue<QObject*>(themePreference)}});
}

// The window tells why the application cannot start and what to do.
void showUnwritableDocuments(QQmlEngine& engine, QQuickWindow& window, const QString& directory) {
    RootViewLoader loader(engine, startupProblemViewUrl());
    mountView(loader, window,
              {{QStringLiteral("title"), t().app().dataFolderUnwritableTitle()},
               {QStringLiteral("message"), t().app().dataFolderUnwritable(directory)}});
}

}  // namespace

namespace DesktopMain {

BootstrapSteps desktopSteps(QQmlEngine& engine, QQuickWindow& window,
                            std::shared_ptr<RootViewLoader> rootView) {
    QPointer<QQmlEngine> enginePtr(&engine);
    QPointer<QQuickWindow> windowPtr(&window);

    BootstrapSteps steps;
    steps.telemetry = std::make_shared<RumStartupTelemetry>();
    steps.initUiBinding = [] {
        if (qGuiApp == nullptr) {
            throw std::runtime_error("there is no GUI application object");
        }
        useTabForAllControls();
    };
    steps.beforeAppRun = [windowPtr]() -> QCoro::Task<void> {
        co_await DesktopWindowStyleCoordinator::instance().configureDesktopWindow(
            std::make_shared<QtWindowControl>(windowPtr.data()), currentTitle);
    };
    steps.afterAppRun = []() -> QCoro::Task<void> {
        co_await DesktopWindowStyleCoordinator::instance().setTitle(currentTitle());
    };
    steps.installErrorHooks = [enginePtr](std::shared_ptr<StartupTelemetry> telemetry) {
        installRumErrorHooks(enginePtr.data(), std::move(telemetry));
    };
    steps.documentsDirectory = [] {
        const auto path = documentsDirectory();
        if (!path) {
            throw std::runtime_error("the documents directory cannot be resolved");
        }
        return *path;
    };
    steps.checkDocumentsDirectory = dataFolderProblem;
    steps.showUnwritableDocuments = [enginePtr, windowPtr](const QString& directory) {
        if (!enginePtr || !windowPtr) {
            throw std::runtime_error("the window is gone");
        }
        showUnwritableDocuments(*enginePtr, *windowPtr, directory);
    };
    steps.initSendPreviewCache = [](const QString& directory) {
        SendPreviewCacheHelper::setDocumentsDirectoryPath(directory);
    };
    steps.openStateStore = [](const QString& directory) {
        StateBox::install(StateBox::open(directory));
    };
    steps.useDeviceLocale = applyDeviceLocale;
    steps.startBridge = [](bool defer) {
        // The core tells of damaged state it replaced while it starts.
        LocalStateToasts::instance().watch();
        return FFICallManager::instance().init(defer);
    };
    steps.mountRootView = [rootView, windowPtr](std::shared_ptr<PersonalDataPermit>) {
        if (!windowPtr) {
            throw std::runtime_error("the window is gone");
        }
        mountRootView(*rootView, *windowPtr);
    };
    steps.createAdController = [windowPtr] {
        // One per process; the record lists tell it about completed transfers. It shows nothing.
        auto* controller = new AdController(AdPolicyModel::now(StateBox::installed()),
                                            std::make_unique<NoOpAdManager>(), qApp);
        AdController::install(controller);
        auto* observer = new AppOpenAdObserver(*controller, controller);
        QObject::connect(
            qGuiApp, &QGuiApplication::applicationStateChanged, observer,
            [observer](Qt::ApplicationState state) {
                if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) {
                    observer->onPaused();
                } else if (state == Qt::ApplicationActive) {
                    observer->onResumed();
                }
            });
        if (windowPtr) {
            QObject::connect(windowPtr.data(), &QObject::destroyed, controller,
                             [controller] { controller->dispose(); });
        }
    };
    steps.initKernelLogListener = [] { KernelLogListener::instance().init(); };
    steps.startDiscovery = [windowPtr]() -> QCoro::Task<void> {
        // Loading the network plug-ins and reaching the mDNS daemon is not for the first frame.
        co_await nextFrameOf(windowPtr.data(), kFirstFrameWait);
        const DiscoveryResult<> started = co_await NetworkDiscoveryService::instance().start();
        if (started.hasError()) {
            throw std::runtime_error(started.error().toString().toStdString());
        }
    };
    steps.printPackageInfo = [] { return PackageInfoHelper::instance().printInfo(); };
    steps.localDeviceId = []() -> QCoro::Task<std::optional<QString>> {
        const auto reply = co_await FFICallerFactory::instance().caller.getLocalDeviceInfo();
        if (!reply) {
            co_return std::nullopt;
        }
        co_return QString::fromStdString(reply->deviceinfo().deviceid());
    };
    steps.deviceCounts = []() -> QCoro::Task<DeviceCounts> {
        core2app::Request_GetAllDeviceInfos request;
        request.set_homevisibleonly(true);
        const auto reply = co_await FFICallerFactory::instance().caller.getAllDeviceInfos(request);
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
    };
    steps.connectionKinds = []() -> QCoro::Task<QList<NetworkConnectivityKind>> {
        const auto kinds =
            co_await SystemNetworkConnectivityMonitor::instance().checkConnectivity();
        if (kinds.hasError()) {
            throw std::runtime_error(kinds.error().toString().toStdString());
        }
        co_return kinds.value();
    };
    return steps;
}

QCoro::Task<BootstrapEnd> run(QQmlEngine& engine, QQuickWindow& window) {
    beginStartupWarmup();
    // The root view's types load on the engine's loader thread while the core starts; the mount
    // step only builds the view (or fails as it would have without the head start).
    registerPlimoQmlModules(engine);
    // Asynchronous creation (the views' buffered delegates) runs between the window's frames;
    // without a controller every creation would run at once.
    engine.setIncubationController(window.incubationController());
    auto rootView = std::make_shared<RootViewLoader>(engine, orvelAppUrl());
    rootView->preload();
    // The route table is created when first read, before the sequence runs.
    Router::instance();
    co_return co_await runOrvelBootstrap(desktopSteps(engine, window, std::move(rootView)));
}

}  // namespace DesktopMain
