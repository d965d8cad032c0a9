#include "detail/detail_page_context.h"

#include "ui/page_owned.h"

DetailPageContext::DetailPageContext(TransferDetailServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

TransferDetailController* DetailPageContext::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    // In the page's engine, where the media grid's picture provider goes.
    auto* controller = ownedByPage(new TransferDetailController(services_, owner), owner);
    if (services_.pageClosed != nullptr) {
        // Sent once the controller's own members (the rows) are gone.
        connect(controller, &QObject::destroyed, this,
                [closed = services_.pageClosed] { closed(); });
    }
    return controller;
}
