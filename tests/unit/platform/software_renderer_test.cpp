#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/software_renderer.h"

namespace plimo::platform {
namespace {

struct RendererCase {
    std::optional<std::string> userBackend;
    std::optional<std::string> renderer;
    bool software;
};

TEST(SoftwareRendererTest, PicksTheSoftwareAdaptationOnlyForARasteriserOnTheProcessor) {
    const RendererCase cases[] = {
        {std::nullopt, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {std::nullopt, "softpipe", true},
        {std::nullopt, "Mesa DRI swrast", true},
        {std::nullopt, "Software Rasterizer", true},
        {std::nullopt, "LLVMPIPE", true},
        {std::nullopt, "", true},
        {std::nullopt, std::nullopt, true},
        {std::nullopt, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {std::nullopt, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {std::nullopt, "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {std::nullopt, "virgl (Intel(R) UHD Graphics 620)", false},
        {"software", "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"rhi", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {"opengl", std::nullopt, false},
        {"", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
    };
    for (const RendererCase& c : cases) {
        bool asked = false;
        const bool software = useSoftwareQuick(c.userBackend, [&] {
            asked = true;
            return c.renderer;
        });
        const std::string name =
            c.renderer.value_or("(no OpenGL)") + " / user: " + c.userBackend.value_or("(none)");
        EXPECT_EQ(software, c.software) << name;
        // A user's own choice needs no OpenGL context to be made.
        EXPECT_EQ(asked, !c.userBackend.has_value()) << name;
    }
}

}  // namespace
}  // namespace plimo::platform
