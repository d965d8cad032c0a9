#include "bootstrap/app_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "i18n/locale_settings.h"
#include "monitoring/rum_monitor.h"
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
};

// The root's services over a core that is never started.
AppServicesParts unstartedCore() {
    AppServicesParts parts;
    parts.coreLibrary = QStringLiteral("no-core-library");
    return parts;
}

// Each service is the root's one while the root lives; asked before the root made it, or after
// it went, it is an error rather than a second one made on the side.
TEST(AppServicesTest, EachServiceIsTheRootsOneAndNoneExistsWithoutIt) {
    for (const Held& service : kHeld) {
        SCOPED_TRACE(service.name);
        EXPECT_THROW(service.instance(), std::logic_error);
    }
    {
        AppServices app(unstartedCore());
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
    AppServices app(unstartedCore());
    EXPECT_THROW(app.events(), std::logic_error);
    EXPECT_THROW(app.core(), std::logic_error);
    app.makeBridge();
    CoreEvents& events = app.events();
    CoreClient& core = app.core();
    app.makeBridge();
    EXPECT_EQ(&app.events(), &events);
    EXPECT_EQ(&app.core(), &core);
}

}  // namespace
