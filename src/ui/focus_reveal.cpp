/*
 * Both curves clamp progress to 0..1. The fade-out ends at 61/82 + 21/82 = 1, so the halo is 0 at
 * the end. Halfway through the fade-in, the halo is 1 − 0.5³ = 0.875.
 */
#include "ui/focus_reveal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double easeOutCubic(double t) {
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}

constexpr double kFadeInEnd = 11.0 / 82.0;
constexpr double kHoldEnd = 61.0 / 82.0;
constexpr double kFadeOut = 21.0 / 82.0;
constexpr double kBumpEnd = 0.22;

}  // namespace

double focusRevealHaloOpacity(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    if (p < kFadeInEnd) {
        return easeOutCubic(p / kFadeInEnd);
    }
    if (p <= kHoldEnd) {
        return 1.0;
    }
    return 1.0 - easeOutCubic(std::min(1.0, (p - kHoldEnd) / kFadeOut));
}

double focusRevealLift(double progress) {
    const double p = std::clamp(progress, 0.0, 1.0);
    if (p >= kBumpEnd) {
        return 0.0;
    }
    // Half a sine wave: 0 at progress 0, the 1.8 peak at 0.11, and back to 0 at 0.22.
    return 1.8 * std::sin(std::numbers::pi * p / kBumpEnd);
}
