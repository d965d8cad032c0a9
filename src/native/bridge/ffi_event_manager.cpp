/*
 * Routes events from the core to handlers registered per event kind. Each registration appends a
 * handler to a vector keyed by the event's fireforget case. handleEvent ignores events with no
 * case set, and dispatchEvent runs that case's handlers in registration order. An exception from
 * one handler is logged, and the handlers after it still run.
 */
#include "native/bridge/ffi_event_manager.h"

#include "common/logger/app_logger.h"

#include <exception>

using core2app::Event;

// Gives the log name of a case; FIREFORGET_NOT_SET and any value the switch does not list come out
// as "notSet".
QString fireforgetCaseName(Event::FireforgetCase eventCase) {
    switch (eventCase) {
        case Event::kFafUnknownEvent:
            return QStringLiteral("fafUnknownEvent");
        case Event::kConnectedDeviceChanged:
            return QStringLiteral("connectedDeviceChanged");
        case Event::kNewReceivedRecord:
            return QStringLiteral("newReceivedRecord");
        case Event::kSentRecordChanged:
            return QStringLiteral("sentRecordChanged");
        case Event::kReceivedRecordChanged:
            return QStringLiteral("receivedRecordChanged");
        case Event::kDeviceInfoChanged:
            return QStringLiteral("deviceInfoChanged");
        case Event::kClipboardTextReceived:
            return QStringLiteral("clipboardTextReceived");
        case Event::kLogMessage:
            return QStringLiteral("logMessage");
        case Event::FIREFORGET_NOT_SET:
            break;
    }
    return QStringLiteral("notSet");
}

QString fireforgetCaseText(Event::FireforgetCase eventCase) {
    return QStringLiteral("Event_Fireforget.") + fireforgetCaseName(eventCase);
}

FFIEventManager::FFIEventManager() = default;

void FFIEventManager::onUnknownEvent(Handler handler) {
    addHandler(Event::kFafUnknownEvent, std::move(handler));
}
void FFIEventManager::onConnectedDeviceChanged(Handler handler) {
    addHandler(Event::kConnectedDeviceChanged, std::move(handler));
}
void FFIEventManager::onNewReceivedRecord(Handler handler) {
    addHandler(Event::kNewReceivedRecord, std::move(handler));
}
void FFIEventManager::onSentRecordChanged(Handler handler) {
    addHandler(Event::kSentRecordChanged, std::move(handler));
}
void FFIEventManager::onReceivedRecordChanged(Handler handler) {
    addHandler(Event::kReceivedRecordChanged, std::move(handler));
}
void FFIEventManager::onDeviceInfoChanged(Handler handler) {
    addHandler(Event::kDeviceInfoChanged, std::move(handler));
}
void FFIEventManager::onLogMessage(Handler handler) {
    addHandler(Event::kLogMessage, std::move(handler));
}
void FFIEventManager::onClipboardTextReceived(Handler handler) {
    addHandler(Event::kClipboardTextReceived, std::move(handler));
}

void FFIEventManager::addHandler(Event::FireforgetCase eventCase, Handler handler) {
    // operator[] creates the list on the first registration for a case. Every registration is
    // kept, so a handler registered twice runs twice per event.
    handlers_[eventCase].push_back(std::move(handler));
    logger().info(QStringLiteral("已注册事件处理器: ") + fireforgetCaseText(eventCase));
}

void FFIEventManager::handleEvent(const Event& event) {
    try {
        const Event::FireforgetCase eventCase = event.fireforget_case();
        // Events carrying no case are dropped without a log line.
        if (eventCase == Event::FIREFORGET_NOT_SET) {
            return;
        }
        dispatchEvent(eventCase, event);
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("处理事件失败: ") + QString::fromUtf8(error.what()));
    }
}

void FFIEventManager::dispatchEvent(Event::FireforgetCase eventCase, const Event& event) {
    const auto found = handlers_.find(eventCase);
    // A case whose handler list exists but is empty is treated like an unregistered one.
    if (found == handlers_.end() || found->second.empty()) {
        logger().debug(QStringLiteral("未注册事件处理器: ") + fireforgetCaseText(eventCase));
        return;
    }
    // A copy: a handler may register further handlers while it runs.
    const std::vector<Handler> handlers = found->second;
    for (const Handler& handler : handlers) {
        // Each handler has its own try, so a throwing handler, even one throwing a non-standard
        // exception, does not stop the handlers after it.
        try {
            handler(event);
        } catch (const std::exception& error) {
            logger().error(QStringLiteral("事件处理器执行失败: ") + fireforgetCaseText(eventCase) +
                           QStringLiteral(", ") + QString::fromUtf8(error.what()));
        } catch (...) {
            logger().error(QStringLiteral("事件处理器执行失败: ") + fireforgetCaseText(eventCase) +
                           QStringLiteral(", unknown error"));
        }
    }
}
