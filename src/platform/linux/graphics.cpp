#include "platform/graphics.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <optional>
#include <string>

#include "platform/software_renderer.h"

namespace plimo::platform {
namespace {

// The name of the OpenGL renderer a window would get; none when no context can be made.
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
    if (useSoftwareQuick(userBackend, openGlRenderer)) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

}  // namespace plimo::platform
