#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQuickItem;

// Tab walks a list view's made rows in the order of its content's children, which is the order
// the view made them in (as it was scrolled), not the order of the rows. This puts the children
// that have an `index` in the order of that index, the others where they are.
class RowTabOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static void order(QQuickItem* content);
};
