/*
 * Gathers the program's package details and this computer's device details, keeps each in a cache
 * after a successful fetch, and writes them to the log as a boxed banner.
 * PackageInfoSource::system reads the values from Qt's application object and QSysInfo. The
 * helper's getters fetch through the source only while their cache is empty and then return copies
 * from it. printInfo combines the package info with the device identifier and passes each line
 * from infoBanner to the log function.
 */
#include "platform/package_info_helper.h"

#include "common/process/process_service.h"

#include <QCoreApplication>
#include <QSysInfo>

#include "common/logger/app_logger.h"

#ifndef PLIMO_BUILD_NUMBER
// Builds given no build number report "0".
#define PLIMO_BUILD_NUMBER "0"
#endif
#ifndef PLIMO_BUILD_SIGNATURE
#define PLIMO_BUILD_SIGNATURE ""
#endif

namespace {

QString padded(const QString& value) {
    // Pads the value with blanks to 36 characters; a longer value is kept whole because truncation
    // is off, so its row comes out wider.
    return value.leftJustified(36, QLatin1Char(' '), false);
}

QString rule(QChar left, QChar right) {
    // A horizontal border: 58 double-line characters between the given end characters, which pick
    // a corner or a junction.
    return left + QString(58, QChar(0x2550)) + right;
}

}  // namespace

PackageInfoSource PackageInfoSource::system() {
    PackageInfoSource source;
    source.packageInfo = []() -> QCoro::Task<PackageInfo> {
        // The package name joins the organisation domain and the application name with a dot, so
        // domain d and name n give "d.n"; with no domain it is the name alone. No installer store
        // is reported.
        co_return PackageInfo{QCoreApplication::applicationName(),
                              QCoreApplication::organizationDomain().isEmpty()
                                  ? QCoreApplication::applicationName()
                                  : QCoreApplication::organizationDomain() + QLatin1Char('.') +
                                        QCoreApplication::applicationName(),
                              QCoreApplication::applicationVersion(),
                              QStringLiteral(PLIMO_BUILD_NUMBER),
                              QStringLiteral(PLIMO_BUILD_SIGNATURE),
                              std::nullopt};
    };
    source.deviceInfo = []() -> QCoro::Task<DeviceInfo> {
        // An empty machine identifier is stored as none, so getDeviceId later shows "N/A".
        const QByteArray id = QSysInfo::machineUniqueId();
        co_return DeviceInfo{
            QSysInfo::machineHostName(), QSysInfo::currentCpuArchitecture(),
            QSysInfo::prettyProductName(),
            id.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(id))};
    };
#ifdef Q_OS_MACOS
    source.isMacOS = true;
#endif
    return source;
}

PackageInfoHelper& PackageInfoHelper::instance() {
    return ProcessService<PackageInfoHelper>::current();
}

// Without a log function, banner lines go to the app logger at info level.
PackageInfoHelper::PackageInfoHelper(PackageInfoSource source,
                                     std::function<void(const QString&)> logInfo)
    : source_(std::move(source)),
      logInfo_(logInfo ? std::move(logInfo) : [](const QString& line) { logger().info(line); }),
      package_(std::make_shared<std::optional<PackageInfo>>()),
      device_(std::make_shared<std::optional<DeviceInfo>>()) {}

QCoro::Task<PackageInfo> PackageInfoHelper::getPackageInfo() {
    // The cache outlives this helper's calls, so a late answer lands in it safely.
    auto cache = package_;
    // Two calls that both start before the first answer arrives will each fetch, and the later
    // answer overwrites the earlier one.
    if (!*cache) {
        PackageInfo info = co_await source_.packageInfo();
        *cache = info;
    }
    PackageInfo result = **cache;
    co_return result;
}

QCoro::Task<DeviceInfo> PackageInfoHelper::getDeviceInfo() {
    auto cache = device_;
    if (!*cache) {
        DeviceInfo info = co_await source_.deviceInfo();
        *cache = info;
    }
    DeviceInfo result = **cache;
    co_return result;
}

QCoro::Task<QString> PackageInfoHelper::getDeviceId() {
    // Off macOS the device information is never fetched just to build the ID.
    if (!source_.isMacOS) {
        co_return QStringLiteral("Unknown");
    }
    const DeviceInfo info = co_await getDeviceInfo();
    co_return info.systemId.value_or(QStringLiteral("N/A"));
}

QCoro::Task<void> PackageInfoHelper::printInfo() {
    const PackageInfo package = co_await getPackageInfo();
    // The package info is fetched first; a throw from either fetch ends printInfo before any line
    // is logged.
    const QString deviceId = co_await getDeviceId();
    for (const QString& line : infoBanner(package, deviceId)) {
        logInfo_(line);
    }
}

// Returns one string per banner line: the top border with a newline before it, the title, six
// package rows, the device heading, the device row, and the bottom border with a newline after it.
// A missing installer store shows "N/A".
QStringList PackageInfoHelper::infoBanner(const PackageInfo& package, const QString& deviceId) {
    const QString separator = rule(QChar(0x2560), QChar(0x2563));
    const QString bar = QStringLiteral("║");
    auto row = [&](const QString& label, const QString& value) -> QString {
        return bar + label + padded(value) + bar;
    };
    return {
        QLatin1Char('\n') + rule(QChar(0x2554), QChar(0x2557)),
        QStringLiteral("║                Application Information                   ║"),
        separator,
        row(QStringLiteral(" App Name:        "), package.appName),
        row(QStringLiteral(" Package Name:    "), package.packageName),
        row(QStringLiteral(" Version:         "), package.version),
        row(QStringLiteral(" Build Number:    "), package.buildNumber),
        row(QStringLiteral(" Build Signature: "), package.buildSignature),
        row(QStringLiteral(" Installer Store: "),
            package.installerStore.value_or(QStringLiteral("N/A"))),
        separator,
        QStringLiteral("║                   Device Information                     ║"),
        separator,
        row(QStringLiteral(" Device ID:       "), deviceId),
        rule(QChar(0x255A), QChar(0x255D)) + QLatin1Char('\n'),
    };
}
