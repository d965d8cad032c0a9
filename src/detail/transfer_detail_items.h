#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

#include "bridge/proto_fwd.h"
#include "media/preview/preview_data.h"

// Plain helpers of the transfer detail page: item keys, child merging, tabs, and what an
// item may be used for.
namespace transfer_detail {

// One entry of a transfer's item list, as the page uses it.
struct Item {
    quint64 fileId = 0;
    QString name;
    QString relativePath;
    QString localPath;
    QString previewPath;  // "" when the core has none
    // The local path of a live photo's paired video; "" when none.
    QString pairedVideoPath;
    quint64 size = 0;  // bytes
    quint64 directoryFileCount = 0;
    bool folder = false;
    bool media = false;  // an image or a video
    bool video = false;
    bool live = false;  // a live or motion photo
    bool transferCompleted = false;

    bool operator==(const Item&) const = default;
};

// The page's view of one entry of the core's item list.
Item itemFromCore(const core2app::TransferItemDetail& detail);

using Category = core2app::TransferContentCategory;

inline constexpr uint32_t kPageSize = 50;
// The next root page is asked for once this little is left below the visible part.
inline constexpr double kLoadMoreExtent = 480;

// A folder's key: its relative path.
QString folderKey(const Item& item);
// Keys children within one folder: the relative path, else "file-id:<id>".
QString itemKey(const Item& item);

// Appends each item whose key is not among `keys` (the keys of `children`) yet, in order;
// returns the items appended.
QList<Item> mergeTreeChildren(QList<Item>& children, QSet<QString>& keys, const QList<Item>& items);

// The thumbnail service's view of an item. Checks the local file on disk.
PreviewEntry previewEntryFromTransferItem(const Item& item);

struct CategoryTab {
    Category category{};  // unknown
    QString labelKey;
    qint64 count = 0;
    bool operator==(const CategoryTab&) const = default;
};

// "All" only with at least two kinds present, then each kind that is present.
QList<CategoryTab> availableCategories(qint64 media, qint64 files, qint64 folders);

bool isIncompleteReceive(core2app::TransferDetailDirection direction,
                         core2app_entity::TransferStatus status);

// A local path the core reported that may be handed to the opener or the file manager:
// absolute, already clean (no "." or ".." segments, no doubled separators) and free of
// control characters.
bool isUsableLocalPath(const QString& path);

// One line of plain text for a peer-supplied name: control characters become spaces.
QString displayName(const QString& name);

}  // namespace transfer_detail
