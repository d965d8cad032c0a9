#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// Placed by a record row around its card: opens the detail page of that transfer at a
// content category. Views inside find the nearest one with TransferDetailsNavigation.maybeOf.
class TransferDetailsNavigationScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The id as its decimal text; malformed text is ignored.
    Q_PROPERTY(
        QString transferId READ transferIdText WRITE setTransferIdText NOTIFY transferIdChanged)
    // Anything with push(location): the router.
    Q_PROPERTY(QObject* router READ router WRITE setRouter NOTIFY routerChanged)
public:
    // Called with the location to open, in place of the router's push.
    using OpenCallback = std::function<void(const QString& location)>;

    explicit TransferDetailsNavigationScope(QQuickItem* parent = nullptr);

    qint64 transferId() const { return transferId_; }
    void setTransferId(qint64 id);
    QString transferIdText() const;
    void setTransferIdText(const QString& id);
    QObject* router() const { return router_; }
    void setRouter(QObject* router);
    void setOpenCallback(OpenCallback callback) { openCallback_ = std::move(callback); }

    // Pushes "/transfer/detail/<id>" with the category's query.
    Q_INVOKABLE void open(int category);

    // The nearest scope among `item` and its ancestors, or none.
    static TransferDetailsNavigationScope* maybeOf(const QQuickItem* item);

signals:
    void transferIdChanged();
    void routerChanged();

private:
    qint64 transferId_ = 0;
    QPointer<QObject> router_;
    OpenCallback openCallback_;
};

// For views: TransferDetailsNavigation.maybeOf(item).
class TransferDetailsNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE TransferDetailsNavigationScope* maybeOf(QQuickItem* item) const {
        return TransferDetailsNavigationScope::maybeOf(item);
    }
};
