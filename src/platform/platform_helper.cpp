/*
 * Maps a device platform to the icon drawn beside it: phones, computers, Windows and web each get
 * their own icon, and anything else gets a fallback.
 */
#include "platform/platform_helper.h"

#include "bridge/proto_enum.h"
#include "core2app/entity/device.pb.h"

QString PlatformHelper::toIcon(core2app_entity::DevicePlatform platform) {
    switch (readEnum(platform)) {
        case core2app_entity::PLATFORM_ANDROID:
        case core2app_entity::PLATFORM_IOS:
            return QStringLiteral("smartphone");
        case core2app_entity::PLATFORM_LINUX:
        case core2app_entity::PLATFORM_MACOS:
            return QStringLiteral("laptop");
        case core2app_entity::PLATFORM_WINDOWS:
            return QStringLiteral("monitor");
        case core2app_entity::PLATFORM_WEB:
            return QStringLiteral("globe");
        // Unknown or unlisted platforms get this icon.
        default:
            return QStringLiteral("smartphone-nfc");
    }
}

QString PlatformHelper::iconFor(int platform) const {
    // Turns the view's plain number into the enum first, so the same mapping applies.
    return toIcon(readEnum<core2app_entity::DevicePlatform>(platform));
}
