#include "send_page_services.h"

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
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}
