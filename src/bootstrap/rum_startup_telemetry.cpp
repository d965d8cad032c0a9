#include "bootstrap/rum_startup_telemetry.h"

#include <stdexcept>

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

QCoro::Task<void> RumStartupTelemetry::init() {
    RumFacade& facade = source_();
    facade_ = &facade;
    if (!co_await facade.init()) {
        throw std::runtime_error("the package information could not be read");
    }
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

QCoro::Task<void> RumStartupTelemetry::setDeviceContext(std::optional<QString> deviceId) {
    if (facade_) {
        co_await facade_->setDeviceContext(std::move(deviceId));
    }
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
