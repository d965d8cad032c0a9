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

// Whether to draw with Qt Quick's software adaptation, which repaints only what changed, rather
// than through OpenGL, which redraws the whole window each frame:
// - `userBackend`: a backend the user chose in the environment; any such choice is left to Qt.
// - `directRendering`: whether the X server lets clients draw on a graphics processor (none
//   when the display is not X11). Without it OpenGL can only rasterise on the processor, and
//   loading it to ask would cost the start a fifth of a second.
// - `glRenderer`: the OpenGL renderer's name, none without OpenGL; asked only when the rest
//   leaves the answer open.
bool useSoftwareQuick(const std::optional<std::string>& userBackend,
                      std::optional<bool> directRendering,
                      const std::function<std::optional<std::string>()>& glRenderer);

}  // namespace plimo::platform
