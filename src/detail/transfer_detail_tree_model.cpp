/*
 * Serves a flat list of rows to QML: item rows for files and folders, plus status rows of the
 * kinds reading, retry, empty and loadMore. data() works out the visible values, such as names,
 * tooltips, size text and icons, from each row's item on each call. Updates arrive as replacement
 * row lists. replaceRows stamps every new row with an identity and keeps the rows whose identities
 * match at both ends of the span, signalling only those whose content changed. It removes and
 * inserts the middle part. setRows is replaceRows over the whole list, and itemAt hands back the
 * item of an item row.
 */
#include "detail/transfer_detail_tree_model.h"

#include <QFile>

#include "detail/transfer_detail_items.h"
#include "media/file_types/transfer_file_visual_helper.h"
#include "media/preview/receive_record_helper.h"

using namespace transfer_detail;

TransferDetailTreeModel::TransferDetailTreeModel(QObject* parent) : QAbstractListModel(parent) {}

int TransferDetailTreeModel::rowCount(const QModelIndex& parent) const {
    // Only the invalid root has children, so any valid parent answers 0 and views see a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant TransferDetailTreeModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes with a parent or an out-of-range row, so the at() below only sees rows that
    // exist.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row& row = rows_.at(index.row());
    const auto& item = row.item;
    // Status rows carry no item, so every item-based role below answers an empty string, false or
    // 0 for them.
    const bool itemRow = row.kind == RowKind::item;
    switch (role) {
        case KindRole:
            return QVariant::fromValue(static_cast<int>(row.kind));
        case DepthRole:
            return row.depth;
        case Qt::DisplayRole:
        case NameRole:
            return itemRow ? displayName(item.name) : QString();
        case RelativePathRole:
            return itemRow ? item.relativePath : QString();
        case ToolTipRole:
            // Prefers the relative path and falls back to the name when the path is empty.
            return !itemRow                      ? QString()
                   : item.relativePath.isEmpty() ? displayName(item.name)
                                                 : displayName(item.relativePath);
        case RowKeyRole:
            if (!itemRow) {
                return QString();
            }
            // Uses the same fallback: an item with relative path "a/b.txt" gives
            // "transfer-detail-item-a/b.txt", and one with an empty path uses its name.
            return QString(u"transfer-detail-item-" +
                           (item.relativePath.isEmpty() ? item.name : item.relativePath));
        case IsFolderRole:
            return itemRow && item.folder;
        case ExpandedRole:
            return row.expanded;
        case FolderLoadingRole:
            return row.folderLoading;
        case FolderKeyRole:
            return row.folderKey;
        case FileCountRole:
            return itemRow ? static_cast<qint64>(item.directoryFileCount) : 0;
        case SizeTextRole:
            // Only file items get a size; folders and status rows answer an empty string.
            return itemRow && !item.folder
                       ? ReceiveRecordHelper::formatFileSize(static_cast<int64_t>(item.size))
                       : QString();
        case IconNameRole: {
            if (!itemRow) {
                return QString();
            }
            if (item.folder) {
                return row.expanded ? QStringLiteral("folder-open") : QStringLiteral("folder");
            }
            // Folders returned above, so the folder flag is false here; the resolved kind is then
            // checked against the bundled icon resources.
            const auto icon = TransferFileVisualHelper::resolveIcon(item.name, 20, false);
            const QString name = fileIconName(icon.icon).toString();
            // Kinds whose picture is not bundled fall back to the plain document.
            return QFile::exists(u":/icons/lucide/" + name + u".svg") ? name
                                                                      : QStringLiteral("file-text");
        }
        case IconColorRole: {
            if (!itemRow) {
                return QVariant();
            }
            const auto icon = TransferFileVisualHelper::resolveIcon(item.name, 20, item.folder);
            // The colour is optional; without one this answers an invalid QVariant, as status rows
            // do.
            return icon.color ? QVariant(*icon.color) : QVariant();
        }
        case BadgeRole:
            return row.badge;
        default:
            return {};
    }
}

// Replaces the default role names, so delegates reach the shown name as "name" and not through a
// "display" property.
QHash<int, QByteArray> TransferDetailTreeModel::roleNames() const {
    return {{KindRole, "kind"},
            {DepthRole, "depth"},
            {NameRole, "name"},
            {RelativePathRole, "relativePath"},
            {ToolTipRole, "toolTip"},
            {RowKeyRole, "rowKey"},
            {IsFolderRole, "isFolder"},
            {ExpandedRole, "expanded"},
            {FolderLoadingRole, "folderLoading"},
            {FolderKeyRole, "folderKey"},
            {FileCountRole, "fileCount"},
            {SizeTextRole, "sizeText"},
            {IconNameRole, "iconName"},
            {IconColorRole, "iconColor"},
            {BadgeRole, "badge"}};
}

