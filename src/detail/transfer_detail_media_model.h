#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

#include "detail/transfer_detail_items.h"

class DetailPreviewScheduler;
class TransferDetailMediaModel;

// One tile of the media model as an object, for a view that places its tiles itself: it
// follows its row's data and says when that changes.
class TransferDetailMediaTile : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransferDetailMediaModel")
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString tileKey READ tileKey NOTIFY changed)
    Q_PROPERTY(bool isVideo READ isVideo NOTIFY changed)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(QString thumbnail READ thumbnail NOTIFY changed)
    Q_PROPERTY(QString thumbnailId READ thumbnailId NOTIFY changed)
public:
    TransferDetailMediaTile(const TransferDetailMediaModel& model, int row);

    QString name() const;
    QString tileKey() const;
    bool isVideo() const;
    bool isLive() const;
    QString thumbnail() const;
    QString thumbnailId() const;

signals:
    void changed();

private:
    QVariant value(int role) const;

    const TransferDetailMediaModel& model_;
    int row_;
};

// The media grid of the detail page: one tile per root item with the thumbnail it shows. A
// tile shows the item's own preview first and asks the scheduler once for a better one; an
// empty answer never replaces a picture, and an answer to an older request is ignored.
class TransferDetailMediaModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransferDetailController")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        RelativePathRole,
        RowKeyRole,
        TileKeyRole,
        IsVideoRole,
        IsLiveRole,
        ThumbnailRole,
        ThumbnailUrlRole,
        // The thumbnail as the tile picture provider's id, "" when none.
        ThumbnailIdRole,
    };

    explicit TransferDetailMediaModel(DetailPreviewScheduler& scheduler, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void append(const QList<transfer_detail::Item>& items);
    void clear();
    std::optional<transfer_detail::Item> itemAt(int row) const;
    // The tile at `row` as an object, null outside the model; valid until the model is cleared.
    Q_INVOKABLE TransferDetailMediaTile* tileAt(int row) const;

    // A tile came into view: resolve its thumbnail once.
    Q_INVOKABLE void requestThumbnail(int row);
    // The grid scrolled or resized: resolves the thumbnails of the rows of cells that show
    // (`top` to `top + height`, in content coordinates), then of those within `margin` below
    // and above them, in that order.
    Q_INVOKABLE void requestViewport(qreal top, qreal height, qreal margin, qreal cellHeight,
                                     int columns);
    // The item at `row` was replaced by one with other paths: show its preview, resolve again.
    void replaceItem(int row, const transfer_detail::Item& item);

private:
    struct Tile {
        transfer_detail::Item item;
        QString shown;
        int requests = 0;
        bool requested = false;
        TransferDetailMediaTile* object = nullptr;
    };
    QCoro::Task<void> resolveTile(int row);
    void thumbnailChanged(int row);

    DetailPreviewScheduler& scheduler_;
    QList<Tile> tiles_;
    int generation_ = 0;
};
