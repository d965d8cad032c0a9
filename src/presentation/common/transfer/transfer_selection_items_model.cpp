/*
 * Fills a flat list model of selected transfer items for QML. The filter chosen at construction
 * keeps only media, only non-media, or everything. setItems filters the list, then passes the kept
 * rows to the keyed base's syncRows, and emits countChanged only when that call returns true.
 * rowUnchanged decides whether two versions of a row show the same thing, and data and roleNames
 * expose each item field under its own role.
 */
#include "presentation/common/transfer/transfer_selection_items_model.h"

TransferSelectionItemsModel::TransferSelectionItemsModel(Filter filter, QObject* parent)
    : KeyedRowListModel<TransferSelectedItem>(parent), filter_(filter) {}

void TransferSelectionItemsModel::setItems(const QList<TransferSelectedItem>& items) {
    QList<TransferSelectedItem> shown;
    if (filter_ == Filter::all) {
        shown = items;
    } else {
        // Both narrow filters share one loop. An item is kept when its isMedia() equals the wanted
        // value: with the files filter, media is false, so only items whose isMedia() is false are
        // kept.
        const bool media = filter_ == Filter::media;
        for (const auto& item : items) {
            if (item.isMedia() == media) {
                shown.append(item);
            }
        }
    }
    if (syncRows(shown)) {
        emit countChanged();
    }
}

bool TransferSelectionItemsModel::rowUnchanged(const TransferSelectedItem& before,
                                               const TransferSelectedItem& after) const {
    // sameAs is tried first. Failing that, rows count as unchanged when every field that data()
    // serves matches, except path and isMedia.
    return before.sameAs(after) ||
           (before.kind() == after.kind() && before.sizeText() == after.sizeText() &&
            before.previewPath() == after.previewPath() && before.loading() == after.loading() &&
            before.displayName() == after.displayName());
}

QVariant TransferSelectionItemsModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid indexes and any index with a parent, since the list is flat, so the row is
    // within rows_.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const TransferSelectedItem& item = rows_.at(index.row());
    switch (role) {
        // Qt::DisplayRole falls through to the display name, so plain views show the same text as
        // DisplayNameRole.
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
        default:
            return {};
    }
}

// Overriding replaces Qt's default role names, so QML reads the name as displayName and has no
// "display" role.
QHash<int, QByteArray> TransferSelectionItemsModel::roleNames() const {
    return {{PathRole, "path"},         {DisplayNameRole, "displayName"}, {KindRole, "kind"},
            {SizeTextRole, "sizeText"}, {PreviewPathRole, "previewPath"}, {LoadingRole, "loading"},
            {IsMediaRole, "isMedia"}};
}