// Joins kind, depth and folder key, then a unit separator before the key so the two fields cannot
// run together. An item row's key is itemKey(item), and a status row repeats its folder key: a
// retry row (kind 2) at depth 1 for folder "docs" gives "2:1:docs\x1fdocs". The same item at
// another depth or under another folder counts as a different row.
QString TransferDetailTreeModel::identityOf(const Row& row) {
    const QString kind = QString::number(static_cast<int>(row.kind));
    const QString key = row.kind == RowKind::item ? itemKey(row.item) : row.folderKey;
    return kind + u':' + QString::number(row.depth) + u':' + row.folderKey + u'\x1f' + key;
}

// Depth, kind and folder key are already inside the identity. Items are compared only for item
// rows, because data() never reads the item of a status row.
bool TransferDetailTreeModel::sameContent(const Row& a, const Row& b) {
    return a.identity == b.identity && a.expanded == b.expanded &&
           a.folderLoading == b.folderLoading && a.badge == b.badge &&
           (a.kind != RowKind::item || a.item == b.item);
}

// When every row keeps its identity and content, this emits no signal at all.
void TransferDetailTreeModel::setRows(QList<Row> rows) {
    replaceRows(0, rows_.size(), std::move(rows));
}

void TransferDetailTreeModel::replaceRows(qsizetype first, qsizetype count, QList<Row> rows) {
    // The new rows need identities before the comparison; the rows already held keep the ones
    // stamped when they were inserted.
    for (Row& row : rows) {
        row.identity = identityOf(row);
    }
    // Within the span, the rows alike at both ends stay; the part between them is replaced.
    const qsizetype newSize = rows.size();
    qsizetype prefix = 0;
    while (prefix < count && prefix < newSize &&
           rows_[first + prefix].identity == rows[prefix].identity) {
        ++prefix;
    }
    qsizetype suffix = 0;
    // Bounded by what is left after the prefix on both sides, so a row never counts as both prefix
    // and suffix. Old span [A,B,C] and new [A,C] give prefix 1, suffix 1, one removal (B) and no
    // insertion.
    while (suffix < count - prefix && suffix < newSize - prefix &&
           rows_[first + count - 1 - suffix].identity == rows[newSize - 1 - suffix].identity) {
        ++suffix;
    }
    // Collected before the moves below, since sameContent needs both the old and the new row.
    QList<int> changed;
    for (qsizetype i = 0; i < prefix; ++i) {
        if (!sameContent(rows_[first + i], rows[i])) {
            changed.append(static_cast<int>(first + i));
        }
    }
    for (qsizetype i = 0; i < suffix; ++i) {
        if (!sameContent(rows_[first + count - 1 - i], rows[newSize - 1 - i])) {
            // Records the suffix row's final position: it was at first+count-1-i and ends at
            // first+newSize-1-i once the middle has been resized. In the example above, C moves
            // from first+2 to first+1.
            changed.append(static_cast<int>(first + newSize - 1 - i));
        }
    }
    // Kept rows are overwritten in place and are not announced as moves; their content changes go
    // out as dataChanged at the end.
    for (qsizetype i = 0; i < prefix; ++i) {
        rows_[first + i] = std::move(rows[i]);
    }
    for (qsizetype i = 0; i < suffix; ++i) {
        rows_[first + count - 1 - i] = std::move(rows[newSize - 1 - i]);
    }
    // The removal runs first, so the insertion starts at the same position `at`.
    const qsizetype removeCount = count - prefix - suffix;
    const qsizetype insertCount = newSize - prefix - suffix;
    const qsizetype at = first + prefix;
    if (removeCount > 0) {
        beginRemoveRows({}, static_cast<int>(at), static_cast<int>(at + removeCount - 1));
        rows_.remove(at, removeCount);
        endRemoveRows();
    }
    if (insertCount > 0) {
        beginInsertRows({}, static_cast<int>(at), static_cast<int>(at + insertCount - 1));
        // Default rows are inserted and then filled by moving, all inside the begin/end pair, so
        // views only see the finished rows.
        rows_.insert(at, insertCount, Row{});
        for (qsizetype i = 0; i < insertCount; ++i) {
            rows_[at + i] = std::move(rows[prefix + i]);
        }
        endInsertRows();
    }
    // Sent last, once the structure has settled, so the recorded positions are valid indexes.
    for (const int row : changed) {
        emit dataChanged(index(row), index(row));
    }
}

// Answers a copy of the item, or nothing for a row out of range or a status row.
std::optional<Item> TransferDetailTreeModel::itemAt(int row) const {
    if (row < 0 || row >= rows_.size() || rows_[row].kind != RowKind::item) {
        return std::nullopt;
    }
    return rows_[row].item;
}
