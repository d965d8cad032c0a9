// The desktop start as the program runs it: prints the time of the first frame after the root
// view was mounted (or, when start-up ended without a view, of the window's next frame).
// Argument: the transfer core library to use.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "bootstrap/main_desktop.h"
#include "core_ffi/core_ffi.h"
#include "probe_report.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Plimo"));
    QGuiApplication::setOrganizationName(QStringLiteral("PlimoStartupProbe"));
    if (argc > 1) {
        CoreFfi::setLibraryPath(QString::fromLocal8Bit(argv[1]));
    }

    QQmlEngine engine;
    QQuickWindow window;
    DesktopMain::run(engine, window).then([&window](BootstrapEnd end) {
        const QString note = end == BootstrapEnd::success ? QStringLiteral("shell mounted")
                                                          : QStringLiteral("shell NOT mounted");
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [note] {
            probe_report::print(probe_report::monotonicNs(), note);
            QCoreApplication::exit(0);
        });
        window.update();
    });
    // A start-up that never ends is a failure of the measurement, not a hang of the bench.
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(2); });
    return QGuiApplication::exec();
}
