/*
 * Groups the media model's tiles into rows of columns_ tiles, storing only the tile count and
 * deriving each row's first index and size from it. setSource wires the source's signals.
 * Insertions go to tilesAdded, which grows rows in place, while removals, moves, resets, layout
 * changes and the source's destruction go to restart, a full reset from the source's current
 * count. Tile objects come from the source through tileAt.
 */
#include "detail/transfer_detail_media_rows.h"

#include <algorithm>

TransferDetailMediaRows::TransferDetailMediaRows(QObject* parent) : QAbstractListModel(parent) {}

void TransferDetailMediaRows::setSource(TransferDetailMediaModel* source) {
    if (source == source_) {
        return;
    }
    if (source_) {
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    if (source_) {
        connect(source_, &QAbstractItemModel::rowsInserted, this,
                &TransferDetailMediaRows::tilesAdded);
        connect(source_, &QAbstractItemModel::rowsRemoved, this, &TransferDetailMediaRows::restart);
        connect(source_, &QAbstractItemModel::rowsMoved, this, &TransferDetailMediaRows::restart);
        connect(source_, &QAbstractItemModel::modelReset, this, &TransferDetailMediaRows::restart);
        connect(source_, &QAbstractItemModel::layoutChanged, this,
                &TransferDetailMediaRows::restart);
        connect(source_, &QObject::destroyed, this, [this] {
            source_ = nullptr;
            restart();
        });
    }
    restart();
    emit sourceChanged();
}

void TransferDetailMediaRows::setColumns(int columns) {
    // Clamping to 1 keeps rowsFor from dividing by zero. A change resets the model because every
    // row's span shifts.
    columns = std::max(columns, 1);
    if (columns == columns_) {
        return;
    }
    beginResetModel();
    columns_ = columns;
    endResetModel();
    emit columnsChanged();
}

int TransferDetailMediaRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rowsFor(tiles_);
}

QVariant TransferDetailMediaRows::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const int first = index.row() * columns_;
    switch (role) {
        case FirstRole:
            return first;
        case TileCountRole:
            // Only the last row can come up short; 7 tiles in 3 columns give row 2 first 6 and
            // tileCount 1.
            return std::min(columns_, tiles_ - first);
        default:
            return {};
    }
}

QHash<int, QByteArray> TransferDetailMediaRows::roleNames() const {
    return {{FirstRole, "first"}, {TileCountRole, "tileCount"}};
}

TransferDetailMediaTile* TransferDetailMediaRows::tileAt(int row) const {
    return row < tiles_ && source_ ? source_->tileAt(row) : nullptr;
}

void TransferDetailMediaRows::tilesAdded() {
    const int before = tiles_;
    const int after = source_ ? source_->rowCount() : 0;
    // If the count did not grow there is nothing to append, so the model is reset instead.
    if (after <= before) {
        restart();
        return;
    }
    const int rowsBefore = rowsFor(before);
    const int rowsAfter = rowsFor(after);
    // For example, with 3 columns going from 7 to 11 tiles, rows go from 3 to 4. Row 3 is
    // inserted, and row 2, which held 1 tile, is reported as filled.
    if (rowsAfter > rowsBefore) {
        beginInsertRows({}, rowsBefore, rowsAfter - 1);
        tiles_ = after;
        endInsertRows();
    } else {
        tiles_ = after;
    }
    // The last row of before had room left: it holds more tiles now.
    if (before % columns_ != 0) {
        const QModelIndex filled = index(rowsBefore - 1);
        emit dataChanged(filled, filled, {TileCountRole});
    }
    emit tileCountChanged();
}

void TransferDetailMediaRows::restart() {
    const int tiles = source_ ? source_->rowCount() : 0;
    beginResetModel();
    tiles_ = tiles;
    endResetModel();
    emit tileCountChanged();
}
