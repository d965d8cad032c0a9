#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

#include "common/utils/helper/preview_config.h"

// Bytes of a thumbnail by the file's MIME type (looked up by name): a JPEG frame for
// "video/", a PNG for "image/", none for anything else. `error` says why a media
// file gave none. A video stops trying further frames once `cancelled` is set. Blocking.
std::optional<QByteArray> buildThumbnailBytesForPath(const QString& path,
                                                     const PreviewQualityConfig& quality,
                                                     QString* error,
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
    QString path;   // the thumbnail, "" when none
    QString error;  // why none, for the log; "" when the file simply is no media
    bool decoded = false;
};

// Finds <root>/<session>/<key>.png|.jpg, else decodes and writes it under a
// temporary name and renames it into place, so a cut-off file is never served.
ThumbnailJobResult runThumbnailJob(const ThumbnailJob& job);

// Writes bytes to `target` through a temporary file in the same folder, synced to disk before
// the rename; keeps an existing non-empty target. Returns "" on success, else the error.
QString writeFileAtomically(const QString& target, const QByteArray& bytes);
