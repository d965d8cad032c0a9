#pragma once

#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "core2app/event.pb.h"

// The case name of an event's fireforget member, e.g. "newReceivedRecord"; "notSet" when none.
QString fireforgetCaseName(core2app::Event::FireforgetCase eventCase);
// "Event_Fireforget." + the case name.
QString fireforgetCaseText(core2app::Event::FireforgetCase eventCase);

// Calls the handlers registered for an event's fireforget case, in
// registration order. A failing handler is logged and skipped.
class FFIEventManager {
public:
    using Handler = std::function<void(const core2app::Event& event)>;

    FFIEventManager();

    void onUnknownEvent(Handler handler);
    void onConnectedDeviceChanged(Handler handler);
    void onNewReceivedRecord(Handler handler);
    void onSentRecordChanged(Handler handler);
    void onReceivedRecordChanged(Handler handler);
    void onDeviceInfoChanged(Handler handler);
    void onLogMessage(Handler handler);
    void onClipboardTextReceived(Handler handler);

    // The entry for every decoded event.
    void handleEvent(const core2app::Event& event);

private:
    void addHandler(core2app::Event::FireforgetCase eventCase, Handler handler);
    void dispatchEvent(core2app::Event::FireforgetCase eventCase, const core2app::Event& event);

    std::map<core2app::Event::FireforgetCase, std::vector<Handler>> handlers_;
};
