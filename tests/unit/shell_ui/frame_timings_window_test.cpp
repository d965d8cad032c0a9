#include <QCoreApplication>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <thread>

#include "records/support/record_list_perf_metrics.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using namespace std::chrono_literals;

// Runs `step` on a thread of its own, as the threaded render loop runs a frame's stages.
template <typename Step>
void onRenderThread(Step step) {
    std::thread thread(step);
    thread.join();
}

// The render thread may start the next frame before the UI thread takes the last one: every
// frame still counts with the times of its own stages.
TEST(RecordListFrameTimings, FramesKeepTheirOwnTimesWhenTheNextOneHasBegun) {
    LogCapture log(QStringLiteral("plimo.app"));
    FakeClock clock;
    RecordListPerfMetrics::resetForTest(&clock);
    QQuickWindow window;
    RecordListPerfMetrics::ensureStarted();

    for (int i = 0; i < RecordListPerfMetrics::kWindowFrames; ++i) {
        onRenderThread([&window] { emit window.beforeSynchronizing(); });
        clock.advance(2ms);
        onRenderThread([&window] {
            emit window.afterSynchronizing();
            emit window.beforeRendering();
        });
        clock.advance(15ms);
        onRenderThread([&window] {
            emit window.afterRendering();
            emit window.frameSwapped();
        });
        clock.advance(1ms);
    }
    onRenderThread([&window] { emit window.beforeSynchronizing(); });
    QCoreApplication::sendPostedEvents();

    const QStringList lines = log.messages();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(),
              QStringLiteral("[RecordListPerf] window=120 frames, jank=100.0%, avgBuild=2.00ms, "
                             "worstBuild=2ms, recordUpdates=0, avgRecordUpdate=0.00ms"));
    RecordListPerfMetrics::resetForTest();
}

}  // namespace
