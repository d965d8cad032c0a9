#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "send/discovery/device_list_model.h"

class FFIEventStream;
class IFFICaller;

// Makes the device lists of the send page over the application's gateway and event stream. The
// application hands one to the page through the root view.
class DeviceListServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
public:
    DeviceListServices(IFFICaller& caller, FFIEventStream& events, QObject* parent = nullptr);

    // A new list owned by `owner` (the page); it lives until the page goes.
    Q_INVOKABLE DeviceListModel* deviceList(QObject* owner) const;

private:
    IFFICaller& caller_;
    FFIEventStream& events_;
};
