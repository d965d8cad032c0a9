#pragma once

#include <QHash>
#include <QList>

#include <QtQml/qqmlregistration.h>

#include "detail/transfer_detail_items.h"
#include "ui/keyed_row_list_model.h"

// One category tab of the detail page and whether it is the one shown.
struct DetailTab {
    transfer_detail::CategoryTab tab;
    bool selected = false;
    bool operator==(const DetailTab&) const = default;
};

// The category tabs of the detail page, in order. A new list is announced row by row (a changed
// count or selection as a change of those rows); the same list announces nothing.
class DetailTabsModel : public KeyedRowListModel<DetailTab> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by TransferDetailController")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        CategoryRole = Qt::UserRole + 1,  // TransferContentCategory number
        LabelKeyRole,                     // catalogue key of the tab's name
        CountRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    using KeyedRowListModel<DetailTab>::KeyedRowListModel;

    void setTabs(const QList<DetailTab>& tabs);
    const QList<DetailTab>& tabs() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString rowKey(const DetailTab& row) const override;
    bool rowUnchanged(const DetailTab& before, const DetailTab& after) const override {
        return before == after;
    }
};
