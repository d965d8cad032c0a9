#import <AppKit/AppKit.h>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>

#import "main_window.h"

#include "bootstrap/main_desktop.h"

// Qt's own application delegate stays in place: closing the last window ends the process
// (quitOnLastWindowClosed) and it already declares secure restorable state. The platform
// facilities are Qt's, in-process, so there are no plug-ins to register.
int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Plimo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Plimo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(PLIMO_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(true);

    QQmlEngine engine;
    QQuickWindow window;
    window.create();
    MainWindow::awake(window);
    DesktopMain::run(engine, window);
    return QGuiApplication::exec();
}
