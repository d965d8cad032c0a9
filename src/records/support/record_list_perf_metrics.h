#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

class Clock;
class QQuickWindow;

// Frame-timing and record-refresh statistics of the whole program, written to the app log once
// per window of at least 120 frames.
class RecordListPerfMetrics {
public:
    struct FrameTiming {
        int64_t buildStartUs = 0;
        int64_t buildFinishUs = 0;
        int64_t rasterStartUs = 0;
        int64_t rasterFinishUs = 0;
    };

    static constexpr int kWindowFrames = 120;
    static constexpr int64_t kJankUs = 16000;

    // The first call starts counting the frames of the application's windows; later calls
    // do nothing.
    static void ensureStarted();
    static void markRecordUpdate(std::chrono::microseconds duration);
    // One batch of frames (the frame source calls it; tests too).
    static void onFrameTimings(const std::vector<FrameTiming>& batch);
    // Forgets the window and the started flag and times frames by `frameClock` (the system's
    // when null) (tests).
    static void resetForTest(Clock* frameClock = nullptr);
};
