/*
 * Backs the detail page's media grid. Each appended Item becomes a tile that first shows the
 * item's own preview path, and each tile gets a TransferDetailMediaTile object that reads its
 * row's roles back through the model. Thumbnails are resolved lazily through the scheduler, either
 * one tile at a time via requestThumbnail or one scrolled window at a time via requestViewport.
 * resolveTile stores an answer only if the model still exists, its generation is unchanged and no
 * newer request was made for the tile. clear bumps the generation, so answers still in flight are
 * dropped.
 */
#include "detail/transfer_detail_media_model.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

#include "detail/detail_preview_scheduler.h"
#include "detail/detail_thumbnail_provider.h"
#include "detail/transfer_detail_items.h"

using namespace transfer_detail;

TransferDetailMediaTile::TransferDetailMediaTile(const TransferDetailMediaModel& model, int row)
    : model_(model), row_(row) {}

// Each property is read through the model on demand, so the object holds no copy of its row's
// data.
QVariant TransferDetailMediaTile::value(int role) const {
    return model_.index(row_).data(role);
}

QString TransferDetailMediaTile::name() const {
    return value(TransferDetailMediaModel::NameRole).toString();
}

QString TransferDetailMediaTile::tileKey() const {
    return value(TransferDetailMediaModel::TileKeyRole).toString();
}

bool TransferDetailMediaTile::isVideo() const {
    return value(TransferDetailMediaModel::IsVideoRole).toBool();
}

bool TransferDetailMediaTile::isLive() const {
    return value(TransferDetailMediaModel::IsLiveRole).toBool();
}

QString TransferDetailMediaTile::thumbnail() const {
    return value(TransferDetailMediaModel::ThumbnailRole).toString();
}

QString TransferDetailMediaTile::thumbnailId() const {
    return value(TransferDetailMediaModel::ThumbnailIdRole).toString();
}

TransferDetailMediaModel::TransferDetailMediaModel(DetailPreviewScheduler& scheduler,
                                                   QObject* parent)
    : QAbstractListModel(parent), scheduler_(scheduler) {}

int TransferDetailMediaModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tiles_.size());
}

QVariant TransferDetailMediaModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Tile& tile = tiles_.at(index.row());
    const auto& item = tile.item;
    // The row and tile keys use the relative path, or the name when there is none.
    const QString& label = item.relativePath.isEmpty() ? item.name : item.relativePath;
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return displayName(item.name);
        case RelativePathRole:
            return item.relativePath;
        case RowKeyRole:
            return QString(u"transfer-detail-item-" + label);
        case TileKeyRole:
            return QString(u"transfer-detail-media-item-" + label);
        case IsVideoRole:
            return item.video;
        case IsLiveRole:
            return item.live;
        case ThumbnailRole:
            return tile.shown;
        case ThumbnailUrlRole:
            // An empty shown path gives an invalid URL and an empty id, not a file URL.
            return tile.shown.isEmpty() ? QUrl() : QUrl::fromLocalFile(tile.shown);
        case ThumbnailIdRole:
            return tile.shown.isEmpty() ? QString()
                                        : DetailThumbnailProvider::thumbnailId(tile.shown);
        default:
            return {};
    }
}

QHash<int, QByteArray> TransferDetailMediaModel::roleNames() const {
    return {{NameRole, "name"},
            {RelativePathRole, "relativePath"},
            {RowKeyRole, "rowKey"},
            {TileKeyRole, "tileKey"},
            {IsVideoRole, "isVideo"},
            {IsLiveRole, "isLive"},
            {ThumbnailRole, "thumbnail"},
            {ThumbnailUrlRole, "thumbnailUrl"},
            {ThumbnailIdRole, "thumbnailId"}};
}

void TransferDetailMediaModel::append(const QList<Item>& items) {
    if (items.isEmpty()) {
        return;
    }
    const int first = static_cast<int>(tiles_.size());
    // All new rows are announced in one insertion; with 10 tiles and 3 items that is rows 10 to
    // 12.
    beginInsertRows({}, first, first + static_cast<int>(items.size()) - 1);
    for (const auto& item : items) {
        const int row = static_cast<int>(tiles_.size());
        // The object's row is fixed here. It stays right because tiles are only appended or all
        // cleared.
        auto* object = new TransferDetailMediaTile(*this, row);
        object->setParent(this);
        tiles_.append(Tile{item, item.previewPath, 0, false, object});
    }
    endInsertRows();
}

