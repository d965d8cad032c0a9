/*
 * Sorts a platform number into phone or not, and derives from that whether folders may be sent.
 */
#include "send/transfer/phone_rules.h"

#include "core2app/entity/device.pb.h"

bool isPhonePlatform(std::optional<int> platform) {
    // An absent platform is not a phone, so folders may be sent to it.
    return platform && (*platform == core2app_entity::PLATFORM_ANDROID ||
                        *platform == core2app_entity::PLATFORM_IOS);
}

bool takesFolders(std::optional<int> platform) {
    return !isPhonePlatform(platform);
}
