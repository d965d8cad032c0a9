#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

#include "common/error/result.h"

// A preview file written for an outgoing transfer (none when the file is simply no media),
// or a failure worth a warning.
using PreviewFileResult = Result<std::optional<QString>, QString>;

// Small previews of outgoing images and videos: cover bytes for the send request
// and preview files under <documents>/send_preview_cache/outgoing. Decoding and
// writing run on worker threads.
class SendPreviewCacheHelper {
public:
    static constexpr int kPreviewDimension = 240;
    static constexpr int kVideoQuality = 72;

    // Set once at start-up; until then no preview file is written.
    static void setDocumentsDirectoryPath(std::optional<QString> path);
    static std::optional<QString> documentsDirectoryPath();
    static QString outgoingDirectory(const QString& documentsDirectory);

    // PNG of an image (longer side 240) or JPEG frame of a video (quality 72); none otherwise.
    static QCoro::Task<std::optional<QByteArray>> buildThumbnailBytesForPath(QString path);

    // Writes the preview bytes of `path` into the outgoing folder.
    static QCoro::Task<PreviewFileResult> buildPreviewPathForPath(QString path);
};
