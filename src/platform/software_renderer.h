// The rule that picks Qt Quick's software adaptation over OpenGL: plain logic, no Qt Quick.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace plimo::platform {

// Whether an OpenGL renderer name (GL_RENDERER) names a rasteriser that runs on the processor
// (Mesa's llvmpipe, softpipe or swrast).
bool isSoftwareRasteriser(std::string_view glRenderer);

// Whether to draw with Qt Quick's software adaptation, which repaints only what changed: when
// OpenGL is only a software rasteriser, or there is none (`glRenderer` gives no name).
// `userBackend` is a backend the user chose in the environment: any such choice is left to Qt,
// and OpenGL is not asked then.
bool useSoftwareQuick(const std::optional<std::string>& userBackend,
                      const std::function<std::optional<std::string>()>& glRenderer);

}  // namespace plimo::platform
