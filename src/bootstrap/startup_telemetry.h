#pragma once

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <optional>

// What start-up asks of telemetry. The telemetry facade implements it; until then the no-op sink.
class StartupTelemetry {
public:
    virtual ~StartupTelemetry() = default;

    // Creates the telemetry client; may throw.
    virtual QCoro::Task<void> init() = 0;
    virtual void reportLog(const QString& event, const QVariantMap& fields) = 0;
    virtual void reportErrorLog(const QString& event, const QVariantMap& fields) = 0;
    // An unhandled error with its stack trace (may be empty).
    virtual void reportError(const QString& error, const QString& stackTrace) = 0;
    virtual QCoro::Task<void> setDeviceContext(std::optional<QString> deviceId) = 0;
    virtual void startLifecycleTracking() = 0;
    virtual void updateNetworkType(const QString& type) = 0;
};

// Telemetry that reports nothing.
class NoOpStartupTelemetry : public StartupTelemetry {
public:
    QCoro::Task<void> init() override { co_return; }
    void reportLog(const QString&, const QVariantMap&) override {}
    void reportErrorLog(const QString&, const QVariantMap&) override {}
    void reportError(const QString&, const QString&) override {}
    QCoro::Task<void> setDeviceContext(std::optional<QString>) override { co_return; }
    void startLifecycleTracking() override {}
    void updateNetworkType(const QString&) override {}
};
