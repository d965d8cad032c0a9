#pragma once

#include <QtQml/qqmlregistration.h>
#include <QPointer>
#include <QQuickItem>

#include <vector>

class QQuickWindow;

// Keeps the keyboard focus on a control when the one that had it goes away: hidden, disabled or
// destroyed (a removed row, a button that hides itself when pressed, a menu's opener removed by
// the menu's own choice), or when popups left it on the window (a menu whose choice asked for a
// confirmation). Qt leaves the focus on the window then, so the next Tab would start over at the
// top. The focus goes back to that control when it is still there, else to the nearest Tab stop
// that is: first one in the same part of the view, nearer before farther, the next before the
// previous. One per window; popups give it back themselves first. Only while the keyboard is in use
// (its last input was a key, not a pointer): a person at the mouse gets no focus ring they did not
// ask for.
class FocusKeeper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit FocusKeeper(QQuickItem* parent = nullptr);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    void focusChanged();
    void remember(QQuickItem* item);
    void recoverLater();
    void recover();
    bool lost(QQuickItem* current) const;
    bool present(const QQuickItem* item) const;
    bool usable(const QQuickItem* item) const;

    QPointer<QQuickWindow> window_;
    QMetaObject::Connection focusConnection_;
    std::vector<QMetaObject::Connection> lastConnections_;
    QPointer<QQuickItem> last_;
    bool hadLast_ = false;
    bool keyboard_ = false;
    // The focused control's parents, nearest first, and the stops around it, best first.
    std::vector<QPointer<QQuickItem>> ancestors_;
    std::vector<QPointer<QQuickItem>> fallbacks_;
};
