#pragma once

#include <functional>

#include "bootstrap/startup_telemetry.h"

class RumFacade;

// Start-up's telemetry over the telemetry facade (the process's one in the program). With no
// report id or endpoint configured the facade stays without a client and all of this reports
// nothing. The facade is reached first by init(); when that fails, nothing is reported.
class RumStartupTelemetry : public StartupTelemetry {
public:
    using FacadeSource = std::function<RumFacade&()>;

    // The facade `facade` gives, asked once by init().
    explicit RumStartupTelemetry(FacadeSource facade);

    // Throws when the facade or its client could not be created (the package information is
    // unreadable).
    StepTask init() override;
    void reportLog(const QString& event, const StartupFields& fields) override;
    void reportErrorLog(const QString& event, const StartupFields& fields) override;
    void reportError(const QString& errorType, const QString& message,
                     const QString& stackTrace) override;
    StepTask setDeviceContext(std::optional<QString> deviceId) override;
    // Session start and the application's state changes; not waited for.
    void startLifecycleTracking() override;
    void updateNetworkType(const QString& type) override;

private:
    FacadeSource source_;
    RumFacade* facade_ = nullptr;
};
