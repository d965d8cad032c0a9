#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"

// What the detail page works with: its controller, made for each page over the application's
// core item pages, file actions, toasts and texts. The application hands one to the page through
// the root view.
class DetailPageContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    explicit DetailPageContext(TransferDetailServices services, QObject* parent = nullptr);

    // A new controller owned by `owner` (the page), in its QML context; none without one.
    Q_INVOKABLE TransferDetailController* controller(QObject* owner) const;

private:
    TransferDetailServices services_;
};
