#include "bootstrap/app_services.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "bridge/core_library_location.h"
#include "bridge/core_log_forwarder.h"
#include "common/logger/app_logger.h"
#include "common/logger/file_log_sink.h"
#include "common/storage/state_box.h"
#include "common/time/clock.h"
#include "configs/theme/theme_preference_model.h"
#include "i18n/locale_settings.h"
#include "monitoring/discovery_rum_reporter.h"
#include "platform/package_info_helper.h"
#include "shared/network/dns_sd/dns_sd_facility.h"
#include "shared/network/network_discovery_service.h"
#include "shared/network/system_network_connectivity_monitor.h"
#include "shared/network/system_network_discovery.h"
#include "shell/pages/router.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "ui/choosers/chooser_start_folder.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/local_state_toasts.h"
#include "ui/toast/toast_controller.h"

namespace {

template <class T>
T& made(T* service, const char* what) {
    if (service == nullptr) {
        throw std::logic_error(std::string(what) + " was asked for before it was made");
    }
    return *service;
}

std::unique_ptr<FileLogSink> logSinkOr(std::unique_ptr<FileLogSink> given) {
    return given ? std::move(given) : std::make_unique<FileLogSink>();
}

std::unique_ptr<LocaleSettings> languageOr(std::unique_ptr<LocaleSettings> given) {
    return given ? std::move(given) : LocaleSettings::overSystem();
}

// Starts the bridge and the core; a core that did not start (its store, its identity, its
// listening) answers its first request with what failed, which becomes the core's error.
QCoro::Task<CoreStart> startedBridge(CoreClient& core, QCoro::Task<CoreStart> starting,
                                     bool deferNetworkStart) {
    CoreStart started = co_await std::move(starting);
    if (!started) {
        co_return started;
    }
    const auto firstAnswer = [&core](const auto& reply) -> CoreStart {
        if (reply) {
            return {};
        }
        // A client that closed meanwhile ends the start as stopped, not as a failed core.
        return CoreStartFailure{
            core.isClosing() ? CoreStartFailure::Stage::stopped : CoreStartFailure::Stage::core,
            reply.error()};
    };
    if (deferNetworkStart) {
        co_return firstAnswer(co_await core.getLocalDeviceInfo());
    }
    co_return firstAnswer(co_await core.getLocalPeerInfo());
}

}  // namespace

RumFacadeOptions AppServices::telemetryOptions(const AppServices& services) {
    RumFacadeOptions options;
    options.store = services.settings_;
    options.context = packageInfoRumContext(*services.packageInfo_);
    options.pageObserver = &*services.pages_;
    options.clock = &services.clock_;
    return options;
}

AppServices::AppServices(AppServicesParts parts)
    : clock_(parts.clock != nullptr ? *parts.clock : Clock::system()),
      coreEnvironment_(std::move(parts.coreEnvironment)),
      coreLibrary_(std::move(parts.coreLibrary)),
      logger_(AppLogger::forProcess(logSinkOr(std::move(parts.logSink)))),
      // The route table and the language exist before anything asks for them: the views and the
      // window's title follow this one language.
      router_(std::make_unique<Router>()),
      locale_(languageOr(std::move(parts.locale))),
      toasts_(std::make_unique<ToastController>(clock_)),
      dialogs_(std::make_unique<DialogHost>(nullptr)),
      windowStyle_(std::make_unique<DesktopWindowStyleCoordinator>()),
      settings_(SettingsStore::user()),
      packageInfo_(std::make_unique<PackageInfoHelper>(PackageInfoSource::system())),
      pages_(std::make_unique<ombrel::PageNavigatorObserver>(clock_)),
      telemetry_(std::make_unique<RumFacade>(telemetryOptions(*this))),
      sendChooserFolder_(std::make_unique<ChooserStartFolder>(QDir::homePath())) {}

