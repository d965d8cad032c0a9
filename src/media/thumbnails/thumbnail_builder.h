#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

#include "common/error/result.h"
#include "media/thumbnails/preview_config.h"

// Bytes of a thumbnail by the file's MIME type (looked up by name): a JPEG frame for
// "video/", a PNG for "image/", none for anything else; or why a media file gave none.
// A video stops trying further frames once `cancelled` is set. Blocking.
Result<std::optional<QByteArray>, QString> buildThumbnailBytesForPath(
    const QString& path, const PreviewQualityConfig& quality,
    const std::atomic<bool>* cancelled = nullptr);

// One cold thumbnail request, run on a worker thread.
struct ThumbnailJob {
    QString root;
    QString sessionId;
    QString key;
    QString sourcePath;
    PreviewQualityConfig quality;
    // Set when the service that asked is gone: the job ends early and writes nothing new.
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

struct ThumbnailJobResult {
    // The thumbnail ("" when the file simply is no media), or why none, for the log.
    Result<QString, QString> path = Result<QString, QString>::success(QString());
    bool decoded = false;
};

// Finds <root>/<session>/<key>.png|.jpg, else decodes and writes it under a
// temporary name and renames it into place, so a cut-off file is never served.
ThumbnailJobResult runThumbnailJob(const ThumbnailJob& job);

// Writes bytes to `target` through a temporary file in the same folder, renamed into place
// (not synced: the files are a cache); keeps an existing non-empty target.
Result<void, QString> writeFileAtomically(const QString& target, const QByteArray& bytes);
