#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "send/discovery/device_list_model.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send/transfer_page_controller.h"

class CoreEvents;
class CoreRequests;

// What the send page works with: its controller and device list, made for each page, and the
// send selection, which outlives the pages. The application hands one to the page through the
// root view.
class SendPageContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The selection the page composes; it reports to the context's telemetry.
    Q_PROPERTY(TransferSelectionController* selection READ selection CONSTANT)
public:
    // Device lists over the core's `caller` and `events`; all outlive the context.
    SendPageContext(TransferPageController::Dependencies dependencies, CoreRequests& caller,
                    CoreEvents& events, QObject* parent = nullptr);
    // No device lists: a page without a core.
    explicit SendPageContext(TransferPageController::Dependencies dependencies,
                             QObject* parent = nullptr);

    // A new controller owned by `owner` (the page), in its engine; none without one.
    Q_INVOKABLE TransferPageController* controller(QObject* owner) const;
    // A new device list owned by `owner` (the page); none without one or without a core.
    Q_INVOKABLE DeviceListModel* deviceList(QObject* owner) const;

    TransferSelectionController* selection() const { return selection_; }

private:
    struct Core {
        CoreRequests& caller;
        CoreEvents& events;
    };

    SendPageContext(TransferPageController::Dependencies dependencies, std::optional<Core> core,
                    QObject* parent);

    TransferPageController::Dependencies dependencies_;
    std::optional<Core> core_;
    TransferSelectionController* selection_;
};
