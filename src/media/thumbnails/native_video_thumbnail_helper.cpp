/*
 * Extracts a still frame from a video through a decoder module loaded from the program's library
 * folder, trying a fixed list of times until one yields bytes. buildThumbnailBytes runs
 * extractFrame through the ladder in firstFrameOfLadder. extractFrame calls the module's exported
 * function, which fills a byte array and an error string.
 */
#include "media/thumbnails/native_video_thumbnail_helper.h"

#include <QLibrary>

#include <array>

#include "common/logger/app_logger.h"
#include "media/video_frames/video_frame_module.h"
#include "platform/program_library_path.h"

namespace {

constexpr std::array<int64_t, 5> kFrameTimesMs = {1000, 3000, 0, 5000, 8000};

// The decoder module, loaded once; null with the reason when it cannot be.
struct VideoFrameModule {
    ExtractVideoFrameFunction extract = nullptr;
    QString error;
};

const VideoFrameModule& videoFrameModule() {
    // Because this is a function-local static, the library is loaded and the symbol resolved once,
    // thread-safely. A failed load is kept and never retried.
    static const VideoFrameModule module = [] {
        VideoFrameModule loaded;
        // The QLibrary object goes out of scope, but destroying a QLibrary does not unload the
        // library, so the resolved pointer stays usable.
        QLibrary library(programLibraryPath(videoFrameModuleFileName()));
        library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        loaded.extract =
            reinterpret_cast<ExtractVideoFrameFunction>(library.resolve(kExtractVideoFrameSymbol));
        if (loaded.extract == nullptr) {
            loaded.error = u"video decoding is not available: " + library.errorString();
        }
        return loaded;
    }();
    return module;
}

}  // namespace

std::optional<QByteArray> NativeVideoThumbnailHelper::buildThumbnailBytes(
    int width, int quality, const QString& path, int height, const std::atomic<bool>* cancelled) {
    return firstFrameOfLadder(
        path,
        [&](int64_t timeMs) {
            // The size is checked inside each attempt, so a bad size fails and is logged at every
            // time in the ladder before the result is none.
            if (width < 1 || height < 1) {
                return FrameResult::failure(
                    QStringLiteral("width and height must be greater than 0"));
            }
            return extractFrame(path, timeMs, width, height, quality);
        },
        cancelled);
}

std::optional<QByteArray> NativeVideoThumbnailHelper::firstFrameOfLadder(
    const QString& path, const FrameSource& frameAt, const std::atomic<bool>* cancelled) {
    for (const int64_t timeMs : kFrameTimesMs) {
        // Cancellation is seen only between attempts; a frame already being extracted runs to its
        // end.
        if (cancelled != nullptr && cancelled->load()) {
            return std::nullopt;
        }
        const FrameResult result = frameAt(timeMs);
        const QString suffix = u", timeMs=" + QString::number(timeMs) + u", seekSupported=true";
        // Errors and empty frames both move on to the next time; none is returned only when every
        // time has been tried.
        if (result.hasError()) {
            logger().warn(u"[NativeVideoThumbnail] failed, path=" + path + suffix, result.error());
            continue;
        }
        if (result.value().isEmpty()) {
            logger().debug(u"[NativeVideoThumbnail] empty, path=" + path + suffix);
            continue;
        }
        logger().debug(u"[NativeVideoThumbnail] success, path=" + path + u", bytes=" +
                       QString::number(result.value().size()) + suffix);
        return result.value();
    }
    return std::nullopt;
}

NativeVideoThumbnailHelper::FrameResult NativeVideoThumbnailHelper::extractFrame(
    const QString& path, int64_t timeMs, int width, int height, int quality) {
    const VideoFrameModule& module = videoFrameModule();
    if (module.extract == nullptr) {
        return FrameResult::failure(module.error);
    }
    QByteArray bytes;
    QString error;
    module.extract(path, timeMs, width, height, quality, bytes, error);
    // Failure is judged by the error text alone. Empty bytes without an error count as success,
    // which the ladder then treats as no frame.
    if (!error.isEmpty()) {
        return FrameResult::failure(error);
    }
    return FrameResult::success(bytes);
}
