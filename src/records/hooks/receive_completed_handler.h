#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

// Called by the received-records list the first time it sees a transfer completed.
class ReceiveCompletedHandler {
public:
    virtual ~ReceiveCompletedHandler() = default;
    virtual QCoro::Task<void> onReceiveCompleted(qint64 transferId) = 0;

    // The one handler of the program, which does nothing.
    static ReceiveCompletedHandler& instance();
};
