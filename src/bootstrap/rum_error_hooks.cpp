/*
 * Routes unhandled errors into a StartupTelemetry through two hooks and ties their removal to one
 * RumErrorHooks object: QML engine warnings through a signal connection, and uncaught errors
 * through a process-wide handler known by the id its setter returns.
 */
#include "bootstrap/rum_error_hooks.h"

#include <QQmlEngine>

#include "bootstrap/startup_telemetry.h"
#include "monitoring/uncaught_error_hook.h"

RumErrorHooks::RumErrorHooks(QMetaObject::Connection warnings, quint64 handler)
    : warnings_(std::move(warnings)), handler_(handler) {}

RumErrorHooks::~RumErrorHooks() {
    // With a null engine the connection was never made, and disconnecting it does nothing.
    QObject::disconnect(warnings_);
    clearUncaughtErrorHandler(handler_);
}

std::unique_ptr<RumErrorHooks> installRumErrorHooks(QQmlEngine* engine,
                                                    std::shared_ptr<StartupTelemetry> telemetry) {
    QMetaObject::Connection warnings;
    if (engine != nullptr) {
        // The engine is also the context object, so Qt drops this connection when the engine is
        // destroyed.
        warnings = QObject::connect(engine, &QQmlEngine::warnings, engine,
                                    [telemetry](const QList<QQmlError>& errors) {
                                        for (const QQmlError& warning : errors) {
                                            telemetry->reportError(QStringLiteral("QQmlError"),
                                                                   warning.toString(), QString());
                                        }
                                    });
    }
    const quint64 handler = setUncaughtErrorHandler(
        [telemetry](const QString& errorType, const QString& message, const QString& stackTrace) {
            telemetry->reportError(errorType, message, stackTrace);
        });
    return std::make_unique<RumErrorHooks>(std::move(warnings), handler);
}
