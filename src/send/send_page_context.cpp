/*
 * Gives the send page its per-page objects and holds the shared send selection. Both public
 * constructors forward to a private one, with or without the core's request and event objects. The
 * selection is made once as the context's child. Each controller and device list is made for the
 * page that asks and is parented to it.
 */
#include "send/send_page_context.h"

#include <QQmlEngine>

#include "ui/page_owned.h"

SendPageContext::SendPageContext(TransferPageController::Dependencies dependencies,
                                 CoreRequests& caller, CoreEvents& events, QObject* parent)
    : SendPageContext(std::move(dependencies), Core{caller, events}, parent) {}

SendPageContext::SendPageContext(TransferPageController::Dependencies dependencies, QObject* parent)
    : SendPageContext(std::move(dependencies), std::nullopt, parent) {}

SendPageContext::SendPageContext(TransferPageController::Dependencies dependencies,
                                 std::optional<Core> core, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)), core_(core) {
    // Parented to the context, so it outlives every page and is deleted with the context.
    selection_ = new TransferSelectionController(dependencies_.telemetry, this);
}

TransferPageController* SendPageContext::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    // In the page's engine, so that what it opens (the choosers) can open.
    return ownedByPage(new TransferPageController(dependencies_, owner), owner);
}

DeviceListModel* SendPageContext::deviceList(QObject* owner) const {
    if (owner == nullptr || !core_) {
        return nullptr;
    }
    auto* model = new DeviceListModel(core_->caller, core_->events, owner);
    // The page owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    return model;
}
