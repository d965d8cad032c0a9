#pragma once

#include <QtQml/qqmlregistration.h>

#include "send/transfer/transfer_selected_item.h"
#include "ui/keyed_row_list_model.h"

// The selected items (all of them, the folders and plain files, or the images and videos) as
// rows. Follows each state of the selection with row-level inserts, removals and updates. The
// roles also carry what the file list and the media grid draw (name, icon, video badge), so
// the views read the rows they show and nothing is prepared for the others.
class TransferSelectionItemsModel : public KeyedRowListModel<TransferSelectedItem> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The selection controller owns its item models")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum class Filter { all, list, media };

    enum Role {
        PathRole = Qt::UserRole + 1,
        DisplayNameRole,
        KindRole,  // TransferSelectedItemKind number: 0 directory, 1 image, 2 video, 3 file
        SizeTextRole,
        PreviewPathRole,  // "" while there is no thumbnail
        LoadingRole,
        IsMediaRole,
        NameRole,       // the display name again, as the file list calls it
        IconNameRole,   // the stroke icon of the name's type, the folder's for a directory
        IconColorRole,  // "#AARRGGBB", "" for the view's default colour
        IsVideoRole,
        IsLivePhotoRole,
    };
    Q_ENUM(Role)

    explicit TransferSelectionItemsModel(Filter filter, QObject* parent = nullptr);

    // Takes the selection's items; only differences reach the views.
    void setItems(const QList<TransferSelectedItem>& items);
    const QList<TransferSelectedItem>& items() const { return rows_; }

    int count() const { return static_cast<int>(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString rowKey(const TransferSelectedItem& row) const override { return row.path(); }
    bool rowUnchanged(const TransferSelectedItem& before,
                      const TransferSelectedItem& after) const override;

private:
    Filter filter_;
};
