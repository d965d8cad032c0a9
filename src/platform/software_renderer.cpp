/*
 * Decides whether Qt Quick draws in software by looking at the user's backend choice, then X11
 * direct rendering, then the OpenGL renderer name, in that order.
 */
#include "platform/software_renderer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace plimo::platform {

bool isSoftwareRasteriser(std::string_view glRenderer) {
    // Lowercased so that names such as "LLVMPIPE" or "Software Rasterizer" match. A name matches
    // when it contains any listed word anywhere.
    std::string lower(glRenderer);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> kNames{"llvmpipe", "softpipe", "swrast",
                                                     "software rasterizer"};
    return std::any_of(kNames.begin(), kNames.end(), [&lower](std::string_view name) {
        return lower.find(name) != std::string::npos;
    });
}

bool useSoftwareQuick(const std::optional<std::string>& userBackend,
                      std::optional<bool> directRendering,
                      const std::function<std::optional<std::string>()>& glRenderer) {
    if (userBackend) {
        return false;
    }
    // Only an explicit false decides here; an unknown answer on a non-X11 display goes on to ask
    // OpenGL.
    if (directRendering == false) {
        return true;
    }
    const std::optional<std::string> renderer = glRenderer();
    // A missing or empty renderer name counts as software.
    return !renderer || renderer->empty() || isSoftwareRasteriser(*renderer);
}

}  // namespace plimo::platform
