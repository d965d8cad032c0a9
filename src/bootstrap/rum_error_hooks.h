#pragma once

#include <QMetaObject>

#include <memory>

class QQmlEngine;
class StartupTelemetry;

// The hooks `installRumErrorHooks` put in; they come out when this goes (the handler of
// unawaited work only while it is still theirs), so that nothing reaches telemetry that went.
class RumErrorHooks {
public:
    RumErrorHooks(QMetaObject::Connection warnings, quint64 handler);
    ~RumErrorHooks();
    RumErrorHooks(const RumErrorHooks&) = delete;
    RumErrorHooks& operator=(const RumErrorHooks&) = delete;

private:
    QMetaObject::Connection warnings_;
    quint64 handler_;
};

// Passes unhandled errors to telemetry: the errors and warnings of the views of `engine` (which
// it still prints as before) and the errors of work nobody waits for. `engine` may be null.
[[nodiscard]] std::unique_ptr<RumErrorHooks> installRumErrorHooks(
    QQmlEngine* engine, std::shared_ptr<StartupTelemetry> telemetry);
