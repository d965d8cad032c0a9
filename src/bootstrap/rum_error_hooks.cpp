#include "bootstrap/rum_error_hooks.h"

#include <QQmlEngine>

#include "bootstrap/startup_telemetry.h"
#include "monitoring/uncaught_error_hook.h"

void installRumErrorHooks(QQmlEngine* engine, std::shared_ptr<StartupTelemetry> telemetry) {
    if (engine != nullptr) {
        QObject::connect(engine, &QQmlEngine::warnings, engine,
                         [telemetry](const QList<QQmlError>& warnings) {
                             for (const QQmlError& warning : warnings) {
                                 telemetry->reportError(QStringLiteral("QQmlError"),
                                                        warning.toString(), QString());
                             }
                         });
    }
    setUncaughtErrorHandler(
        [telemetry](const QString& errorType, const QString& message, const QString& stackTrace) {
            telemetry->reportError(errorType, message, stackTrace);
        });
}
