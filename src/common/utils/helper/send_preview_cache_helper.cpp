/*
 * Builds send-preview thumbnails off the calling thread. Blocking helpers pick a builder by the
 * file's MIME type, guessed from its name, and either return the bytes or write them into the
 * outgoing cache folder. The coroutine methods run these helpers through QtConcurrent and resume
 * with their result. The documents path is process-wide state behind a mutex, and a preview file
 * is written only after it has been set.
 */
#include "common/utils/helper/send_preview_cache_helper.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QMutex>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <chrono>

#include "common/logger/app_logger.h"
#include "common/utils/helper/image_thumbnail.h"
#include "common/utils/helper/native_video_thumbnail_helper.h"
#include "common/utils/helper/thumbnail_builder.h"
#include "common/utils/helper/thumbnail_cache_key.h"

namespace {

// Guards documentsPath, which the setter and getter may reach from different threads.
QMutex documentsMutex;
std::optional<QString> documentsPath;

struct BytesResult {
    std::optional<QByteArray> bytes;
    QString error;
};

// A video gives a frame at kPreviewDimension with kVideoQuality, an image gives a PNG, and
// anything else gives no bytes and no error. Empty output is logged and reported as no bytes; an
// error is set only when the image decoder gave one.
BytesResult buildBytesBlocking(const QString& path) {
    static const QMimeDatabase database;
    const QString mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    BytesResult result;
    if (mime.startsWith(u"video/")) {
        result.bytes = NativeVideoThumbnailHelper::buildThumbnailBytes(
            SendPreviewCacheHelper::kPreviewDimension, SendPreviewCacheHelper::kVideoQuality, path,
            SendPreviewCacheHelper::kPreviewDimension);
        if (!result.bytes || result.bytes->isEmpty()) {
            logger().warn(u"[SendPreviewCache] build thumbnail failed (video empty), path=" + path);
            result.bytes.reset();
        }
        return result;
    }
    if (mime.startsWith(u"image/")) {
        ImageThumbnailResult image =
            buildImagePngFromFile(path, SendPreviewCacheHelper::kPreviewDimension);
        if (!image.error.isEmpty()) {
            result.error = image.error;
            return result;
        }
        if (image.png.isEmpty()) {
            logger().warn(u"[SendPreviewCache] build thumbnail failed (image empty), path=" + path);
            return result;
        }
        result.bytes = image.png;
        return result;
    }
    logger().debug(u"[SendPreviewCache] skip thumbnail build (non-media), path=" + path +
                   u", mime=" + mime);
    return result;
}

// Names the file from the current time in microseconds, a hex hash of the source path, and the
// extension guessed from the bytes. Repeated sends of one source therefore land in separate files.
PreviewFileResult writePreviewBlocking(const QString& documents, const QString& path) {
    PreviewFileResult result;
    const BytesResult built = buildBytesBlocking(path);
    // No bytes and no error, as for a non-media file, yields a result with neither path nor error.
    if (!built.bytes || built.bytes->isEmpty()) {
        result.error = built.error;
        return result;
    }
    const QString dir = SendPreviewCacheHelper::outgoingDirectory(documents);
    if (!QDir().mkpath(dir)) {
        result.error = u"cannot create " + dir;
        return result;
    }
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const QString target = dir + u'/' + QString::number(micros) + u'_' +
                           QString::number(qHash(path), 16) + u'.' + guessImageExt(*built.bytes);
    if (QString error = writeFileAtomically(target, *built.bytes); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    result.path = target;
    return result;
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
    QFuture<BytesResult> pending = QtConcurrent::run(&buildBytesBlocking, path);
    const BytesResult result = co_await pending;
    // Only a decoder error is logged here; empty outputs were already logged by the blocking
    // builder.
    if (!result.error.isEmpty()) {
        logger().warn(u"[SendPreviewCache] build thumbnail failed, path=" + path, result.error);
    }
    co_return result.bytes;
}

QCoro::Task<PreviewFileResult> SendPreviewCacheHelper::buildPreviewPathForPath(QString path) {
    // The path is read once, before going off-thread. Without it nothing is built and an empty
    // result is returned.
    const std::optional<QString> documents = documentsDirectoryPath();
    if (!documents) {
        co_return PreviewFileResult{};
    }
    QFuture<PreviewFileResult> pending = QtConcurrent::run(&writePreviewBlocking, *documents, path);
    co_return co_await pending;
}
