#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#include <exception>

#include "bootstrap/plimo_app.h"
#include "common/logger/message_handler.h"
#include "platform/graphics.h"

// The program that owns the process and the window and starts the application in it. It sets no
// size, style or title of its own: the application styles and shows the window itself. Closing
// the last window ends the process.
int main(int argc, char* argv[]) {
    installMessageHandler();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Plimo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Plimo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PLIMO_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(true);
    // Before the first window: every window draws with the backend chosen here.
    plimo::platform::chooseGraphics();

    // Made before the engine and the window: its services go after them.
    PlimoApp plimo;
    QQmlEngine engine;
    QQuickWindow window;
    // The start-up sequence reports its own failures; what escapes it is a fault of the program
    // (a service asked for before its owner made it, say): stop with it, never an empty window.
    plimo.start(engine, window)
        .then([] {},
              [](const std::exception& fault) { qFatal("start-up failed: %s", fault.what()); });
    return QGuiApplication::exec();
}
