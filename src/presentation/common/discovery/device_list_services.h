#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "presentation/common/discovery/device_list_model.h"

class CoreEvents;
class CoreRequests;

// Makes the device lists of the send page over the application's gateway and event stream. The
// application hands one to the page through the root view.
class DeviceListServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    DeviceListServices(CoreRequests& caller, CoreEvents& events, QObject* parent = nullptr);

    // A new list owned by `owner` (the page); it lives until the page goes.
    Q_INVOKABLE DeviceListModel* deviceList(QObject* owner) const;

private:
    CoreRequests& caller_;
    CoreEvents& events_;
};
