/*
 * Turns the core's raw event feed into one Qt signal per event kind. init connects the source's
 * eventPosted signal to FFIEventManager::handleEvent, then registers with the manager one handler
 * per kind, each re-emitting the event on this object's matching signal. Subscribers attach
 * through the on* methods, which are plain signal connections bound to a context object. Nothing
 * reaches the per-kind signals until init has run, and events from before that point are not
 * replayed.
 */
#include "native/eventer/ffi_event_stream.h"

#include "common/logger/app_logger.h"
#include "common/process/process_service.h"
#include "core_ffi/core_ffi.h"
#include "native/bridge/ffi_event_manager.h"

using core2app::Event;

FFIEventStream& FFIEventStream::instance() {
    return ProcessService<FFIEventStream>::current();
}

FFIEventStream::FFIEventStream(FFIEventManager& manager, CoreFfiEventStream& source,
                               QObject* parent)
    : QObject(parent), manager_(manager), source_(source) {}

// The ShortDebugString text is built only when debug logging is on, so events that are not traced
// cost no formatting.
void FFIEventStream::traceForward(const char* operation, const Event& event) const {
    if (logger().debugEnabled()) {
        logger().debug(QStringLiteral("🎁FFIEventStream ") + QLatin1String(operation) +
                       QStringLiteral(": ") + QString::fromStdString(event.ShortDebugString()));
    }
}

AppError FFIEventStream::init() {
    // A second init returns success without registering anything. Registering again would add
    // duplicate manager handlers and a second source connection, so every event would be emitted
    // twice.
    if (initialized_) {
        logger().warn(QStringLiteral("FFIEventStream 已经初始化"));
        return AppError::ok();
    }
    // Using this as the context drops the connection when the stream is destroyed and runs the
    // lambda in this object's thread, queued if the source emits from another thread.
    connect(&source_, &CoreFfiEventStream::eventPosted, this,
            [this](const Event& event) { manager_.handleEvent(event); });

    // Unknown and log-message events are forwarded without a debug trace; every other kind is
    // traced before being emitted.
    manager_.onUnknownEvent([this](const Event& event) { emit unknownEvent(event); });
    manager_.onConnectedDeviceChanged([this](const Event& event) {
        traceForward("onConnectedDeviceChanged", event);
        emit connectedDeviceChanged(event);
    });
    manager_.onNewReceivedRecord([this](const Event& event) {
        traceForward("onNewReceivedRecord", event);
        emit newReceivedRecord(event);
    });
    manager_.onSentRecordChanged([this](const Event& event) {
        traceForward("onSentRecordChanged", event);
        emit sentRecordChanged(event);
    });
    manager_.onReceivedRecordChanged([this](const Event& event) {
        traceForward("onReceivedRecordChanged", event);
        emit receivedRecordChanged(event);
    });
    manager_.onDeviceInfoChanged([this](const Event& event) {
        traceForward("onDeviceInfoChanged", event);
        emit deviceInfoChanged(event);
    });
    manager_.onLogMessage([this](const Event& event) { emit logMessage(event); });
    manager_.onClipboardTextReceived([this](const Event& event) {
        traceForward("onClipboardTextReceived", event);
        emit clipboardTextReceived(event);
    });

    // The flag is set only after all handlers are registered, so isInitialized() is true only once
    // forwarding is complete.
    initialized_ = true;
    logger().info(QStringLiteral("FFIEventStream 初始化成功"));
    return AppError::ok();
}

// The handler runs in context's thread and is disconnected automatically when context is
// destroyed.
QMetaObject::Connection FFIEventStream::onConnectedDeviceChanged(QObject* context,
                                                                 Handler handler) {
    return connect(this, &FFIEventStream::connectedDeviceChanged, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onNewReceivedRecord(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::newReceivedRecord, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onSentRecordChanged(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::sentRecordChanged, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onReceivedRecordChanged(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::receivedRecordChanged, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onDeviceInfoChanged(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::deviceInfoChanged, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onLogMessage(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::logMessage, context, std::move(handler));
}
QMetaObject::Connection FFIEventStream::onClipboardTextReceived(QObject* context, Handler handler) {
    return connect(this, &FFIEventStream::clipboardTextReceived, context, std::move(handler));
}
