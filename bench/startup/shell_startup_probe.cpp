// The desktop start as the program runs it: prints the time of the first frame drawn with the
// root view mounted (or, when start-up ended without a view, of the window's next frame).
// Arguments: the transfer core library to use; optionally a number of seconds to stay shown
// and idle, then print the share of one CPU used meanwhile. The idle time starts a few seconds
// after that frame, once the work the start leaves for after its first frame is done.
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>

#include "bootstrap/plimo_app.h"
#include "probe_report.h"

namespace {

// Pages preloaded after the first frame, the core's first replies and the first device snapshot.
constexpr int kSettleSeconds = 5;

}  // namespace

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
    // The first frame drawn with the root view in the window: the view is mounted while the core
    // starts, so that frame may come before start-up has ended. The GUI thread waits while the
    // scene is synchronised, so the window's content is read safely there.
    std::atomic<bool> syncedWithView{false};
    std::atomic<qint64> firstViewFrameNs{0};
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [&window, &syncedWithView] {
            syncedWithView = !window.contentItem()->childItems().isEmpty();
        },
        Qt::DirectConnection);
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&syncedWithView, &firstViewFrameNs] {
            qint64 none = 0;
            if (syncedWithView) {
                firstViewFrameNs.compare_exchange_strong(none, probe_report::monotonicNs());
            }
        },
        Qt::DirectConnection);
    plimo.start(engine, window).then([&window, &firstViewFrameNs, idleSeconds](BootstrapEnd end) {
        if (end == BootstrapEnd::stopped) {
            return;
        }
        const bool mounted = end == BootstrapEnd::success;
        const QString note =
            mounted ? QStringLiteral("shell mounted") : QStringLiteral("shell NOT mounted");
        const auto report = [note, idleSeconds](qint64 frameNs) {
            probe_report::print(frameNs, note);
            if (idleSeconds <= 0) {
                QCoreApplication::exit(0);
                return;
            }
            QTimer::singleShot(kSettleSeconds * 1000, [idleSeconds] {
                const qint64 wallStart = probe_report::monotonicNs();
                const qint64 cpuStart = probe_report::cpuNs();
                QTimer::singleShot(idleSeconds * 1000, [wallStart, cpuStart] {
                    const double wall = double(probe_report::monotonicNs() - wallStart);
                    const double cpu = double(probe_report::cpuNs() - cpuStart);
                    QTextStream(stdout) << "idle_cpu_percent: " << 100.0 * cpu / wall << "\n";
                    QCoreApplication::exit(0);
                });
            });
        };
        if (mounted && firstViewFrameNs != 0) {
            report(firstViewFrameNs);
            return;
        }
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &window,
            [report] { report(probe_report::monotonicNs()); }, Qt::SingleShotConnection);
        window.update();
    });
    // A start-up that never ends is a failure of the measurement, not a hang of the bench.
    QTimer::singleShot(30000 + (kSettleSeconds + idleSeconds) * 1000, &app,
                       [] { QCoreApplication::exit(2); });
    return QGuiApplication::exec();
}
