#pragma once

#include <QList>
#include <QString>

#include <cstdint>

#include "common/utils/helper/preview_data.h"
#include "core2app/ffi.pb.h"

// Plain helpers of the transfer detail page: item keys, child merging, tabs, and what an
// item may be used for.
namespace transfer_detail {

using Item = core2app::TransferItemDetail;
using Category = core2app::TransferContentCategory;

inline constexpr uint32_t kPageSize = 50;
// The next root page is asked for once this little is left below the visible part.
inline constexpr double kLoadMoreExtent = 480;

QString text(const std::string& value);

// A folder's key: its relative path.
QString folderKey(const Item& item);
// Keys children within one folder: the relative path, else "file-id:<id>".
QString itemKey(const Item& item);
bool isFolder(const Item& item);
bool isMedia(const Item& item);
bool isLiveMedia(const Item& item);

// Appends each item whose key is not among `children` yet, in order.
void mergeTreeChildren(QList<Item>& children, const QList<Item>& items);

// The thumbnail service's view of an item. Checks the local file on disk.
PreviewEntry previewEntryFromTransferItem(const Item& item);

struct CategoryTab {
    Category category = core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN;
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
