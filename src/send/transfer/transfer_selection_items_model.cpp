/*
 * Gives QML one filtered view of the selected items. setItems keeps all items, only the non-media
 * ones or only the media ones, according to the filter fixed at construction, and hands the result
 * to syncRows, which matches it against the current rows by path. rowUnchanged decides whether a
 * kept row needs an update, and data answers each role from the stored item, working out icon name
 * and colour on every read.
 */
#include "send/transfer/transfer_selection_items_model.h"

#include "media/file_types/transfer_file_visual_helper.h"

namespace {

// Resolves the icon from the display name and whether the item is a folder; each icon role read
// calls this again, so name and colour are resolved separately.
SizedFileIcon iconOf(const TransferSelectedItem& item) {
    return TransferFileVisualHelper::resolveIcon(
        item.displayName(), 22, item.kind() == TransferSelectedItemKind::directory);
}

}  // namespace

TransferSelectionItemsModel::TransferSelectionItemsModel(Filter filter, QObject* parent)
    : KeyedRowListModel<TransferSelectedItem>(parent), filter_(filter) {}

void TransferSelectionItemsModel::setItems(const QList<TransferSelectedItem>& items) {
    QList<TransferSelectedItem> shown;
    // The all filter copies the list whole; otherwise an item stays when its media flag matches,
    // so list keeps folders and plain files, media keeps images and videos, both in incoming
    // order.
    if (filter_ == Filter::all) {
        shown = items;
    } else {
        const bool media = filter_ == Filter::media;
        for (const auto& item : items) {
            if (item.isMedia() == media) {
                shown.append(item);
            }
        }
    }
    // countChanged goes out only when syncRows reports a change, so setting an identical list
    // leaves count bindings quiet.
    if (syncRows(shown)) {
        emit countChanged();
    }
}

bool TransferSelectionItemsModel::rowUnchanged(const TransferSelectedItem& before,
                                               const TransferSelectedItem& after) const {
    // Both rows share a path key here; an unchanged display name, kind, size, thumbnail and
    // loading flag skips the update, while a thumbnail arriving changes previewPath and so
    // refreshes the row.
    return before.sameAs(after) ||
           (before.kind() == after.kind() && before.sizeText() == after.sizeText() &&
            before.previewPath() == after.previewPath() && before.loading() == after.loading() &&
            before.displayName() == after.displayName());
}

QVariant TransferSelectionItemsModel::data(const QModelIndex& index, int role) const {
    // An index outside the rows, or one with a parent, gives an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TransferSelectedItem& item = rows_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case DisplayNameRole:
            return item.displayName();
        case PathRole:
            return item.path();
        case KindRole:
            return static_cast<int>(item.kind());
        case SizeTextRole:
            return item.sizeText();
        case PreviewPathRole:
            return item.previewPath();
        case LoadingRole:
            return item.loading();
        case IsMediaRole:
            return item.isMedia();
        case NameRole:
            return item.displayName();
        case IconNameRole:
            return fileIconName(iconOf(item).icon).toString();
        case IconColorRole: {
            const auto color = iconOf(item).color;
            return color ? color->name(QColor::HexArgb) : QString();
        }
        case IsVideoRole:
            return item.kind() == TransferSelectedItemKind::video;
        case IsLivePhotoRole:
            return false;
        default:
            return {};
    }
}

QHash<int, QByteArray> TransferSelectionItemsModel::roleNames() const {
    return {{PathRole, "path"},
            {DisplayNameRole, "displayName"},
            {KindRole, "kind"},
            {SizeTextRole, "sizeText"},
            {PreviewPathRole, "previewPath"},
            {LoadingRole, "loading"},
            {IsMediaRole, "isMedia"},
            {NameRole, "name"},
            {IconNameRole, "iconName"},
            {IconColorRole, "iconColor"},
            {IsVideoRole, "isVideo"},
            {IsLivePhotoRole, "isLivePhoto"}};
}
