#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <QtQml/qqmlregistration.h>

#include "detail/transfer_detail_media_model.h"

// The media model in rows of `columns` tiles, for a list that shows one row per item and keeps
// each row's tiles when it reuses the row for another one. A row's `first` is the media row
// of its first tile and `tileCount` how many tiles it holds (the last row may hold fewer).
// Tiles added to the media model fill its last row, then add rows; anything else starts over.
class TransferDetailMediaRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(TransferDetailMediaModel* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged)
    Q_PROPERTY(int tileCount READ tileCount NOTIFY tileCountChanged)
public:
    enum Role {
        FirstRole = Qt::UserRole + 1,
        TileCountRole,
    };

    explicit TransferDetailMediaRows(QObject* parent = nullptr);

    TransferDetailMediaModel* source() const { return source_; }
    void setSource(TransferDetailMediaModel* source);
    int columns() const { return columns_; }
    void setColumns(int columns);
    int tileCount() const { return tiles_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The source's tile at media row `row`, null outside it.
    Q_INVOKABLE TransferDetailMediaTile* tileAt(int row) const;

signals:
    void sourceChanged();
    void columnsChanged();
    void tileCountChanged();

private:
    int rowsFor(int tiles) const { return (tiles + columns_ - 1) / columns_; }
    void tilesAdded();
    void restart();

    QPointer<TransferDetailMediaModel> source_;
    int columns_ = 1;
    int tiles_ = 0;
};
