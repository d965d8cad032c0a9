#pragma once

#include <QColor>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "media/file_types/transfer_file_visual_helper.h"
#include "send/transfer/transfer_selected_item.h"

enum class DesktopTransferFileKind { directory, image, video, file };

// One icon of the stroke set as a view draws it; no colour means the view's default.
struct AppIconSpec {
    QString name;
    double size = 24;
    std::optional<QColor> color;

    static AppIconSpec from(const SizedFileIcon& icon);
    bool operator==(const AppIconSpec&) const = default;
};

// One row of the file list. `path` is the caller's key, handed back in callbacks.
struct DesktopTransferFileItem {
    QString path;
    QString name;
    QString sizeText;
    AppIconSpec icon;
    DesktopTransferFileKind kind = DesktopTransferFileKind::file;

    // {path, name, sizeText, iconName, iconColor ("" for the default), iconSize, kind}
    QVariantMap toVariant() const;
    bool operator==(const DesktopTransferFileItem&) const = default;
};

// One tile of the media grid.
struct DesktopTransferMediaItem {
    QString path;
    QString previewPath;
    AppIconSpec icon;
    bool isVideo = false;
    bool isLivePhoto = false;
    bool loading = false;

    // {path, previewPath, iconName, iconColor, iconSize, isVideo, isLivePhoto, loading}
    QVariantMap toVariant() const;
    bool operator==(const DesktopTransferMediaItem&) const = default;
};

// The send selection's items as the file list and the media grid show them.
class TransferItemViewMapper {
public:
    static DesktopTransferFileItem toFileItem(const TransferSelectedItem& item);
    static DesktopTransferMediaItem toMediaItem(const TransferSelectedItem& item);
};
