#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

#include "common/error/app_error.h"
#include "core2app/event.pb.h"
#include "core_ffi/core_ffi_event_stream.h"

class FFIEventManager;

// The core's events split by kind: one signal per kind. A subscriber sees
// only the events that arrive after it subscribed; nothing is kept.
class FFIEventStream : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const core2app::Event& event)>;

    // The application's stream (see ProcessService).
    static FFIEventStream& instance();
    FFIEventStream(FFIEventManager& manager, CoreFfiEventStream& source, QObject* parent = nullptr);

    // Connects the dispatcher to the core's events and registers the forwarding handlers; once.
    AppError init();
    bool isInitialized() const { return initialized_; }

    // Each calls `handler` on `context`'s thread for every later event of its
    // kind; disconnect the result (or destroy `context`) to stop.
    QMetaObject::Connection onConnectedDeviceChanged(QObject* context, Handler handler);
    QMetaObject::Connection onNewReceivedRecord(QObject* context, Handler handler);
    QMetaObject::Connection onSentRecordChanged(QObject* context, Handler handler);
    QMetaObject::Connection onReceivedRecordChanged(QObject* context, Handler handler);
    QMetaObject::Connection onDeviceInfoChanged(QObject* context, Handler handler);
    QMetaObject::Connection onLogMessage(QObject* context, Handler handler);
    QMetaObject::Connection onClipboardTextReceived(QObject* context, Handler handler);

signals:
    void connectedDeviceChanged(const core2app::Event& event);
    void newReceivedRecord(const core2app::Event& event);
    void sentRecordChanged(const core2app::Event& event);
    void receivedRecordChanged(const core2app::Event& event);
    void deviceInfoChanged(const core2app::Event& event);
    void logMessage(const core2app::Event& event);
    void clipboardTextReceived(const core2app::Event& event);
    // Events of an unknown kind; no part of the application subscribes.
    void unknownEvent(const core2app::Event& event);

private:
    void traceForward(const char* operation, const core2app::Event& event) const;

    FFIEventManager& manager_;
    CoreFfiEventStream& source_;
    bool initialized_ = false;
};
