#include "media/thumbnails/thumbnail_builder.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include "media/thumbnails/image_thumbnail.h"
#include "media/thumbnails/native_video_thumbnail_helper.h"
#include "media/thumbnails/thumbnail_cache_dir.h"
#include "media/thumbnails/thumbnail_cache_key.h"

namespace {

QString mimeTypeByName(const QString& path) {
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// A non-empty regular file; a symlink in its place does not count and is never followed.
bool nonEmptyFile(const QString& path) {
    const QFileInfo info(path);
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
    return std::optional<QByteArray>();
}

Result<void, QString> writeFileAtomically(const QString& target, const QByteArray& bytes) {
    using Written = Result<void, QString>;
    if (nonEmptyFile(target)) {
        return Written::success();
    }
    // QSaveFile writes through a symlink, so one planted under the target's name is removed
    // first, and the write is given up when another takes its place before the file is opened.
    if (QFileInfo(target).isSymLink() && !QFile::remove(target)) {
        return Written::failure(u"cannot write " + target + u": a link stands in its place");
    }
    // Written under a temporary name in the same folder, flushed to disk, then renamed.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        return Written::failure(u"cannot write " + target + u": " + file.errorString());
    }
    if (QFileInfo(target).isSymLink()) {
        file.cancelWriting();
        return Written::failure(u"cannot write " + target + u": a link stands in its place");
    }
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Written::failure(u"cannot write " + target + u": " + error);
    }
    if (!file.commit()) {
        return Written::failure(
            (file.error() == QFileDevice::RenameError ? u"cannot rename into " : u"cannot write ") +
            target + u": " + file.errorString());
    }
    return Written::success();
}

ThumbnailJobResult runThumbnailJob(const ThumbnailJob& job) {
    ThumbnailJobResult result;
    const auto isCancelled = [&job] { return job.cancelled && job.cancelled->load(); };
    if (isCancelled()) {
        return result;
    }
    for (const QString& dir : {job.root, QString(job.root + u'/' + job.sessionId)}) {
        if (auto made = thumbnail_cache_dir::ensurePrivateDirectory(dir); made.hasError()) {
            result.path = Result<QString, QString>::failure(made.error());
            return result;
        }
    }
    const QString sessionDir = job.root + u'/' + job.sessionId;
    const QString base = sessionDir + u'/' + job.key;
    for (const QString& candidate : {QString(base + u".png"), QString(base + u".jpg")}) {
        if (nonEmptyFile(candidate)) {
            result.path = Result<QString, QString>::success(candidate);
            return result;
        }
    }
    result.decoded = true;
    const auto built = buildThumbnailBytesForPath(job.sourcePath, job.quality, job.cancelled.get());
    if (built.hasError()) {
        result.path = Result<QString, QString>::failure(built.error());
        return result;
    }
    const std::optional<QByteArray>& bytes = built.value();
    if (!bytes || bytes->isEmpty() || isCancelled()) {
        return result;
    }
    const QString target = base + u'.' + guessImageExt(*bytes);
    if (auto written = writeFileAtomically(target, *bytes); written.hasError()) {
        result.path = Result<QString, QString>::failure(written.error());
        return result;
    }
    result.path = Result<QString, QString>::success(target);
    return result;
}
