// The desktop start as the program runs it: prints the time of the first frame after the root
// view was mounted (or, when start-up ended without a view, of the window's next frame).
// Arguments: the transfer core library to use; optionally a number of seconds to stay shown
// and idle after that frame, then print the share of one CPU used meanwhile.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include "bootstrap/plimo_app.h"
#include "probe_report.h"

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Plimo"));
    QGuiApplication::setOrganizationName(QStringLiteral("PlimoStartupProbe"));
    const int idleSeconds = argc > 2 ? QByteArray(argv[2]).toInt() : 0;

    AppServicesParts parts;
    if (argc > 1) {
        parts.coreLibrary = QString::fromLocal8Bit(argv[1]);
    }
    PlimoApp plimo(std::move(parts));
    QQmlEngine engine;
    QQuickWindow window;
    plimo.start(engine, window).then([&window, idleSeconds](BootstrapEnd end) {
        const QString note = end == BootstrapEnd::success ? QStringLiteral("shell mounted")
                                                          : QStringLiteral("shell NOT mounted");
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [note, idleSeconds] {
                probe_report::print(probe_report::monotonicNs(), note);
                if (idleSeconds <= 0) {
                    QCoreApplication::exit(0);
                    return;
                }
                const qint64 wallStart = probe_report::monotonicNs();
                const qint64 cpuStart = probe_report::cpuNs();
                QTimer::singleShot(idleSeconds * 1000, [wallStart, cpuStart] {
                    const double wall = double(probe_report::monotonicNs() - wallStart);
                    const double cpu = double(probe_report::cpuNs() - cpuStart);
                    QTextStream(stdout) << "idle_cpu_percent: " << 100.0 * cpu / wall << "\n";
                    QCoreApplication::exit(0);
                });
            },
            Qt::SingleShotConnection);
        window.update();
    });
    // A start-up that never ends is a failure of the measurement, not a hang of the bench.
    QTimer::singleShot(30000 + idleSeconds * 1000, &app, [] { QCoreApplication::exit(2); });
    return QGuiApplication::exec();
}
