/*
 * Adapts the package-information helper to the telemetry provider interface, turning a thrown
 * std::exception into an empty result with a debug log, and names the platform chosen at build
 * time.
 */
#include "monitoring/rum_context_provider.h"

#include <QDebug>

#include <exception>

#include "monitoring/monitoring_log.h"
#include "platform/package_info_helper.h"

namespace {

class PackageInfoContext : public RumContextProvider {
public:
    explicit PackageInfoContext(PackageInfoHelper& helper) : helper_(helper) {}

    // Only std::exception is caught; it is logged and turned into none.
    QCoro::Task<std::optional<RumPackageInfo>> packageInfo() override {
        try {
            const PackageInfo info = co_await helper_.getPackageInfo();
            co_return RumPackageInfo{info.version, info.buildNumber};
        } catch (const std::exception& error) {
            qCDebug(lcRumMonitor) << "[RumMonitor] package information failed:" << error.what();
        }
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<RumDeviceInfo>> deviceInfo() override {
        try {
            const DeviceInfo info = co_await helper_.getDeviceInfo();
            co_return RumDeviceInfo{info.model, info.osRelease};
        } catch (const std::exception& error) {
            qCDebug(lcRumMonitor) << "[RumMonitor] device information failed:" << error.what();
        }
        co_return std::nullopt;
    }

private:
    PackageInfoHelper& helper_;
};

}  // namespace

// The provider keeps a reference to helper, which must outlive it.
std::shared_ptr<RumContextProvider> packageInfoRumContext(PackageInfoHelper& helper) {
    return std::make_shared<PackageInfoContext>(helper);
}

std::shared_ptr<RumContextProvider> defaultRumContextProvider() {
    return packageInfoRumContext(PackageInfoHelper::instance());
}

// Platforms other than macOS and Linux are named unknown.
QString rumPlatformName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QStringLiteral("unknown");
#endif
}
