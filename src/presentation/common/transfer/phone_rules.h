#pragma once

#include <optional>

#include "core2app/entity/device.pb.h"

// Whether a device is a phone (Android or iOS).
inline bool isPhonePlatform(std::optional<core2app_entity::DevicePlatform> platform) {
    return platform && (*platform == core2app_entity::PLATFORM_ANDROID ||
                        *platform == core2app_entity::PLATFORM_IOS);
}

// Folders go to computers only: a phone is never sent one.
inline bool takesFolders(std::optional<core2app_entity::DevicePlatform> platform) {
    return !isPhonePlatform(platform);
}
