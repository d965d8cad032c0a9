/*
 * Checks useSoftwareQuick against a table in which each case gives an optional user backend, an
 * optional direct-rendering flag and the renderer name the callback would return, plus the
 * expected answer and whether the callback ran. Per the table, any user backend, even an empty
 * one, yields false without asking. A false direct-rendering flag yields true without asking.
 * Otherwise the renderer decides, and a missing or empty name counts as software.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/software_renderer.h"

namespace plimo::platform {
namespace {

constexpr auto kLlvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
// A hardware renderer that gives false when asked, and that a user backend or missing direct
// rendering overrides without being asked.
constexpr auto kNvidia = "NVIDIA GeForce RTX 3060/PCIe/SSE2";

struct RendererCase {
    // Any present value counts as the user's choice, as the empty-string case shows.
    std::optional<std::string> userBackend;
    // Absent means the display is not X11, as the failure label built below shows.
    std::optional<bool> directRendering;
    std::optional<std::string> renderer;
    bool software;
    // True when the renderer callback must have been called.
    bool rendererAsked;
};

TEST(SoftwareRendererTest, PicksTheSoftwareAdaptationOnlyForARasteriserOnTheProcessor) {
    const RendererCase cases[] = {
        // The renderer decides when the display leaves it open.
        {std::nullopt, std::nullopt, kLlvmpipe, true, true},
        {std::nullopt, true, kLlvmpipe, true, true},
        {std::nullopt, std::nullopt, "softpipe", true, true},
        {std::nullopt, std::nullopt, "Mesa DRI swrast", true, true},
        {std::nullopt, std::nullopt, "Software Rasterizer", true, true},
        {std::nullopt, std::nullopt, "LLVMPIPE", true, true},
        {std::nullopt, std::nullopt, "", true, true},
        {std::nullopt, std::nullopt, std::nullopt, true, true},
        {std::nullopt, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false, true},
        {std::nullopt, true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false,
         true},
        {std::nullopt, true, kNvidia, false, true},
        {std::nullopt, std::nullopt, "virgl (Intel(R) UHD Graphics 620)", false, true},
        // An X server without direct rendering leaves only the processor: OpenGL is not asked.
        {std::nullopt, false, kNvidia, true, false},
        {std::nullopt, false, std::nullopt, true, false},
        // The user's own choice wins, and nothing is asked.
        {"software", true, kNvidia, false, false},
        {"rhi", false, kLlvmpipe, false, false},
        {"opengl", std::nullopt, std::nullopt, false, false},
        {"", std::nullopt, kLlvmpipe, false, false},
    };
    for (const RendererCase& c : cases) {
        bool asked = false;
        // The callback only flips a flag and hands back the case's renderer, so a case that
        // expects no question fails if useSoftwareQuick calls it anyway.
        const bool software = useSoftwareQuick(c.userBackend, c.directRendering, [&] {
            asked = true;
            return c.renderer;
        });
        // The label on each failure names the renderer, the user backend and the direct-rendering
        // state, so a failing row can be told apart from the others.
        const std::string name =
            c.renderer.value_or("(no OpenGL)") + " / user: " + c.userBackend.value_or("(none)") +
            " / direct: " + (c.directRendering ? (*c.directRendering ? "yes" : "no") : "(not X11)");
        EXPECT_EQ(software, c.software) << name;
        EXPECT_EQ(asked, c.rendererAsked) << name;
    }
}

}  // namespace
}  // namespace plimo::platform
