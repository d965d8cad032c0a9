#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

#include "media/preview/preview_data.h"

enum class ReceiveGalleryExportStatus {
    pending,
    blockedByPermission,
    failed,
    missing,
    saved,
    savedDynamic,
    savedStaticFallback,
    unknown,
};

QString receiveGalleryExportStatusName(ReceiveGalleryExportStatus status);
std::optional<ReceiveGalleryExportStatus> receiveGalleryExportStatusFromName(const QString& name);
bool isSavedStatus(ReceiveGalleryExportStatus status);

// One file of a received transfer as exported to the photo library.
struct ReceiveGalleryExportItem {
    QString transferId;
    QString fileId;
    QString localPath;
    QString fileName;
    PreviewEntryKind kind = PreviewEntryKind::file;
    bool isLivePhoto = false;
    std::optional<QString> pairedVideoPath;
    ReceiveGalleryExportStatus status = ReceiveGalleryExportStatus::unknown;
    int64_t updatedAt = 0;
    std::optional<QString> error;

    // transferId + ":" + fileId
    QString key() const { return transferId + u':' + fileId; }

    QJsonObject toJson() const;
    // Lenient: none when a required key is missing or the status is unknown.
    static std::optional<ReceiveGalleryExportItem> fromJson(const QJsonObject& object);

    bool operator==(const ReceiveGalleryExportItem&) const = default;
};
