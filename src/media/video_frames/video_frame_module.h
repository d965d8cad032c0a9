#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The video decoder lives in a module of its own, loaded on the first video: the FFmpeg
// libraries it needs would otherwise be loaded (and relocated) at every program start.

// The module's file name on this platform.
inline QString videoFrameModuleFileName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("libplimo_video_frames.dylib");
#else
    return QStringLiteral("libplimo_video_frames.so");
#endif
}

// The one function the module exports: the frame at `timeMs` of the video at `path`, fitted
// into width x height, as JPEG of the given quality. `bytes` stays empty when the video has no
// frame at that time; `error` says what failed.
using ExtractVideoFrameFunction = void (*)(const QString& path, int64_t timeMs, int width,
                                           int height, int quality, QByteArray& bytes,
                                           QString& error);
inline constexpr const char* kExtractVideoFrameSymbol = "plimoExtractVideoFrame";
