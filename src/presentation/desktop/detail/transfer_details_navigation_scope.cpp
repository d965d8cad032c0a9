/*
 * A QML item that carries one transfer id and a router, and turns a content category into a
 * detail-page location. open() hands that location to the open callback when one is set, else
 * pushes it on the router. Views below the item find it through maybeOf, which walks the parent
 * chain. Both setters emit only on a real change.
 */
#include "presentation/desktop/detail/transfer_details_navigation_scope.h"

#include <QMetaObject>

#include "core2app/ffi.pb.h"
#include "presentation/common/transfer_id_text.h"
#include "presentation/desktop/pages/routes.h"

TransferDetailsNavigationScope::TransferDetailsNavigationScope(QQuickItem* parent)
    : QQuickItem(parent) {}

void TransferDetailsNavigationScope::setTransferId(qint64 id) {
    if (id != transferId_) {
        transferId_ = id;
        emit transferIdChanged();
    }
}

QString TransferDetailsNavigationScope::transferIdText() const {
    return TransferIdText::format(transferId_);
}

void TransferDetailsNavigationScope::setTransferIdText(const QString& id) {
    // Text that does not parse leaves the current id untouched.
    if (const auto parsed = TransferIdText::parse(id)) {
        setTransferId(*parsed);
    }
}

void TransferDetailsNavigationScope::setRouter(QObject* router) {
    if (router != router_) {
        router_ = router;
        emit routerChanged();
    }
}

void TransferDetailsNavigationScope::open(int category) {
    // The cast is used only when the enum knows the value; any other int gives a location with no
    // category.
    const auto value = static_cast<core2app::TransferContentCategory>(category);
    const QString location = DesktopRoutes::transferDetailLocation(
        transferId_,
        core2app::TransferContentCategory_IsValid(category) ? std::optional(value) : std::nullopt);
    // The callback takes precedence over the router; with neither set, open does nothing.
    if (openCallback_) {
        openCallback_(location);
    } else if (router_) {
        // The router is called by method name, so any object with an invokable push(QString)
        // works; router_ is a QPointer, so a destroyed router reads as null and is skipped.
        QMetaObject::invokeMethod(router_, "push", Q_ARG(QString, location));
    }
}

TransferDetailsNavigationScope* TransferDetailsNavigationScope::maybeOf(const QQuickItem* item) {
    // Starts at item itself, so a scope passed in finds itself.
    for (auto* current = const_cast<QQuickItem*>(item); current; current = current->parentItem()) {
        if (auto* scope = qobject_cast<TransferDetailsNavigationScope*>(current)) {
            return scope;
        }
    }
    return nullptr;
}
