/*
 * Supplies real-user-monitoring context. The default provider's coroutines complete at once with
 * the application version and the OS product name, leaving their other fields empty. The platform
 * name is fixed at compile time: macOS, Linux, or "unknown".
 */
#include "common/monitoring/rum_context_provider.h"

#include <QCoreApplication>
#include <QSysInfo>

namespace {

class DefaultProvider : public RumContextProvider {
public:
    QCoro::Task<std::optional<RumPackageInfo>> packageInfo() override {
        co_return RumPackageInfo{QCoreApplication::applicationVersion(), QString()};
    }
    QCoro::Task<std::optional<RumDeviceInfo>> deviceInfo() override {
        co_return RumDeviceInfo{QString(), QSysInfo::prettyProductName()};
    }
};

}  // namespace

std::shared_ptr<RumContextProvider> defaultRumContextProvider() {
    return std::make_shared<DefaultProvider>();
}

QString rumPlatformName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#else
    return QStringLiteral("unknown");
#endif
}
