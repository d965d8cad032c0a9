/*
 * Keeps the router's pages as a QML list model, with the last row as the page on top. replaceAll,
 * push and pop change the vector only between Qt's begin and end insert or remove calls, so views
 * stay in step. Because isTop comes from a row's position and is not stored, each change also
 * sends dataChanged for the row whose top status flips.
 */
#include "shell/pages/router_page_stack.h"

RouterPageStack::RouterPageStack(QObject* parent) : QAbstractListModel(parent) {}

int RouterPageStack::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(pages_.size());
}

QVariant RouterPageStack::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const RouteMatch& page = pages_[row];
    switch (role) {
        case RouteRole:
            return QVariant::fromValue(page);
        case NameRole:
            return page.name;
        case IsTopRole:
            // isTop is derived from position: with three pages, only row 2 gives 2 + 1 == 3.
            return row + 1 == pages_.size();
        default:
            return {};
    }
}

QHash<int, QByteArray> RouterPageStack::roleNames() const {
    return {{RouteRole, "route"}, {NameRole, "name"}, {IsTopRole, "isTop"}};
}

void RouterPageStack::replaceAll(const RouteMatch& page) {
    // The removal is skipped on an empty stack, since rowCount() - 1 would give the range 0..-1.
    if (!pages_.empty()) {
        beginRemoveRows({}, 0, rowCount() - 1);
        pages_.clear();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    pages_.push_back(page);
    endInsertRows();
}

void RouterPageStack::push(const RouteMatch& page) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    pages_.push_back(page);
    endInsertRows();
    // The page below the new one was on top until now, so its isTop turns false and it is
    // notified; the first push has no page below.
    if (row > 0) {
        const QModelIndex below = index(row - 1);
        emit dataChanged(below, below, {IsTopRole});
    }
}

void RouterPageStack::pop() {
    // At least one page always stays, so top(), which reads pages_.back(), has a page to return
    // after any pop.
    if (pages_.size() <= 1) {
        return;
    }
    const int row = rowCount() - 1;
    beginRemoveRows({}, row, row);
    pages_.pop_back();
    endRemoveRows();
    // row is at least 1 here because the size was 2 or more, so row - 1 is a valid index for the
    // new top.
    const QModelIndex top = index(row - 1);
    emit dataChanged(top, top, {IsTopRole});
}
