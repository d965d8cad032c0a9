/*
 * Builds the environment the core starts with from the running system. Each source is a lambda, so
 * nothing is queried and nothing throws until a caller invokes it.
 */
#include "native/bridge/core_start_environment.h"

#include <stdexcept>

#include "common/utils/documents_directory.h"
#include "platform/default_download_path_helper.h"
#include "platform/device_name_helper.h"

CoreStartEnvironment CoreStartEnvironment::system() {
    CoreStartEnvironment environment;
    environment.documentsDirectory = [] {
        const auto directory = ::documentsDirectory();
        // A missing path and an empty path are treated alike, and both surface as
        // std::runtime_error.
        if (!directory || directory->isEmpty()) {
            throw std::runtime_error("the documents directory is not available");
        }
        return *directory;
    };
    environment.deviceName = [] { return DeviceNameHelper::getSystemDeviceName(); };
    environment.downloadPath = [] {
        const auto result = DefaultDownloadPathHelper::resolveDefaultDownloadPath();
        if (result.hasError()) {
            // The resolver's error text becomes the exception message.
            throw std::runtime_error(result.error().toStdString());
        }
        return result.value();
    };
#if defined(Q_OS_MACOS)
    environment.platform = core2app_entity::PLATFORM_MACOS;
#else
    environment.platform = core2app_entity::PLATFORM_LINUX;
#endif
    return environment;
}
