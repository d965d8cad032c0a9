/*
 * Forwards start-up telemetry to a RumFacade. init() fetches the facade from the source, keeps a
 * pointer to it and awaits the facade's init. Each report method passes through that pointer and
 * does nothing while it is still null, that is, before init() has run. Event fields become a
 * RumFields object with UTF-8 keys.
 */
#include "bootstrap/rum_startup_telemetry.h"

#include "monitoring/rum_facade.h"

namespace {

RumFields toRumFields(const StartupFields& fields) {
    RumFields out = RumFields::object();
    for (const auto& [key, value] : fields) {
        out[key.toStdString()] = rumValue(value);
    }
    return out;
}

}  // namespace

RumStartupTelemetry::RumStartupTelemetry(FacadeSource facade) : source_(std::move(facade)) {}

StepTask RumStartupTelemetry::init() {
    RumFacade& facade = source_();
    // Kept before the await, so reports made while the facade's init runs already reach it.
    facade_ = &facade;
    const bool ready = co_await facade.init();
    if (!ready) {
        co_return StartupFailure{QStringLiteral("TelemetryError"),
                                 QStringLiteral("the package information could not be read")};
    }
    co_return StepResult<>();
}

void RumStartupTelemetry::reportLog(const QString& event, const StartupFields& fields) {
    if (facade_) {
        facade_->reportLog(event, toRumFields(fields));
    }
}

void RumStartupTelemetry::reportErrorLog(const QString& event, const StartupFields& fields) {
    if (facade_) {
        facade_->reportErrorLog(event, toRumFields(fields));
    }
}

void RumStartupTelemetry::reportError(const QString& errorType, const QString& message,
                                      const QString& stackTrace) {
    if (facade_) {
        facade_->reportError(errorType, message, stackTrace);
    }
}

// Before init() the device context is dropped and the step still succeeds.
StepTask RumStartupTelemetry::setDeviceContext(std::optional<QString> deviceId) {
    if (facade_) {
        co_await facade_->setDeviceContext(std::move(deviceId));
    }
    co_return StepResult<>();
}

void RumStartupTelemetry::startLifecycleTracking() {
    if (facade_) {
        facade_->startLifecycleTracking();
    }
}

void RumStartupTelemetry::updateNetworkType(const QString& type) {
    if (facade_) {
        facade_->updateNetworkType(type);
    }
}
