/*
 * Checks at construction that every required service is set, then makes one detail controller per
 * page, owned by that page, and calls the optional pageClosed callback when that controller is
 * destroyed.
 */
#include "detail/detail_page_services.h"

#include "ui/page_owned.h"

#include <stdexcept>
#include <string>
#include <utility>

DetailPageServices::DetailPageServices(TransferDetailServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // Each presence check is paired with the name used in the error; the first missing one throws,
    // e.g. a missing openFile gives "the detail page needs the opener".
    const std::pair<bool, const char*> required[] = {
        {bool(services_.fetchPage), "the item pages"}, {bool(services_.openFile), "the opener"},
        {bool(services_.reveal), "the file manager"},  {bool(services_.toast), "the toasts"},
        {bool(services_.copyText), "the clipboard"},   {bool(services_.text), "the texts"},
    };
    for (const auto& [present, name] : required) {
        if (!present) {
            throw std::invalid_argument(std::string("the detail page needs ") + name);
        }
    }
}

TransferDetailController* DetailPageServices::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    // In the page's engine, where the media grid's picture provider goes.
    auto* controller = ownedByPage(new TransferDetailController(services_, owner), owner);
    // pageClosed is optional and is left out of the required list.
    if (services_.pageClosed) {
        // Sent once the controller's own members (the rows) are gone.
        connect(controller, &QObject::destroyed, this,
                [closed = services_.pageClosed] { closed(); });
    }
    return controller;
}