void TransferDetailMediaModel::clear() {
    // The generation changes even when the model is empty, so any resolveTile still waiting drops
    // its answer.
    ++generation_;
    if (tiles_.isEmpty()) {
        return;
    }
    beginRemoveRows({}, 0, static_cast<int>(tiles_.size()) - 1);
    // The tiles are moved out between begin and end, so the model is already empty when views
    // learn of the removal.
    const auto removed = std::exchange(tiles_, {});
    endRemoveRows();
    // Views may still hold them until they have taken in the removal.
    for (const Tile& tile : removed) {
        tile.object->deleteLater();
    }
}

TransferDetailMediaTile* TransferDetailMediaModel::tileAt(int row) const {
    return row >= 0 && row < tiles_.size() ? tiles_[row].object : nullptr;
}

void TransferDetailMediaModel::thumbnailChanged(int row) {
    emit dataChanged(index(row), index(row), {ThumbnailRole, ThumbnailUrlRole, ThumbnailIdRole});
    // The row's tile object is told as well, so views bound to its properties refresh.
    emit tiles_[row].object->changed();
}

std::optional<Item> TransferDetailMediaModel::itemAt(int row) const {
    if (row < 0 || row >= tiles_.size()) {
        return std::nullopt;
    }
    return tiles_[row].item;
}

void TransferDetailMediaModel::requestThumbnail(int row) {
    if (row < 0 || row >= tiles_.size() || tiles_[row].requested) {
        return;
    }
    // Setting requested first limits this path to one resolve per tile; replaceItem is the other
    // way to resolve again.
    tiles_[row].requested = true;
    resolveTile(row);
}

void TransferDetailMediaModel::requestViewport(qreal top, qreal height, qreal margin,
                                               qreal cellHeight, int columns) {
    if (tiles_.isEmpty() || columns <= 0 || !(cellHeight > 0) || !(height > 0)) {
        return;
    }
    // y is mapped to a grid row clamped to the rows that exist. For example 25 tiles in 4 columns
    // give grid rows 0 to 6. With cellHeight 100, top 150, height 300 and margin 200, rows 1 to 4
    // are shown, rows 5 to 6 are below and row 0 is above. Indices 25 to 27 of row 6 are dropped
    // by requestThumbnail's range check.
    const int lastGridRow = (static_cast<int>(tiles_.size()) - 1) / columns;
    const auto gridRowAt = [&](qreal y) {
        return static_cast<int>(std::clamp(std::floor(y / cellHeight), 0.0, qreal(lastGridRow)));
    };
    const auto requestGridRows = [&](int first, int last) {
        for (int row = first * columns; row <= last * columns + columns - 1; ++row) {
            requestThumbnail(row);
        }
    };
    margin = std::max<qreal>(margin, 0);
    const int firstShown = gridRowAt(top);
    const int lastShown = gridRowAt(top + height - 1);
    requestGridRows(firstShown, lastShown);
    // When the margin reaches no further row, first is past last and nothing is requested.
    requestGridRows(lastShown + 1, gridRowAt(top + height - 1 + margin));
    requestGridRows(gridRowAt(top - margin), firstShown - 1);
}

void TransferDetailMediaModel::replaceItem(int row, const Item& item) {
    if (row < 0 || row >= tiles_.size()) {
        return;
    }
    Tile& tile = tiles_[row];
    // Only a change of local or preview path restarts the thumbnail; otherwise just the stored
    // item changes.
    const bool samePaths =
        tile.item.localPath == item.localPath && tile.item.previewPath == item.previewPath;
    tile.item = item;
    if (samePaths) {
        return;
    }
    // The new preview shows at once. The fresh resolve's higher request count makes any earlier
    // answer for this row stale.
    tile.shown = item.previewPath;
    thumbnailChanged(row);
    tile.requested = true;
    resolveTile(row);
}

QCoro::Task<void> TransferDetailMediaModel::resolveTile(int row) {
    // The coroutine may resume after the model is destroyed or cleared. The guard pointer and the
    // generation snapshot catch both cases, and the row bound catches a shorter list.
    QPointer<TransferDetailMediaModel> self(this);
    const int generation = generation_;
    const int request = ++tiles_[row].requests;
    const QString path = co_await scheduler_.resolve(tiles_[row].item);
    if (!self || generation_ != generation || row >= tiles_.size()) {
        co_return;
    }
    Tile& tile = tiles_[row];
    // An empty answer, or one equal to what is shown, changes nothing and emits nothing.
    if (tile.requests != request || path.isEmpty() || path == tile.shown) {
        co_return;
    }
    tile.shown = path;
    thumbnailChanged(row);
}
