#pragma once

#include <QQuickItem>
#include <QString>

// The first item named `name` among `item` and its visual descendants. Views own their
// delegates without a QObject parent, so findChild does not reach them.
inline QQuickItem* findQuickItem(QQuickItem* item, const QString& name) {
    if (item == nullptr) {
        return nullptr;
    }
    if (item->objectName() == name) {
        return item;
    }
    for (auto* child : item->childItems()) {
        if (auto* found = findQuickItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}
