#include "bootstrap/app_services.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "bridge/core_client.h"
#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "common/logger/app_logger.h"
#include "common/logger/file_log_sink.h"
#include "common/time/clock.h"
#include "common/utils/documents_directory.h"
#include "i18n/locale_settings.h"
#include "monitoring/rum_monitor.h"
#include "ombrel_rum/page_navigator_observer.h"
#include "platform/package_info_helper.h"
#include "shell/pages/router.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/log_free_parts.h"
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
    {"logger", [] { return &AppLogger::instance(); },
     [](AppServices& app) { return &app.logger(); }},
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

// The application log is the root's first service and its last: what the services write while
// the root lives reaches its file, and what is written before and after fails nothing.
TEST(AppServicesTest, TheLogFileTakesTheLinesWrittenWhileTheRootLives) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    logger().info(QStringLiteral("before ") + marker);
    {
        AppServicesParts parts = unstartedCore();
        parts.logSink = std::make_unique<FileLogSink>(
            [&folder] { return std::optional(folder.path()); }, Clock::system());
        AppServices app(std::move(parts));
        logger().info(QStringLiteral("during ") + marker);
    }
    logger().warn(QStringLiteral("after ") + marker);

    QFile file(folder.path() + QStringLiteral("/logs/app/") +
               FileLogSink::dayString(QDate::currentDate()) + QStringLiteral("/app.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("] INFO | during ") + marker))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QStringLiteral("before ") + marker));
    EXPECT_FALSE(written.contains(QStringLiteral("after ") + marker));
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

// Discovery asked for before the bridge was made is made over it (its calls then wait for the
// core's start) rather than failing the asker.
TEST(AppServicesTest, DiscoveryAskedForBeforeTheBridgeIsMadeOverIt) {
    AppServices app(logFreeParts(unstartedCore()));
    EXPECT_NO_THROW(app.discovery());
    EXPECT_NO_THROW(app.core());
}

// Tests and screenshot programs make their root with a log that writes no file: nothing of theirs
// lands in the documents folder, where a root with the default log writes its lines.
TEST(AppServicesTest, TheLogFreePartsWriteNoLogFileWhereTheDefaultOneWrites) {
    QStandardPaths::setTestModeEnabled(true);
    const std::optional<QString> documents = documentsDirectory();
    ASSERT_TRUE(documents);
    const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
    for (const bool logFree : {true, false}) {
        AppServicesParts parts = logFree ? logFreeParts(unstartedCore()) : unstartedCore();
        AppServices app(std::move(parts));
        logger().info((logFree ? QStringLiteral("log-free ") : QStringLiteral("default ")) +
                      marker);
    }
    const QString logs = *documents + QStringLiteral("/logs/app");
    QFile file(logs + QLatin1Char('/') + FileLogSink::dayString(QDate::currentDate()) +
               QStringLiteral("/app.log"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("default ") + marker));
    EXPECT_FALSE(written.contains(QStringLiteral("log-free ") + marker));
    QDir(logs).removeRecursively();
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
