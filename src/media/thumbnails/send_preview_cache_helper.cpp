/*
 * Produces previews for outgoing transfers: either raw cover bytes, or a preview file under the
 * documents folder. The MIME type is chosen by file extension only. Videos give a JPEG frame and
 * images a PNG, both 240 pixels, and anything else gives none. Blocking work runs on Qt's global
 * thread pool through QtConcurrent. The coroutines only await it and log failures. Preview files
 * exist only once a documents path has been set; until then the file request returns none.
 */
#include "media/thumbnails/send_preview_cache_helper.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QMutex>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <chrono>

#include "common/logger/app_logger.h"
#include "media/thumbnails/image_thumbnail.h"
#include "media/thumbnails/native_video_thumbnail_helper.h"
#include "media/thumbnails/thumbnail_builder.h"
#include "media/thumbnails/thumbnail_cache_key.h"

namespace {

// Guards documentsPath, which may be set and read from different threads.
QMutex documentsMutex;
std::optional<QString> documentsPath;

// The preview bytes; none for a file that is no media or gave an empty picture.
using BytesResult = Result<std::optional<QByteArray>, QString>;

BytesResult buildBytesBlocking(const QString& path) {
    static const QMimeDatabase database;
    const QString mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    // Looked up by extension only, so a renamed file is classified by its new name.
    if (mime.startsWith(u"video/")) {
        std::optional<QByteArray> bytes = NativeVideoThumbnailHelper::buildThumbnailBytes(
            SendPreviewCacheHelper::kPreviewDimension, SendPreviewCacheHelper::kVideoQuality, path,
            SendPreviewCacheHelper::kPreviewDimension);
        // An empty or missing video frame is logged and returned as "none", not as an error.
        if (!bytes || bytes->isEmpty()) {
            logger().warn(u"[SendPreviewCache] build thumbnail failed (video empty), path=" + path);
            bytes.reset();
        }
        return bytes;
    }
    if (mime.startsWith(u"image/")) {
        const ImageThumbnailResult image =
            buildImagePngFromFile(path, SendPreviewCacheHelper::kPreviewDimension);
        if (image.hasError()) {
            // Image decode failures propagate as errors; the caller logs them.
            return image.error();
        }
        if (image.value().isEmpty()) {
            logger().warn(u"[SendPreviewCache] build thumbnail failed (image empty), path=" + path);
            return std::optional<QByteArray>();
        }
        return std::optional<QByteArray>(image.value());
    }
    logger().debug(u"[SendPreviewCache] skip thumbnail build (non-media), path=" + path +
                   u", mime=" + mime);
    return std::optional<QByteArray>();
}

PreviewFileResult writePreviewBlocking(const QString& documents, const QString& path) {
    const BytesResult built = buildBytesBlocking(path);
    if (built.hasError()) {
        return built.error();
    }
    // A non-media file writes nothing and is no error.
    if (!built.value()) {
        return std::optional<QString>();
    }
    const QByteArray& bytes = *built.value();
    const QString dir = SendPreviewCacheHelper::outgoingDirectory(documents);
    // mkpath creates the whole outgoing chain and succeeds if it already exists.
    if (!QDir().mkpath(dir)) {
        return QString(u"cannot create " + dir);
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The name is the current microseconds, then the path's hash in hex, then the extension
    // guessed from the bytes. For example, 1000 µs and hash 0x2a give "1000_2a.png". The timestamp
    // keeps repeated sends of one path apart.
    const QString target = dir + u'/' + QString::number(micros) + u'_' +
                           QString::number(qHash(path), 16) + u'.' + guessImageExt(bytes);
    // The atomic write never leaves a cut-off preview under the final name.
    if (auto written = writeFileAtomically(target, bytes); written.hasError()) {
        return written.error();
    }
    return std::optional<QString>(target);
}

}  // namespace

void SendPreviewCacheHelper::setDocumentsDirectoryPath(std::optional<QString> path) {
    QMutexLocker lock(&documentsMutex);
    documentsPath = std::move(path);
}

std::optional<QString> SendPreviewCacheHelper::documentsDirectoryPath() {
    QMutexLocker lock(&documentsMutex);
    return documentsPath;
}

QString SendPreviewCacheHelper::outgoingDirectory(const QString& documentsDirectory) {
    return documentsDirectory + u"/send_preview_cache/outgoing";
}

QCoro::Task<std::optional<QByteArray>> SendPreviewCacheHelper::buildThumbnailBytesForPath(
    QString path) {
    // Runs on the global pool; errors are logged here, so callers only see none.
    QFuture<BytesResult> pending = QtConcurrent::run(&buildBytesBlocking, path);
    const BytesResult result = co_await pending;
    if (result.hasError()) {
        logger().warn(u"[SendPreviewCache] build thumbnail failed, path=" + path, result.error());
        co_return std::nullopt;
    }
    co_return result.value();
}

QCoro::Task<PreviewFileResult> SendPreviewCacheHelper::buildPreviewPathForPath(QString path) {
    const std::optional<QString> documents = documentsDirectoryPath();
    // With no documents path set yet, no file is written and no error is reported.
    if (!documents) {
        co_return std::optional<QString>();
    }
    QFuture<PreviewFileResult> pending = QtConcurrent::run(&writePreviewBlocking, *documents, path);
    co_return co_await pending;
}
