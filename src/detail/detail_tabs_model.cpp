/*
 * Exposes the detail page's category tabs to QML: setTabs hands a new list to the keyed base
 * model, rowKey names each row by its category number, and data and roleNames read one row's
 * fields by role.
 */
#include "detail/detail_tabs_model.h"

void DetailTabsModel::setTabs(const QList<DetailTab>& tabs) {
    // countChanged is emitted only when syncRows reports that the rows changed, so a list equal to
    // the current one does not notify count's listeners.
    if (syncRows(tabs)) {
        emit countChanged();
    }
}

QString DetailTabsModel::rowKey(const DetailTab& row) const {
    return QString::number(static_cast<int>(row.tab.category));
}

QVariant DetailTabsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const DetailTab& row = rows_.at(index.row());
    switch (role) {
        case CategoryRole:
            return static_cast<int>(row.tab.category);
        case LabelKeyRole:
            return row.tab.labelKey;
        case CountRole:
            return row.tab.count;
        case SelectedRole:
            return row.selected;
        default:
            return {};
    }
}

QHash<int, QByteArray> DetailTabsModel::roleNames() const {
    return {{CategoryRole, "category"},
            {LabelKeyRole, "labelKey"},
            {CountRole, "count"},
            {SelectedRole, "selected"}};
}
