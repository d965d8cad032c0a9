// Unhandled errors of the views and of unawaited work reach telemetry once the hooks are in.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlError>

#include <gtest/gtest.h>

#include <memory>

#include "bootstrap/rum_error_hooks.h"
#include "bootstrap/startup_telemetry.h"
#include "monitoring/uncaught_error_hook.h"

using namespace Qt::StringLiterals;

namespace {

class ErrorRecordingTelemetry : public NoOpStartupTelemetry {
public:
    void reportError(const QString& errorType, const QString& message,
                     const QString& stackTrace) override {
        errors << errorType + u" | "_s + message + u" | "_s + stackTrace;
    }
    QStringList errors;
};

TEST(RumErrorHooksTest, ViewErrorsAndUnawaitedFailuresAreReported) {
    QQmlEngine engine;
    auto telemetry = std::make_shared<ErrorRecordingTelemetry>();

    // Before the hooks nothing is reported.
    reportUncaughtError(u"WindowSetupError"_s, u"early"_s);
    const auto hooks = installRumErrorHooks(&engine, telemetry);

    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { property int size: missingObject.width }", QUrl());
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    reportUncaughtError(u"WindowSetupError"_s, u"native window failed"_s, u"at styleAndShow"_s);
    setUncaughtErrorHandler({});

    ASSERT_EQ(telemetry->errors.size(), 2) << telemetry->errors.join(u'\n').toStdString();
    EXPECT_TRUE(telemetry->errors[0].startsWith(u"QQmlError | "_s));
    EXPECT_TRUE(telemetry->errors[0].contains(u"missingObject"_s));
    EXPECT_EQ(telemetry->errors[1], u"WindowSetupError | native window failed | at styleAndShow"_s);
}

// The hooks come out when their owner lets them go: neither a view's warning nor unawaited work
// reaches that telemetry after, and a handler installed after them stays.
TEST(RumErrorHooksTest, TheHooksComeOutWhenTheyGo) {
    QQmlEngine engine;
    auto telemetry = std::make_shared<ErrorRecordingTelemetry>();
    auto hooks = installRumErrorHooks(&engine, telemetry);
    hooks.reset();
    emit engine.warnings({QQmlError()});
    reportUncaughtError(u"LateError"_s, u"after the hooks went"_s);
    EXPECT_TRUE(telemetry->errors.isEmpty()) << telemetry->errors.join(u'\n').toStdString();

    hooks = installRumErrorHooks(&engine, telemetry);
    QStringList later;
    setUncaughtErrorHandler(
        [&later](const QString& type, const QString&, const QString&) { later << type; });
    hooks.reset();
    reportUncaughtError(u"LateError"_s, u"to the later handler"_s);
    setUncaughtErrorHandler({});
    EXPECT_EQ(later, QStringList{u"LateError"_s});
    EXPECT_TRUE(telemetry->errors.isEmpty()) << telemetry->errors.join(u'\n').toStdString();
}

}  // namespace
