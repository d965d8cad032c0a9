/*
 * Prints device connection status changes reported by the core. start() hooks the core's device
 * events and a 200 ms timer, both of which lead to poll(). requestPoll() keeps at most one request
 * in flight and folds extra triggers into a single follow-up. poll() compares each device's status
 * with the last one printed for its id.
 */
#include "e2e_device_table.h"

#include <QPointer>

#include "bridge/core_events.h"
#include "e2e_peer_stubs.h"

namespace {

QString statusName(int status) {
    switch (status) {
        // Any status other than connected or disconnected prints as UNKNOWN.
        case core2app_entity::CONNECTION_STATUS_CONNECTED:
            return QStringLiteral("CONNECTED");
        case core2app_entity::CONNECTION_STATUS_DISCONNECTED:
            return QStringLiteral("DISCONNECTED");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

}  // namespace

E2eDeviceTable::E2eDeviceTable(CoreRequests& caller, CoreEvents& events, QObject* parent)
    : QObject(parent), caller_(caller), events_(events) {
    timer_.setInterval(200);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // A tick during a poll is dropped, not queued, unlike an event trigger through
        // requestPoll().
        if (!polling_) {
            poll();
        }
    });
}

void E2eDeviceTable::start() {
    connect(&events_, &CoreEvents::connectedDeviceChanged, this, [this] { requestPoll(); });
    connect(&events_, &CoreEvents::deviceInfoChanged, this, [this] { requestPoll(); });
    timer_.start();
    requestPoll();
}

void E2eDeviceTable::requestPoll() {
    if (polling_) {
        // Any number of triggers during one poll collapse into one further poll.
        pollAgain_ = true;
        return;
    }
    poll();
}

QCoro::Task<void> E2eDeviceTable::poll() {
    // Lets the coroutine stop after the await, without touching members, if the table was
    // destroyed meanwhile.
    QPointer<E2eDeviceTable> self(this);
    polling_ = true;
    core2app::Request_GetAllDeviceInfos request;
    request.set_homevisibleonly(false);
    auto call = caller_.getAllDeviceInfos(std::move(request));
    const auto result = co_await std::move(call);
    if (!self) {
        co_return;
    }
    // The flags are reset before the reply is checked, so a failed request still lets a pending
    // follow-up run. That follow-up starts before this reply's lines are printed.
    polling_ = false;
    if (pollAgain_) {
        pollAgain_ = false;
        requestPoll();
    }
    if (!result) {
        co_return;
    }
    for (const auto& device : result->deviceinfos()) {
        const QString id = QString::fromStdString(device.deviceid());
        const int status = device.connectionstatus();
        // -1 means not yet seen, so each device prints on first sight. A device missing from a
        // later reply keeps its entry and prints nothing.
        if (statuses_.value(id, -1) != status) {
            statuses_.insert(id, status);
            printLine(QStringLiteral("DEVICE id=") + id + QStringLiteral(" status=") +
                      statusName(status));
        }
    }
}
