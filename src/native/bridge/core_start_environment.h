#pragma once

#include <QString>

#include <functional>

#include "core2app/entity/device.pb.h"

// What the core is started with besides the ports. Each source throws
// std::exception when it cannot answer; tests hand in their own.
struct CoreStartEnvironment {
    std::function<QString()> documentsDirectory;
    std::function<QString()> deviceName;
    std::function<QString()> downloadPath;
    core2app_entity::DevicePlatform platform = core2app_entity::PLATFORM_UNKNOWN;

    // The documents folder, the system's device name, the default download
    // folder and the platform this program runs on.
    static CoreStartEnvironment system();
};
