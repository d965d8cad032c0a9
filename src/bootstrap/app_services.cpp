#include "bootstrap/app_services.h"

#include <QCoreApplication>
#include <QDir>

#include <stdexcept>

#include "common/storage/state_box.h"
#include "common/time/clock.h"
#include "core_ffi/core_ffi.h"
#include "i18n/locale_settings.h"
#include "monitoring/discovery_rum_reporter.h"
#include "native/bridge/ffi_call_manager.h"
#include "native/bridge/ffi_event_manager.h"
#include "native/caller/ffi_caller.h"
#include "native/eventer/ffi_event_stream.h"
#include "native/eventer/kernel_log_listener.h"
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

std::unique_ptr<LocaleSettings> languageOr(std::unique_ptr<LocaleSettings> given) {
    return given ? std::move(given) : LocaleSettings::overSystem();
}

// Starts the bridge and the core; a core that did not start (its store, its identity, its
// listening) answers its first request with what failed, which becomes the core's error.
QCoro::Task<std::pair<AppError, AppError>> startedBridge(FFICallManager& bridge, FFICaller& caller,
                                                         bool deferNetworkStart) {
    std::pair<AppError, AppError> errors = co_await bridge.init(deferNetworkStart);
    if (!errors.first.isOk() || !errors.second.isOk()) {
        co_return errors;
    }
    if (deferNetworkStart) {
        const auto device = co_await caller.getLocalDeviceInfo();
        if (!device) {
            errors.second = device.error();
        }
    } else {
        const auto peer = co_await caller.getLocalPeerInfo();
        if (!peer) {
            errors.second = peer.error();
        }
    }
    co_return errors;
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
      core_(parts.core),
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
    kernelLog_.reset();
    callerFactory_.reset();
    caller_.reset();
    callManager_.reset();
    localStateToasts_.reset();
    events_.reset();
    eventManager_.reset();
    stateBox_.reset();
    // The send page's chooser folder, the telemetry, the page observer, the package information,
    // the window style, the dialog host, the toasts, the language and the route table go with the
    // members, in the reverse order.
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
    stateBox_ = StateBox::open(directory);
}

void AppServices::makeBridge() {
    if (events_) {
        return;
    }
    ProtocolClient& core = core_ != nullptr ? *core_ : CoreFfi::client();
    eventManager_ = std::make_unique<FFIEventManager>();
    events_.emplace(std::make_unique<FFIEventStream>(*eventManager_, *core.events()));
    // The core tells of damaged state it replaced while it starts.
    localStateToasts_ = std::make_unique<LocalStateToasts>(**events_, *toasts_);
    localStateToasts_->watch();
    if (stateBox_) {
        localStateToasts_->tellIfReset(*stateBox_);
    }
    callManager_.emplace(std::make_unique<FFICallManager>(
        core, **events_, coreEnvironment_.value_or(CoreStartEnvironment::system())));
    caller_ = std::make_unique<FFICaller>(**callManager_);
    callerFactory_.emplace(std::make_unique<FFICallerFactory>(*caller_));
}

QCoro::Task<std::pair<AppError, AppError>> AppServices::startBridge(bool deferNetworkStart) {
    makeBridge();
    return startedBridge(**callManager_, *caller_, deferNetworkStart);
}

FFIEventStream& AppServices::events() const {
    return made(events_ ? &**events_ : nullptr, "the event stream");
}

FFICallManager& AppServices::callManager() const {
    return made(callManager_ ? &**callManager_ : nullptr, "the call manager");
}

FFICaller& AppServices::caller() const {
    return made(caller_.get(), "the gateway");
}

void AppServices::listenToCoreLog() {
    if (!kernelLog_) {
        kernelLog_ = std::make_unique<KernelLogListener>(events());
    }
    kernelLog_->init();
}

SystemNetworkConnectivityMonitor& AppServices::connectivity() {
    if (!connectivity_) {
        connectivity_.emplace(std::make_unique<SystemNetworkConnectivityMonitor>());
    }
    return **connectivity_;
}

NetworkDiscoveryService& AppServices::discovery() {
    if (!discovery_) {
        FFICaller& gateway = caller();
        // One reporter across every start and stop of the service.
        dnsSd_ = std::make_unique<DnsSdFacility>();
        discoveryReporter_ = makeDiscoveryRumReporter(telemetry(), connectivity());
        discovery_ = makeSystemNetworkDiscoveryService(gateway, connectivity(), *dnsSd_,
                                                       *discoveryReporter_);
    }
    return *discovery_;
}
