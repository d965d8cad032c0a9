#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "detail/transfer_detail_controller.h"
#include "detail/transfer_detail_services.h"

// Makes the detail page's controller over the application's core item pages, opener, file
// manager, toasts, clipboard and texts. The application hands one to the page through the root
// view.
class DetailPageServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    // Every member but the thumbnails is required (else std::invalid_argument).
    explicit DetailPageServices(TransferDetailServices services, QObject* parent = nullptr);

    // A new controller owned by `owner` (the page), in its QML context; none without one.
    Q_INVOKABLE TransferDetailController* controller(QObject* owner) const;

private:
    TransferDetailServices services_;
};
