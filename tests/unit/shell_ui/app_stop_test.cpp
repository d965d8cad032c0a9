// The application closed straight after its start, while the core still starts on its worker
// thread: what waits on the core ends with the application, quietly, and nothing is left waiting
// (the leak checker of the sanitizer build sees every waiting call freed at exit).
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include "bootstrap/plimo_app.h"
#include "fake_core_driver.h"
#include "monitoring/uncaught_error_hook.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/log_capture.h"
#include "support/log_free_parts.h"

namespace {

// The application's parts over the fake core, its files under `documents`.
AppServicesParts partsOver(const QTemporaryDir& documents) {
    AppServicesParts parts = logFreeParts();
    parts.coreLibrary = FakeCore::libraryPath();
    parts.coreEnvironment = CoreStartEnvironment::fixed(
        documents.path(), QStringLiteral("Test Machine"),
        documents.path() + QStringLiteral("/downloads"), core2app_entity::PLATFORM_LINUX);
    return parts;
}

TEST(AppStopTest, AnAppClosedWhileTheCoreStartsEndsQuietlyWithNothingLeftWaiting) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    FakeCore fake;
    fake.reset();
    fake.holdInitCore();
    LogCapture log;
    std::optional<BootstrapEnd> end;
    {
        PlimoApp app(partsOver(documents));
        QQmlEngine engine;
        QQuickWindow window;
        app.start(engine, window).then([&end](BootstrapEnd ended) { end = ended; });
        // The window is shown and the root view mounted while the core starts; the views ask
        // the core for their first data meanwhile.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return app.services().windowStyle().isWindowReady() &&
                   !window.contentItem()->childItems().isEmpty();
        }));
        // The core's start returns on its worker; the application goes before it hears so, as
        // when the window is closed and the event loop ends.
        fake.releaseInitCore();
    }
    EXPECT_EQ(fake.requestCount(), 0u) << "a call reached a core that had not started";
    EXPECT_EQ(end, BootstrapEnd::stopped);
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u" | ERROR | ")) << line.toStdString();
        EXPECT_FALSE(line.contains(u"failed")) << line.toStdString();
    }
    for (const auto& entry : log.appLog()) {
        EXPECT_NE(entry.level, LogLevel::error) << entry.message.toStdString();
    }
    QStandardPaths::setTestModeEnabled(false);
}

// Errors reported after the application went (work nobody waits for, a view's warning in an
// event loop that runs on) reach nothing of it: its hooks went with it.
TEST(AppStopTest, TheErrorHooksGoWithTheApp) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    FakeCore fake;
    fake.reset();
    QQmlEngine engine;  // outlives the application, as another test's engine may
    {
        PlimoApp app(partsOver(documents));
        QQuickWindow window;
        std::optional<BootstrapEnd> end;
        app.start(engine, window).then([&end](BootstrapEnd ended) { end = ended; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return end.has_value(); }));
        ASSERT_EQ(end, BootstrapEnd::success);
    }
    reportUncaughtError(QStringLiteral("LateError"), QStringLiteral("after the app went"));
    emit engine.warnings({QQmlError()});
    QStandardPaths::setTestModeEnabled(false);
}

// The application made and gone before its event loop ever turned (its start still waiting on
// the window's set-up): nothing of the start is left behind (the leak checker of the sanitizer
// build sees it at exit).
TEST(AppStopTest, AnAppGoneBeforeItsEventLoopTurnedLeavesNothingBehind) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    FakeCore fake;
    fake.reset();
    LogCapture log;
    {
        PlimoApp app(partsOver(documents));
        QQmlEngine engine;
        QQuickWindow window;
        app.start(engine, window);
    }
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(u" | ERROR | ")) << line.toStdString();
    }
    QStandardPaths::setTestModeEnabled(false);
}

}  // namespace