AppServices::~AppServices() {
    discovery_.reset();
    // The discovery controller is handed to deleteLater; the event loop may have ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    discoveryReporter_.reset();
    dnsSd_.reset();
    connectivity_.reset();
    coreLog_.reset();
    core_.reset();
    localStateToasts_.reset();
    events_.reset();
    themePreference_.reset();
    stateBox_.reset();
    // The send page's chooser folder, the telemetry, the page observer, the package information,
    // the window style, the dialog host, the toasts, the language, the route table and the log go
    // with the members, in the reverse order.
}

AppLogger& AppServices::logger() const {
    return *logger_;
}

Router& AppServices::router() const {
    return *router_;
}

LocaleSettings& AppServices::locale() const {
    return *locale_;
}

ToastController& AppServices::toasts() const {
    return *toasts_;
}

DialogHost& AppServices::dialogs() const {
    return *dialogs_;
}

DesktopWindowStyleCoordinator& AppServices::windowStyle() const {
    return *windowStyle_;
}

PackageInfoHelper& AppServices::packageInfo() const {
    return *packageInfo_;
}

ombrel::PageNavigatorObserver& AppServices::pages() const {
    return *pages_;
}

RumFacade& AppServices::telemetry() const {
    return *telemetry_;
}

ChooserStartFolder& AppServices::sendChooserFolder() const {
    return *sendChooserFolder_;
}

void AppServices::openStateStore(const QString& directory) {
    themePreference_.reset();
    stateBox_ = StateBox::open(directory);
    themePreference_ = std::make_unique<ThemePreferenceModel>(*stateBox_);
}

ThemePreferenceModel& AppServices::themePreference() const {
    return made(themePreference_.get(), "the theme preference");
}

QVariantMap AppServices::rootViewProperties() const {
    return {{QStringLiteral("router"), QVariant::fromValue<QObject*>(&router())},
            {QStringLiteral("windowStyle"), QVariant::fromValue<QObject*>(&windowStyle())},
            {QStringLiteral("themePreference"), QVariant::fromValue<QObject*>(&themePreference())}};
}

void AppServices::makeBridge() {
    if (events_) {
        return;
    }
    events_ = std::make_unique<CoreEvents>();
    // The core tells of damaged state it replaced while it starts.
    localStateToasts_ = std::make_unique<LocalStateToasts>(*events_, *toasts_);
    localStateToasts_->watch();
    if (stateBox_) {
        localStateToasts_->tellIfReset(*stateBox_);
    }
    core_ = std::make_unique<CoreClient>(coreLibrary_.value_or(defaultCoreLibraryPath()), *events_,
                                         coreEnvironment_.value_or(CoreStartEnvironment::system()));
}

QCoro::Task<CoreStart> AppServices::startBridge(bool deferNetworkStart) {
    makeBridge();
    return startedBridge(*core_, core_->start(deferNetworkStart), deferNetworkStart);
}

QCoro::Task<CoreStart> AppServices::startBridgeAfter(QCoro::Task<void> after) {
    makeBridge();
    return startedBridge(*core_, core_->startAfter(std::move(after)), false);
}

CoreEvents& AppServices::events() const {
    return made(events_.get(), "the core's events");
}

CoreClient& AppServices::core() const {
    return made(core_.get(), "the core's client");
}

void AppServices::listenToCoreLog() {
    if (!coreLog_) {
        coreLog_ = std::make_unique<CoreLogForwarder>(events());
    }
    coreLog_->init();
}

SystemNetworkConnectivityMonitor& AppServices::connectivity() {
    if (!connectivity_) {
        connectivity_.emplace(std::make_unique<SystemNetworkConnectivityMonitor>());
    }
    return **connectivity_;
}

NetworkDiscoveryService& AppServices::discovery() {
    if (!discovery_) {
        // Its calls to the core wait while the core starts.
        makeBridge();
        CoreClient& gateway = core();
        // One reporter across every start and stop of the service.
        dnsSd_ = std::make_unique<DnsSdFacility>();
        discoveryReporter_ = makeDiscoveryRumReporter(telemetry(), connectivity());
        discovery_ = makeSystemNetworkDiscoveryService(gateway, connectivity(), *dnsSd_,
                                                       *discoveryReporter_);
    }
    return *discovery_;
}
