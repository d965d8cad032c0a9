/*
 * Caps page content at 860. For example, 1200 gives 860 and 500 stays 500; infinite or NaN gives
 * 860, and zero or negative gives 0.
 */
#include "ui/desktop_adaptive_content_width.h"

#include <cmath>

namespace {

constexpr double kContentLimit = 860.0;

}  // namespace

double resolveDesktopAdaptiveContentWidth(double maxWidth) {
    if (std::isinf(maxWidth) || std::isnan(maxWidth)) {
        return kContentLimit;
    }
    if (maxWidth <= 0) {
        return 0;
    }
    return maxWidth < kContentLimit ? maxWidth : kContentLimit;
}
