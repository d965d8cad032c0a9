#pragma once

#include <QString>

#include <optional>

// A media item picked for sending; the send side fills the path and reads the path
// and display name.
struct PickedMedia {
    QString path;
    // Always false here: nothing is picked from a photo library on the desktop.
    bool isFromPhotoLibrary = false;
    std::optional<QString> displayName;
    std::optional<QString> assetId;
    std::optional<QString> mimeType;

    bool operator==(const PickedMedia&) const = default;
};
