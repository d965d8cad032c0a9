/*
 * Turns one cold thumbnail request into a file on disk. runThumbnailJob makes the root and session
 * folders private. It then returns an existing non-empty <key>.png or .jpg, or else decodes the
 * source by its MIME type. The bytes are written through writeFileAtomically, which writes a
 * temporary file and renames it into place. The shared cancel flag is checked before any work and
 * again after decoding, so a cancelled job writes nothing new.
 */
#include "media/thumbnails/thumbnail_builder.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/thumbnails/image_thumbnail.h"
#include "media/thumbnails/native_video_thumbnail_helper.h"
#include "media/thumbnails/thumbnail_cache_dir.h"
#include "media/thumbnails/thumbnail_cache_key.h"

namespace {

QString mimeTypeByName(const QString& path) {
    // Built once and shared by every call and thread.
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// A non-empty regular file; a symlink in its place does not count and is never followed.
bool nonEmptyFile(const QString& path) {
    const QFileInfo info(path);
    // isSymLink is tested first because isFile and size would otherwise follow a link.
    return !info.isSymLink() && info.isFile() && info.size() > 0;
}

}  // namespace

Result<std::optional<QByteArray>, QString> buildThumbnailBytesForPath(
    const QString& path, const PreviewQualityConfig& quality, const std::atomic<bool>* cancelled) {
    const QString mime = mimeTypeByName(path);
    if (mime.startsWith(u"video/")) {
        auto bytes = NativeVideoThumbnailHelper::buildThumbnailBytes(
            int(quality.maxDimension), int(quality.quality), path, int(quality.maxDimension),
            cancelled);
        // Unlike the send-preview path, a video with no frame counts as a failure here and is
        // logged by the service.
        if (!bytes) {
            return QStringLiteral("no video frame");
        }
        return bytes;
    }
    if (mime.startsWith(u"image/")) {
        const ImageThumbnailResult image = buildImagePngFromFile(path, int(quality.maxDimension));
        if (image.hasError()) {
            return image.error();
        }
        if (image.value().isEmpty()) {
            return QStringLiteral("image has no pixels");
        }
        return std::optional<QByteArray>(image.value());
    }
    // A non-media file yields success with no bytes, which becomes an empty path.
    return std::optional<QByteArray>();
}

Result<void, QString> writeFileAtomically(const QString& target, const QByteArray& bytes) {
    using Written = Result<void, QString>;
    // Two jobs for the same key may race. The second one keeps the first one's file instead of
    // replacing it.
    if (nonEmptyFile(target)) {
        return Written::success();
    }
    // A cache file needs no sync: it is written under a fresh name in the same folder, created
    // exclusively (so never through a link), and renamed into place. The rename replaces a link
    // planted under the target's name instead of following it.
    const QString temporary =
        target + u".part-" + QString::number(QRandomGenerator::global()->generate64(), 16);
    QFile file(temporary);
    // NewOnly refuses an existing temporary name, so a planted file or link is never written
    // through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return Written::failure(u"cannot write " + target + u": " + file.errorString());
    }
    // A short write or failed flush removes the partial temporary file so it is not left behind.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        return Written::failure(u"cannot write " + target + u": " + error);
    }
    file.close();
    // rename within one folder replaces the target in one step, so readers see either no file or
    // the whole file.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return Written::failure(u"cannot rename into " + target + u": " + error);
    }
    return Written::success();
}

ThumbnailJobResult runThumbnailJob(const ThumbnailJob& job) {
    ThumbnailJobResult result;
    const auto isCancelled = [&job] { return job.cancelled && job.cancelled->load(); };
    // Checked before touching the disk, so a job queued behind a destroyed service does nothing.
    if (isCancelled()) {
        return result;
    }
    // The root is checked first, so it too must be a private directory of this user before the
    // session folder is made inside it.
    for (const QString& dir : {job.root, QString(job.root + u'/' + job.sessionId)}) {
        if (auto made = thumbnail_cache_dir::ensurePrivateDirectory(dir); made.hasError()) {
            result.path = Result<QString, QString>::failure(made.error());
            return result;
        }
    }
    const QString sessionDir = job.root + u'/' + job.sessionId;
    const QString base = sessionDir + u'/' + job.key;
    // PNG is probed before JPG because image thumbnails are PNG and video thumbnails are JPEG.
    for (const QString& candidate : {QString(base + u".png"), QString(base + u".jpg")}) {
        if (nonEmptyFile(candidate)) {
            result.path = Result<QString, QString>::success(candidate);
            return result;
        }
    }
    // Set before decoding, so a failed decode also counts as one.
    result.decoded = true;
    const auto built = buildThumbnailBytesForPath(job.sourcePath, job.quality, job.cancelled.get());
    if (built.hasError()) {
        result.path = Result<QString, QString>::failure(built.error());
        return result;
    }
    const std::optional<QByteArray>& bytes = built.value();
    // A cancel that arrives during decoding discards the bytes and returns the empty-path success.
    if (!bytes || bytes->isEmpty() || isCancelled()) {
        return result;
    }
    // The extension comes from the bytes, matching the .png or .jpg probed above.
    const QString target = base + u'.' + guessImageExt(*bytes);
    if (auto written = writeFileAtomically(target, *bytes); written.hasError()) {
        result.path = Result<QString, QString>::failure(written.error());
        return result;
    }
    result.path = Result<QString, QString>::success(target);
    return result;
}
