#pragma once

#include <QList>

enum class GallerySaveOutcome {
    savedImage,
    savedVideo,
    savedDynamic,
    savedStaticFallback,
    permissionDenied,
    missing,
    failed,
};

// Per-item outcomes of one save into the photo library.
struct GallerySaveResult {
    QList<GallerySaveOutcome> outcomes;

    int savedImageCount() const;
    int savedVideoCount() const;
    int savedTotal() const { return savedImageCount() + savedVideoCount(); }
    int failedCount() const;
    bool permissionDenied() const;
};

// What one export run achieved, for the record cards.
struct ReceiveGalleryExportNotice {
    int savedTotal = 0;
    int failedCount = 0;
};
