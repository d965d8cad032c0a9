#pragma once

#include <QObject>

#include "bridge/proto_fwd.h"

class CoreEvents;

// Re-logs the core's own log lines (log-message events) into the application
// log, at the level that matches the core's.
class CoreLogForwarder {
public:
    explicit CoreLogForwarder(CoreEvents& events);

    // Subscribes once; later calls do nothing.
    void init();
    bool isInitialized() const { return initialized_; }

    // "[🌔Kernel" + " " + caller (when not empty) + "] " + level word + ": " + message.
    static QString formatLine(const core2app::Event_FAF_LogMessage& message);
    void printLogMessage(const core2app::Event_FAF_LogMessage& message) const;

private:
    CoreEvents& events_;
    QObject subscription_;
    bool initialized_ = false;
};
