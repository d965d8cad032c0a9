#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

struct RumPackageInfo {
    QString version;
    QString buildNumber;
};

// Model and OS release of this computer; empty when unknown.
struct RumDeviceInfo {
    QString model;
    QString osRelease;
};

// What telemetry reads of the package and the device. Start-up hands in the
// one backed by the package-information helper.
class RumContextProvider {
public:
    virtual ~RumContextProvider() = default;
    // None when the information cannot be read.
    virtual QCoro::Task<std::optional<RumPackageInfo>> packageInfo() = 0;
    virtual QCoro::Task<std::optional<RumDeviceInfo>> deviceInfo() = 0;
};

class PackageInfoHelper;

// The package and device information of `helper`; none where it fails.
std::shared_ptr<RumContextProvider> packageInfoRumContext(PackageInfoHelper& helper);

// Over the process's package-information helper.
std::shared_ptr<RumContextProvider> defaultRumContextProvider();

// The platform this program runs on, as telemetry names it.
QString rumPlatformName();
