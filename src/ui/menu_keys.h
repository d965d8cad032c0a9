#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The keys that ask for a focused item's menu, as a right click does: the menu key, and F10
// with Shift.
class MenuKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static bool asksForMenu(int key, int modifiers) {
        return key == Qt::Key_Menu || (key == Qt::Key_F10 && (modifiers & Qt::ShiftModifier));
    }
};
