#include "bootstrap/app_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "core_ffi/protocol_client.h"
#include "i18n/locale_settings.h"
#include "monitoring/rum_monitor.h"
#include "native/bridge/ffi_call_manager.h"
#include "native/caller/ffi_caller.h"
#include "native/eventer/ffi_event_stream.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "platform/package_info_helper.h"
#include "shell/pages/router.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "ui/choosers/chooser_start_folder.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/toast/toast_controller.h"

namespace {

// A process-wide service: what code that cannot be handed it asks for, and what the root holds.
struct Held {
    const char* name;
    std::function<const void*()> instance;
    std::function<const void*(AppServices&)> held;
};

const Held kHeld[] = {
    {"router", [] { return &Router::instance(); }, [](AppServices& app) { return &app.router(); }},
    {"language", [] { return &LocaleSettings::instance(); },
     [](AppServices& app) { return &app.locale(); }},
    {"toasts", [] { return &ToastController::instance(); },
     [](AppServices& app) { return &app.toasts(); }},
    {"dialog host", [] { return &DialogHost::instance(); },
     [](AppServices& app) { return &app.dialogs(); }},
    {"window style", [] { return &DesktopWindowStyleCoordinator::instance(); },
     [](AppServices& app) { return &app.windowStyle(); }},
    {"package info", [] { return &PackageInfoHelper::instance(); },
     [](AppServices& app) { return &app.packageInfo(); }},
    {"page observer", [] { return &ombrel::PageNavigatorObserver::instance(); },
     [](AppServices& app) { return &app.pages(); }},
    {"telemetry", [] { return &RumMonitor::facade(); },
     [](AppServices& app) { return &app.telemetry(); }},
    {"send chooser folder", [] { return &ChooserStartFolder::sendPage(); },
     [](AppServices& app) { return &app.sendChooserFolder(); }},
    {"event stream", [] { return &FFIEventStream::instance(); },
     [](AppServices& app) { return &app.events(); }},
    {"call manager", [] { return &FFICallManager::instance(); },
     [](AppServices& app) { return &app.callManager(); }},
    {"gateway", [] { return &FFICallerFactory::instance().caller; },
     [](AppServices& app) -> const void* { return static_cast<IFFICaller*>(&app.caller()); }},
};

// The root's services over a core that is never started.
AppServicesParts unstartedCore(ProtocolClient& client) {
    AppServicesParts parts;
    parts.core = &client;
    return parts;
}

// Each service is the root's one while the root lives; asked before the root made it, or after
// it went, it is an error rather than a second one made on the side.
TEST(AppServicesTest, EachServiceIsTheRootsOneAndNoneExistsWithoutIt) {
    ProtocolClient client(QStringLiteral("no-core-library"));
    for (const Held& service : kHeld) {
        SCOPED_TRACE(service.name);
        EXPECT_THROW(service.instance(), std::logic_error);
    }
    {
        AppServices app(unstartedCore(client));
        app.makeBridge();
        for (const Held& service : kHeld) {
            SCOPED_TRACE(service.name);
            EXPECT_EQ(service.instance(), service.held(app));
        }
    }
    for (const Held& service : kHeld) {
        SCOPED_TRACE(service.name);
        EXPECT_THROW(service.instance(), std::logic_error);
    }
}

// The bridge's parts exist once it is made: before, asking the root for them is an error too.
TEST(AppServicesTest, TheBridgeIsAskedForOnlyOnceMade) {
    ProtocolClient client(QStringLiteral("no-core-library"));
    AppServices app(unstartedCore(client));
    EXPECT_THROW(app.events(), std::logic_error);
    EXPECT_THROW(app.caller(), std::logic_error);
    EXPECT_THROW(FFIEventStream::instance(), std::logic_error);
    app.makeBridge();
    FFIEventStream& events = app.events();
    app.makeBridge();
    EXPECT_EQ(&app.events(), &events);
}

}  // namespace
