#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

#include "bootstrap/startup_failure.h"

// The fields of a start-up event, in the order they are reported.
using StartupFields = QList<std::pair<QString, QVariant>>;

// What start-up asks of telemetry: the telemetry facade in the program, fakes in tests.
class StartupTelemetry {
public:
    virtual ~StartupTelemetry() = default;

    // Creates the telemetry client.
    virtual StepTask init() = 0;
    virtual void reportLog(const QString& event, const StartupFields& fields) = 0;
    virtual void reportErrorLog(const QString& event, const StartupFields& fields) = 0;
    // An unhandled error: its type name, its text and its stack trace (may be empty).
    virtual void reportError(const QString& errorType, const QString& message,
                             const QString& stackTrace) = 0;
    virtual StepTask setDeviceContext(std::optional<QString> deviceId) = 0;
    virtual void startLifecycleTracking() = 0;
    virtual void updateNetworkType(const QString& type) = 0;
};

// Telemetry that reports nothing.
class NoOpStartupTelemetry : public StartupTelemetry {
public:
    StepTask init() override { co_return StepResult<>(); }
    void reportLog(const QString&, const StartupFields&) override {}
    void reportErrorLog(const QString&, const StartupFields&) override {}
    void reportError(const QString&, const QString&, const QString&) override {}
    StepTask setDeviceContext(std::optional<QString>) override { co_return StepResult<>(); }
    void startLifecycleTracking() override {}
    void updateNetworkType(const QString&) override {}
};
