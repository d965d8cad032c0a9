#include "send_page_services.h"

#include "presentation/common/page_owned.h"

SendPageServices::SendPageServices(TransferPageController::Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    TransferPageController::requireServices(services_);
}

TransferPageController* SendPageServices::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    // In the page's engine, so that what it opens (the choosers) can open.
    return ownedByPage(new TransferPageController(services_, owner), owner);
}
