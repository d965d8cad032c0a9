#pragma once

#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

#include "bridge/core_error.h"
#include "bridge/core_start_environment.h"
#include "common/logger/file_log_sink.h"
#include "common/process/process_service.h"
#include "i18n/locale_settings.h"
#include "monitoring/rum_facade.h"

class AppLogger;
class ChooserStartFolder;
class Clock;
class PackageInfoHelper;
class SettingsStore;
namespace ombrel {
class PageNavigatorObserver;
}
class DesktopWindowStyleCoordinator;
class DialogHost;
class DnsSdFacility;
class DiscoveryRumReporter;
class CoreClient;
class CoreEvents;
class CoreLogForwarder;
class LocalStateToasts;
class NetworkDiscoveryService;
class Router;
class StateBox;
class SystemNetworkConnectivityMonitor;
class ThemePreferenceModel;
class ToastController;

// What a process puts in place of the system's services; each one left empty is the system's.
struct AppServicesParts {
    // Where the application log is written; the daily files under the documents folder when
    // none.
    std::unique_ptr<FileLogSink> logSink;
    // The clock of the toasts and the timers the rules depend on.
    Clock* clock = nullptr;
    // The language; over the desktop's locales and the compiled-in tables when null.
    std::unique_ptr<LocaleSettings> locale;
    // The transfer core library; the one beside the program when none.
    std::optional<QString> coreLibrary;
    // Where the core keeps its files, this device's name and platform.
    std::optional<CoreStartEnvironment> coreEnvironment;
};

// The composition root: owns the process's services, makes them in the order the start needs
// them and frees them in the reverse one. While it lives, `X::instance()` of each service it
// holds is that one; asking before it made one, or after it went, throws. One per process (tests
// may make one per case).
class AppServices {
public:
    explicit AppServices(AppServicesParts parts = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // Made with the root.
    Clock& clock() const { return clock_; }
    // The application log's file: made first and freed last, so that every other service's
    // lines reach it.
    AppLogger& logger() const;
    Router& router() const;
    LocaleSettings& locale() const;
    ToastController& toasts() const;
    // Where the danger dialog is asked.
    DialogHost& dialogs() const;
    // The window's set-up and the frame's shared sizes (the sidebar's width).
    DesktopWindowStyleCoordinator& windowStyle() const;
    // The per-user preferences file.
    const std::shared_ptr<SettingsStore>& settings() const { return settings_; }
    PackageInfoHelper& packageInfo() const;
    // The telemetry page observer the router carries.
    ombrel::PageNavigatorObserver& pages() const;
    RumFacade& telemetry() const;
    // Where the send page's choosers open, from the user's home folder on.
    ChooserStartFolder& sendChooserFolder() const;

    // The application's state store in `directory`; then `stateBox()` holds it, and the theme
    // preference kept in it is made.
    void openStateStore(const QString& directory);
    // Null until the store was opened.
    const std::shared_ptr<StateBox>& stateBox() const { return stateBox_; }
    // The user's choice of appearance; throws std::logic_error before the store was opened.
    ThemePreferenceModel& themePreference() const;
    // What the root view is handed from here, by property name: the router, the window style and
    // the theme preference (after the store was opened).
    QVariantMap rootViewProperties() const;

    // Makes the bridge (the core's events and its client) without starting it, unless made
    // already.
    void makeBridge();
    // Makes the bridge and starts it and the core, the network too unless deferred; where and
    // why it stopped otherwise. A core that did not start answers its first request with what
    // failed, which becomes the core's error.
    QCoro::Task<CoreStart> startBridge(bool deferNetworkStart);
    // As startBridge(false), but the core's library is loaded only once `after` has completed;
    // the client is made at once, and its calls wait for the core meanwhile.
    QCoro::Task<CoreStart> startBridgeAfter(QCoro::Task<void> after);
    // The bridge's parts; each throws std::logic_error before the bridge was made.
    CoreEvents& events() const;
    CoreClient& core() const;

    // Re-logs the core's log lines into the application log, once; after startBridge.
    void listenToCoreLog();

    // The connectivity source, made on the first ask (it loads the network plug-ins).
    SystemNetworkConnectivityMonitor& connectivity();
    // The discovery service over the gateway, made on the first ask (with the bridge when it was
    // not made yet); its calls to the core wait while the core starts.
    NetworkDiscoveryService& discovery();

private:
    static RumFacadeOptions telemetryOptions(const AppServices& services);

    Clock& clock_;
    std::optional<CoreStartEnvironment> coreEnvironment_;
    std::optional<QString> coreLibrary_;

    // The services in the order they are made; the destructor frees them in the reverse one.
    ProcessService<AppLogger> logger_;
    ProcessService<Router> router_;
    ProcessService<LocaleSettings> locale_;
    ProcessService<ToastController> toasts_;
    ProcessService<DialogHost> dialogs_;
    ProcessService<DesktopWindowStyleCoordinator> windowStyle_;
    std::shared_ptr<SettingsStore> settings_;
    ProcessService<PackageInfoHelper> packageInfo_;
    ProcessService<ombrel::PageNavigatorObserver> pages_;
    ProcessService<RumFacade> telemetry_;
    ProcessService<ChooserStartFolder> sendChooserFolder_;
    std::shared_ptr<StateBox> stateBox_;
    std::unique_ptr<ThemePreferenceModel> themePreference_;
    std::unique_ptr<CoreEvents> events_;
    std::unique_ptr<LocalStateToasts> localStateToasts_;
    std::unique_ptr<CoreClient> core_;
    std::unique_ptr<CoreLogForwarder> coreLog_;
    std::optional<ProcessService<SystemNetworkConnectivityMonitor>> connectivity_;
    std::unique_ptr<DnsSdFacility> dnsSd_;
    std::unique_ptr<DiscoveryRumReporter> discoveryReporter_;
    std::unique_ptr<NetworkDiscoveryService> discovery_;
};
