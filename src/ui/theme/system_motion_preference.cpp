/*
 * Unknown settings never count; for example, (nullopt, false) still reduces motion.
 */
#include "ui/theme/system_motion_preference.h"

bool motionReducedBy(std::optional<uint> reducedMotion, std::optional<bool> enableAnimations) {
    return (reducedMotion && *reducedMotion == 1) || (enableAnimations && !*enableAnimations);
}
