#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include "bridge/core_requests.h"

class CoreEvents;

// Reads the core's device table whenever the core reports a device change (and
// every 200 ms as a fallback) and prints each device whose connection status
// changed: "DEVICE id=<id> status=<CONNECTED|DISCONNECTED|UNKNOWN>".
class E2eDeviceTable : public QObject {
    Q_OBJECT
public:
    // Both must outlive it.
    E2eDeviceTable(CoreRequests& caller, CoreEvents& events, QObject* parent = nullptr);

    void start();

private:
    void requestPoll();
    QCoro::Task<void> poll();

    CoreRequests& caller_;
    CoreEvents& events_;
    QTimer timer_;
    bool polling_ = false;
    bool pollAgain_ = false;
    QHash<QString, int> statuses_;
};
