/*
 * Gathers frame timings from the top-level Qt Quick windows and the durations of record updates
 * into one program-wide window of counters. It logs averages once the window holds 120 frames,
 * then starts again. Render-thread signals stamp a shared FrameTiming, and at each swap a copy is
 * queued to qApp, so the counters are updated only from qApp's thread. Only the windows that exist
 * at the first ensureStarted call are watched.
 */
#include "records/support/record_list_perf_metrics.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include "common/logger/app_logger.h"
#include "common/time/clock.h"

namespace {

// Counters of the current window; refreshes counts record updates, which arrive independently of
// frames.
struct Window {
    int frames = 0;
    int jank = 0;
    int64_t buildTotalUs = 0;
    int64_t worstBuildUs = 0;
    int refreshes = 0;
    int64_t refreshTotalUs = 0;
};

bool started = false;
Window window;
// A function-local static lets tests swap the clock; it starts as the system clock.
Clock*& frameClockSlot() {
    static Clock* current = &Clock::system();
    return current;
}

int64_t nowUs() {
    return frameClockSlot()->monotonic().count();
}

// Measures each frame of a Qt Quick window: the scene sync as the build, the render as the
// raster. The stages and the swap run on the render thread, which may start the next frame
// before the UI thread gets to this one: the swap hands the UI thread a copy.
void watch(QQuickWindow* quick) {
    // The dynamic property marks a window that is already watched, so a second call does not
    // connect twice.
    if (quick == nullptr || quick->property("_plimoFrameTimings").toBool()) {
        return;
    }
    quick->setProperty("_plimoFrameTimings", true);
    // Shared by the five lambdas that run on the render thread.
    auto frame = std::make_shared<RecordListPerfMetrics::FrameTiming>();
    QObject::connect(
        quick, &QQuickWindow::beforeSynchronizing, quick,
        [frame] { frame->buildStartUs = nowUs(); }, Qt::DirectConnection);
    QObject::connect(
        quick, &QQuickWindow::afterSynchronizing, quick,
        [frame] { frame->buildFinishUs = nowUs(); }, Qt::DirectConnection);
    QObject::connect(
        quick, &QQuickWindow::beforeRendering, quick, [frame] { frame->rasterStartUs = nowUs(); },
        Qt::DirectConnection);
    QObject::connect(
        quick, &QQuickWindow::afterRendering, quick, [frame] { frame->rasterFinishUs = nowUs(); },
        Qt::DirectConnection);
    QObject::connect(
        quick, &QQuickWindow::frameSwapped, quick,
        [frame] {
            // The timing is copied by value into the queued call, so the render thread may
            // overwrite the shared one for the next frame meanwhile.
            QMetaObject::invokeMethod(
                qApp, [done = *frame] { RecordListPerfMetrics::onFrameTimings({done}); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

}  // namespace

void RecordListPerfMetrics::ensureStarted() {
    if (started) {
        return;
    }
    started = true;
    // Without a GUI application there are no windows to watch; started is already true, so later
    // calls do not retry.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    for (QWindow* top : QGuiApplication::topLevelWindows()) {
        watch(qobject_cast<QQuickWindow*>(top));
    }
}

void RecordListPerfMetrics::markRecordUpdate(std::chrono::microseconds duration) {
    ++window.refreshes;
    window.refreshTotalUs += duration.count();
}

void RecordListPerfMetrics::onFrameTimings(const std::vector<FrameTiming>& batch) {
    if (batch.empty()) {
        return;
    }
    for (const FrameTiming& frame : batch) {
        const int64_t build = frame.buildFinishUs - frame.buildStartUs;
        const int64_t raster = frame.rasterFinishUs - frame.rasterStartUs;
        ++window.frames;
        // A frame counts as jank when build plus raster exceeds 16 ms, for example 9 ms + 8 ms =
        // 17 ms.
        if (build + raster > kJankUs) {
            ++window.jank;
        }
        window.buildTotalUs += build;
        window.worstBuildUs = std::max(window.worstBuildUs, build);
    }
    // The window closes on the batch that reaches 120 frames, so a large batch can leave it
    // holding more than 120.
    if (window.frames < kWindowFrames) {
        return;
    }
    // For example, 6 janky frames out of 120 give 5.0%; the worst build is truncated to whole
    // milliseconds.
    const double jank = double(window.jank) / window.frames * 100.0;
    const double avgBuild = double(window.buildTotalUs) / window.frames / 1000.0;
    const int64_t worst = window.worstBuildUs / 1000;
    // With no updates the average would divide by zero, so it reads 0.00.
    const QString avgRefresh =
        window.refreshes == 0
            ? QStringLiteral("0.00")
            : QString::number(double(window.refreshTotalUs) / window.refreshes / 1000.0, 'f', 2);
    logger().info(u"[RecordListPerf] window=" + QString::number(window.frames) + u" frames, jank=" +
                  QString::number(jank, 'f', 1) + u"%, avgBuild=" +
                  QString::number(avgBuild, 'f', 2) + u"ms, worstBuild=" + QString::number(worst) +
                  u"ms, recordUpdates=" + QString::number(window.refreshes) +
                  u", avgRecordUpdate=" + avgRefresh + u"ms");
    // The record-update counters reset along with the frames, so updates are reported per frame
    // window.
    window = Window{};
}

void RecordListPerfMetrics::resetForTest(Clock* frameClock) {
    frameClockSlot() = frameClock != nullptr ? frameClock : &Clock::system();
    started = false;
    window = Window{};
}
