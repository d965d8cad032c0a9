/*
 * Builds cached thumbnails for files. buildThumbnailBytesForPath chooses a video frame or a PNG by
 * MIME type, writeFileAtomically stores bytes through QSaveFile, and runThumbnailJob joins them
 * under <root>/<session>/<key>. The job makes both folders private and returns an existing .png or
 * .jpg at once. Otherwise it decodes and writes, checking the shared cancel flag before starting
 * and again after decoding.
 */
#include "common/utils/helper/thumbnail_builder.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include "common/utils/helper/image_thumbnail.h"
#include "common/utils/helper/native_video_thumbnail_helper.h"
#include "common/utils/helper/thumbnail_cache_dir.h"
#include "common/utils/helper/thumbnail_cache_key.h"

namespace {

QString mimeTypeByName(const QString& path) {
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// A non-empty regular file; a symlink in its place does not count and is never followed.
bool nonEmptyFile(const QString& path) {
    // isSymLink is tested first, so isFile and size are never taken from a link's target.
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile() && info.size() > 0;
}

}  // namespace

std::optional<QByteArray> buildThumbnailBytesForPath(const QString& path,
                                                     const PreviewQualityConfig& quality,
                                                     QString* error,
                                                     const std::atomic<bool>* cancelled) {
    const QString mime = mimeTypeByName(path);
    if (mime.startsWith(u"video/")) {
        auto bytes = NativeVideoThumbnailHelper::buildThumbnailBytes(
            int(quality.maxDimension), int(quality.quality), path, int(quality.maxDimension),
            cancelled);
        if (!bytes && error) {
            *error = QStringLiteral("no video frame");
        }
        return bytes;
    }
    if (mime.startsWith(u"image/")) {
        ImageThumbnailResult image = buildImagePngFromFile(path, int(quality.maxDimension));
        // An empty PNG covers both a decoder failure and a zero-area image; the error text tells
        // them apart.
        if (image.png.isEmpty()) {
            if (error) {
                *error =
                    image.error.isEmpty() ? QStringLiteral("image has no pixels") : image.error;
            }
            return std::nullopt;
        }
        return image.png;
    }
    // Other MIME types leave `error` untouched, which callers read as "not media".
    return std::nullopt;
}

QString writeFileAtomically(const QString& target, const QByteArray& bytes) {
    // An existing non-empty regular file wins, so jobs racing on one key keep whichever file
    // landed first.
    if (nonEmptyFile(target)) {
        return QString();
    }
    // QSaveFile writes through a symlink, so one planted under the target's name is removed
    // first, and the write is given up when another takes its place before the file is opened.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target)) {
        return u"cannot write " + target + u": a link stands in its place";
    }
    // Written under a temporary name in the same folder, flushed to disk, then renamed.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return u"cannot write " + target + u": " + file.errorString();
    }
    if (QFileInfo(target).isSymLink()) {
        file.cancelWriting();
        return u"cannot write " + target + u": a link stands in its place";
    }
    // A short write cancels, so no partial file is renamed into place. The error text is taken
    // before cancelWriting runs.
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return u"cannot write " + target + u": " + error;
    }
    // commit flushes and renames. A rename failure gets its own wording, so the log separates it
    // from a write failure.
    if (!file.commit()) {
        return (file.error() == QFileDevice::RenameError ? u"cannot rename into "
                                                         : u"cannot write ") +
               target + u": " + file.errorString();
    }
    return QString();
}

ThumbnailJobResult runThumbnailJob(const ThumbnailJob& job) {
    ThumbnailJobResult result;
    // A null cancel pointer means the job can never be cancelled.
    const auto isCancelled = [&job] { return job.cancelled && job.cancelled->load(); };
    if (isCancelled()) {
        return result;
    }
    if (QString error = thumbnail_cache_dir::ensurePrivateDirectory(job.root); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    const QString sessionDir = job.root + u'/' + job.sessionId;
    if (QString error = thumbnail_cache_dir::ensurePrivateDirectory(sessionDir); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    const QString base = sessionDir + u'/' + job.key;
    // Either extension is accepted because the stored extension comes from the thumbnail bytes,
    // not from the request.
    for (const QString& candidate : {QString(base + u".png"), QString(base + u".jpg")}) {
        if (nonEmptyFile(candidate)) {
            result.path = candidate;
            return result;
        }
    }
    // Set before decoding so the caller can tell a cache hit from a fresh decode, even when the
    // decode fails.
    result.decoded = true;
    const std::optional<QByteArray> bytes =
        buildThumbnailBytesForPath(job.sourcePath, job.quality, &result.error, job.cancelled.get());
    // A cancel seen after decoding drops the bytes, so a service that has gone away causes no new
    // file.
    if (!bytes || bytes->isEmpty() || isCancelled()) {
        return result;
    }
    const QString target = base + u'.' + guessImageExt(*bytes);
    if (QString error = writeFileAtomically(target, *bytes); !error.isEmpty()) {
        result.error = error;
        return result;
    }
    result.path = target;
    return result;
}
