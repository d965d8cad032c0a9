#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "media/preview/preview_data.h"

// How much of a transfer a collapsed card lists.
struct TransferExpandComputed {
    int64_t visibleCount = 0;
    int64_t hiddenMediaCount = 0;
    int64_t hiddenFileCount = 0;
    bool operator==(const TransferExpandComputed&) const = default;
};

struct TransferExpandPolicy {
    int collapsedMediaCount = 4;
    int collapsedFileCount = 3;

    TransferExpandComputed compute(int64_t total, bool expanded, int64_t mediaCount,
                                   bool includeFileHidden = true) const;
};

// One listed file or folder row.
struct TransferPreviewRow {
    QString key;  // fileId:name:size:isDirectory
    QString name;
    QString sizeText;
    QString icon;
    QString iconColor;  // "#aarrggbb", or empty for the list's own
    bool directory = false;
    int kind = 0;  // TransferFileVisualKind: directory, image, video, file
    bool operator==(const TransferPreviewRow&) const = default;
};

// One media tile.
struct TransferPreviewTile {
    QString path;         // position in the shown media, "0", "1", ...
    QString previewPath;  // empty: the tile shows its icon
    QString icon;
    QString iconColor;
    bool video = false;
    bool livePhoto = false;
    // Shown with the icon when there is no picture.
    QString name;
    QString sizeText;
    bool operator==(const TransferPreviewTile&) const = default;
};

// The preview section of a record card: thumbnails (at most four, the fourth covered by the
// count of the rest), then the files, then the folders, each list with a "more" row when the
// transfer holds more than the preview lists.
struct TransferPreviewLayout {
    QList<TransferPreviewTile> tiles;
    int64_t overlayCount = 0;  // shown on the last tile when > 0
    QList<TransferPreviewRow> files;
    int64_t moreFiles = 0;
    QList<TransferPreviewRow> folders;
    int64_t moreFolders = 0;

    bool isEmpty() const { return tiles.isEmpty() && files.isEmpty() && folders.isEmpty(); }
    bool mediaGap() const { return !tiles.isEmpty() && (!files.isEmpty() || !folders.isEmpty()); }
    bool folderGap() const { return !files.isEmpty() && !folders.isEmpty(); }
};

TransferPreviewLayout transferPreviewLayout(const PreviewData& data,
                                            const TransferExpandPolicy& policy = {});

// The stroke icon of a listed item; the generic document where the set lacks the file type's.
QString transferPreviewIconName(const QString& name, bool directory);
// The colour of that icon as "#aarrggbb"; empty where the file type has none of its own.
QString transferPreviewIconColor(const QString& name, bool directory);
