#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/error/result.h"

// One JPEG still frame of a video, through the FFmpeg libraries. Blocking: call it
// on a worker thread.
class NativeVideoThumbnailHelper {
public:
    // One attempt: JPEG bytes (empty when the video has no frame at that time), or an error.
    using FrameResult = Result<QByteArray, QString>;
    using FrameSource = std::function<FrameResult(int64_t timeMs)>;

    // Tries 1000, 3000, 0, 5000 and 8000 ms in turn; the first non-empty frame wins.
    // Once `cancelled` is set no further time is tried.
    static std::optional<QByteArray> buildThumbnailBytes(
        int width, int quality, const QString& path, int height,
        const std::atomic<bool>* cancelled = nullptr);

    // The same ladder over any frame source.
    static std::optional<QByteArray> firstFrameOfLadder(
        const QString& path, const FrameSource& frameAt,
        const std::atomic<bool>* cancelled = nullptr);

    // The frame at `timeMs`, fitted into width x height, as JPEG of the given quality.
    static FrameResult extractFrame(const QString& path, int64_t timeMs, int width, int height,
                                    int quality);
};
