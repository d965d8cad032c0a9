/*
 * Plays the same role as the page context, but over a services bundle. The constructor passes the
 * bundle to requireServices before using it, then makes the shared selection with the bundle's
 * telemetry. useDesktopUi fills a bundle's toast, confirm and clock with desktop implementations.
 */
#include "send_page_services.h"

#include "common/time/clock.h"
#include "ui/dialog/danger_confirm_request.h"
#include "ui/page_owned.h"
#include "ui/toast/app_desktop_toast.h"
#include "ui/toast/toast_controller.h"

SendPageServices::SendPageServices(TransferPageController::Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    TransferPageController::requireServices(services_);
    TransferSelectionController::Options options;
    options.telemetry = services_.telemetry;
    selection_ = new TransferSelectionController(options, this);
}

TransferPageController* SendPageServices::controller(QObject* owner) const {
    if (owner == nullptr) {
        return nullptr;
    }
    // In the page's engine, so that what it opens (the choosers) can open.
    return ownedByPage(new TransferPageController(services_, owner), owner);
}

void useDesktopUi(TransferPageController::Services& services, ToastController& toasts) {
    // The lambda holds a reference to toasts, so the ToastController must outlive every copy of
    // these services.
    services.toast = [&toasts](AppToastKind kind, const QString& message) {
        AppDesktopToast::show(toasts, message, kind);
    };
    services.confirm = [](QString title, QString message, QString cancel, QString confirm) {
        return showAppDangerConfirmDialog(std::move(title), std::move(message), std::move(cancel),
                                          std::move(confirm));
    };
    services.clock = &Clock::system();
}
