#include "send_page_services.h"

#include <QQmlContext>
#include <QQmlEngine>

SendPageServices::SendPageServices(TransferPageController::Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    TransferPageController::requireServices(services_);
}

TransferPageController* SendPageServices::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    auto* controller = new TransferPageController(services_, owner);
    // In the page's QML context, so that what it opens (the choosers) has the page's engine.
    if (QQmlContext* context = qmlContext(owner)) {
        QQmlEngine::setContextForObject(controller, context);
    }
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}
