#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "send/transfer/transfer_selection_controller.h"
#include "transfer_page_controller.h"

class ToastController;

// Makes the send page's controller over the application's send use case, gateway, telemetry,
// toasts, danger dialog and clock, and holds the send selection, which outlives the page. The
// application hands one to the page through the root view.
class SendPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The selection the page composes; it reports to the services' telemetry.
    Q_PROPERTY(TransferSelectionController* selection READ selection CONSTANT)
public:
    // The members a controller requires are required (else std::invalid_argument).
    explicit SendPageServices(TransferPageController::Services services, QObject* parent = nullptr);

    // A new controller owned by `owner` (the page); none without one.
    Q_INVOKABLE TransferPageController* controller(QObject* owner) const;

    TransferSelectionController* selection() const { return selection_; }

private:
    TransferPageController::Services services_;
    TransferSelectionController* selection_;
};

// The desktop's part of a send page's services: toasts on `toasts`, the danger dialog and the
// system clock.
void useDesktopUi(TransferPageController::Services& services, ToastController& toasts);
