#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// Real media files written by the tests themselves.
namespace media_fixtures {

// A JPEG whose pixels are `stored` and whose EXIF orientation tag is `orientation`.
bool writeJpegWithExifOrientation(const QString& path, QSize stored, int orientation);
// Any format the image plugins can write ("png", "webp", "jpg").
bool writeImage(const QString& path, QSize size, const char* format);
bool writeSvg(const QString& path, QSize size);
bool writeBytes(const QString& path, const QByteArray& bytes);

// A video of `durationMs` at 25 frames/s through the FFmpeg libraries: H.264 when the
// encoder exists, else MPEG-4 part 2. Answers the codec name used, or none.
std::optional<QString> writeVideo(const QString& path, QSize size, int durationMs);

// Size of the image in an encoded file, after its EXIF orientation.
QSize imageSize(const QString& path);

template <class T>
QCoro::Task<std::optional<T>> optionalOf(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}

// Runs the task on the event loop until it ends. Through an optional: waitFor wants a
// default value, which a Result has not.
template <class T>
T await(QCoro::Task<T>&& task) {
    return *QCoro::waitFor(optionalOf(std::move(task)));
}
inline void await(QCoro::Task<void>&& task) {
    QCoro::waitFor(std::move(task));
}

}  // namespace media_fixtures
