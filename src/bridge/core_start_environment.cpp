/*
 * Builds the values the core starts with, either read from the running system or fixed by the
 * caller. Each string comes from a source that is called later and may fail with a reason.
 */
#include "bridge/core_start_environment.h"

#include "common/utils/documents_directory.h"
#include "platform/default_download_path_helper.h"
#include "platform/device_name_helper.h"

CoreStartEnvironment CoreStartEnvironment::system() {
    CoreStartEnvironment environment;
    environment.documentsDirectory = []() -> Result<QString, QString> {
        const auto directory = ::documentsDirectory();
        // An absent directory and an empty one both fail, so this source never answers an empty
        // documents path.
        if (!directory || directory->isEmpty()) {
            return Result<QString, QString>::failure(
                QStringLiteral("the documents directory is not available"));
        }
        return Result<QString, QString>::success(*directory);
    };
    environment.deviceName = [] {
        return Result<QString, QString>::success(DeviceNameHelper::getSystemDeviceName());
    };
    environment.downloadPath = [] {
        return DefaultDownloadPathHelper::resolveDefaultDownloadPath();
    };
#if defined(Q_OS_MACOS)
    environment.platform = core2app_entity::PLATFORM_MACOS;
#else
    environment.platform = core2app_entity::PLATFORM_LINUX;
#endif
    return environment;
}

CoreStartEnvironment CoreStartEnvironment::fixed(const QString& documents,
                                                 const QString& deviceName,
                                                 const QString& downloadPath,
                                                 core2app_entity::DevicePlatform platform) {
    // Each source captures its own copy of the string and answers it as a success on every call;
    // unlike system(), an empty string is not refused.
    const auto always = [](QString value) -> Source {
        return [value] { return Result<QString, QString>::success(value); };
    };
    CoreStartEnvironment environment;
    environment.documentsDirectory = always(documents);
    environment.deviceName = always(deviceName);
    environment.downloadPath = always(downloadPath);
    environment.platform = platform;
    return environment;
}
