#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
    QString buildSignature;
    std::optional<QString> installerStore;
};

struct DeviceInfo {
    QString computerName;
    QString model;
    QString osRelease;
    std::optional<QString> systemId;
};

// Where the package and device information come from; each may throw.
struct PackageInfoSource {
    std::function<QCoro::Task<PackageInfo>()> packageInfo;
    std::function<QCoro::Task<DeviceInfo>()> deviceInfo;
    bool isMacOS = false;

    // This program's package information and this computer's device information.
    static PackageInfoSource system();
};

// Fetches the package and device information once per process and keeps them for every later
// caller. A failure is passed on and nothing is kept, so the next call asks again.
class PackageInfoHelper {
public:
    // The application's helper (see ProcessService).
    static PackageInfoHelper& instance();
    explicit PackageInfoHelper(PackageInfoSource source,
                               std::function<void(const QString&)> logInfo = {});

    QCoro::Task<PackageInfo> getPackageInfo();
    QCoro::Task<DeviceInfo> getDeviceInfo();
    // macOS: the system identifier or "N/A"; elsewhere "Unknown".
    QCoro::Task<QString> getDeviceId();
    // Writes the information banner to the app log, one info line each.
    QCoro::Task<void> printInfo();

    static QStringList infoBanner(const PackageInfo& package, const QString& deviceId);

private:
    PackageInfoSource source_;
    std::function<void(const QString&)> logInfo_;
    std::shared_ptr<std::optional<PackageInfo>> package_;
    std::shared_ptr<std::optional<DeviceInfo>> device_;
};
