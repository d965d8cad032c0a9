#pragma once

#include <QObject>

#include "core2app/event.pb.h"

// The case name of an event's fireforget member, e.g. "newReceivedRecord"; "notSet" when none.
QString fireforgetCaseName(core2app::Event::FireforgetCase eventCase);

// The core's events, one typed signal per kind, in posting order. A subscriber sees only the
// events that arrive after it connected; nothing is kept. Nothing is forwarded before start().
class CoreEvents : public QObject {
    Q_OBJECT
public:
    explicit CoreEvents(QObject* parent = nullptr);

    // Begins forwarding; once (a second call only warns). The client's start calls it before
    // the core starts, so that what the core posts while it starts is seen.
    void start();
    bool isStarted() const { return started_; }

    // One decoded event from the core's event port.
    void deliver(const core2app::Event& event);

signals:
    void connectedDeviceChanged(const core2app::Event_FAF_ConnectedDeviceChanged& change);
    void newReceivedRecord(const core2app::Event_FAF_NewReceivedRecord& record);
    void sentRecordChanged(const core2app::Event_FAF_SentRecordChanged& change);
    void receivedRecordChanged(const core2app::Event_FAF_ReceivedRecordChanged& change);
    void deviceInfoChanged(const core2app::Event_FAF_DeviceInfoChanged& change);
    void clipboardTextReceived(const core2app::Event_FAF_ClipboardTextReceived& text);
    void logMessage(const core2app::Event_FAF_LogMessage& line);
    // Events of an unknown kind; no part of the application subscribes.
    void unknownEvent(const core2app::Event& event);

private:
    void forward(const core2app::Event& event);
    void traceForward(core2app::Event::FireforgetCase eventCase,
                      const core2app::Event& event) const;

    bool started_ = false;
};
