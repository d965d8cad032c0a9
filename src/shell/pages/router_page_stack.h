#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>

#include <vector>

#include "shell/pages/route_match.h"

// The router's pages as rows, bottom first: `route` (routeMatch), `name` and `isTop` (the page
// shown; the pages below it stay alive but hidden).
class RouterPageStack : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the Router")
public:
    enum Role { RouteRole = Qt::UserRole + 1, NameRole, IsTopRole };
    Q_ENUM(Role)

    explicit RouterPageStack(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<RouteMatch>& pages() const { return pages_; }
    const RouteMatch& top() const { return pages_.back(); }

    // Leaves `page` alone on the stack.
    void replaceAll(const RouteMatch& page);
    void push(const RouteMatch& page);
    // Removes the top page; the last page stays.
    void pop();

private:
    std::vector<RouteMatch> pages_;
};
