#include "platform/graphics.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/software_renderer.h"

namespace plimo::platform {
namespace {

// Whether the X server offers direct rendering on a graphics processor: Mesa's DRI2 or DRI3,
// or NVIDIA's own GLX. One round trip; none when the display is not X11.
std::optional<bool> x11DirectRendering() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return std::nullopt;
    }
    constexpr std::array<const char*, 3> kExtensions{"DRI3", "DRI2", "NV-GLX"};
    std::array<xcb_query_extension_cookie_t, kExtensions.size()> cookies{};
    for (size_t i = 0; i < kExtensions.size(); ++i) {
        cookies[i] = xcb_query_extension(
            connection, static_cast<uint16_t>(std::strlen(kExtensions[i])), kExtensions[i]);
    }
    bool direct = false;
    for (const xcb_query_extension_cookie_t cookie : cookies) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, cookie, nullptr);
        direct = direct || (reply != nullptr && reply->present != 0);
        std::free(reply);
    }
    return direct;
}

// The name of the OpenGL renderer a window would get; none when no context can be made. The
// driver stays loaded for the window's own context.
std::optional<std::string> openGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) {
        return std::nullopt;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        return std::nullopt;
    }
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    std::optional<std::string> renderer;
    if (name != nullptr) {
        renderer = std::string(name);
    }
    context.doneCurrent();
    return renderer;
}

std::optional<std::string> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name).toStdString();
}

}  // namespace

void chooseGraphics() {
    std::optional<std::string> userBackend = environmentValue("QT_QUICK_BACKEND");
    if (!userBackend) {
        userBackend = environmentValue("QSG_RHI_BACKEND");
    }
    const std::optional<bool> direct = userBackend ? std::nullopt : x11DirectRendering();
    if (useSoftwareQuick(userBackend, direct, openGlRenderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

}  // namespace plimo::platform
