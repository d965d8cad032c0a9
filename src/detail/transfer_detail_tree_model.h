#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include <optional>

#include "detail/transfer_detail_items.h"

// The folder tree of the detail page as a flat list: each root item, under an open folder its
// children one level deeper and one status line. Changes arrive as new row lists for the whole
// list or for a part of it, and are announced as the row inserts, removals and changes that
// turn the old rows into the new ones.
class TransferDetailTreeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransferDetailController")
public:
    enum class RowKind { item, reading, retry, empty, loadMore };
    Q_ENUM(RowKind)

    enum Role {
        KindRole = Qt::UserRole + 1,
        DepthRole,
        NameRole,
        RelativePathRole,
        ToolTipRole,
        RowKeyRole,
        IsFolderRole,
        ExpandedRole,
        FolderLoadingRole,
        FolderKeyRole,
        FileCountRole,
        SizeTextRole,
        IconNameRole,
        IconColorRole,
        BadgeRole,
    };

    struct Row {
        RowKind kind = RowKind::item;
        int depth = 0;
        // The folder an item row opens, or the folder a status line belongs to.
        QString folderKey;
        transfer_detail::Item item;
        bool expanded = false;
        bool folderLoading = false;
        // "", "received" or "notReceived".
        QString badge;
        QString identity;
    };

    explicit TransferDetailTreeModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    // Puts `rows` in place of the `count` rows from `first`; the other rows are not looked at.
    void replaceRows(qsizetype first, qsizetype count, QList<Row> rows);
    const QList<Row>& rows() const { return rows_; }
    std::optional<transfer_detail::Item> itemAt(int row) const;

    // What tells rows apart when lists are compared.
    static QString identityOf(const Row& row);

private:
    static bool sameContent(const Row& a, const Row& b);

    QList<Row> rows_;
};
