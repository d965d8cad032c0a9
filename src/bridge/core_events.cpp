/*
 * Receives decoded core events and re-emits each one as a typed Qt signal. start() logs the kinds
 * listed in kForwarded and sets started_. Before that, deliver drops everything; it also drops
 * events with no fireforget member. forward switches on the event's case and emits the matching
 * signal, after a debug trace for most kinds. An exception thrown out of a directly connected
 * subscriber is caught in deliver and logged with the event's kind, so later events are still
 * delivered.
 */
#include "bridge/core_events.h"

#include <exception>

#include "common/logger/app_logger.h"

using core2app::Event;

namespace {

// Example: kNewReceivedRecord gives "Event_Fireforget.newReceivedRecord".
QString fireforgetCaseText(Event::FireforgetCase eventCase) {
    return QStringLiteral("Event_Fireforget.") + fireforgetCaseName(eventCase);
}

// The kinds forwarded, in the order the log lists them at start.
constexpr Event::FireforgetCase kForwarded[] = {
    Event::kFafUnknownEvent,   Event::kConnectedDeviceChanged, Event::kNewReceivedRecord,
    Event::kSentRecordChanged, Event::kReceivedRecordChanged,  Event::kDeviceInfoChanged,
    Event::kLogMessage,        Event::kClipboardTextReceived,
};

}  // namespace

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
    // Reached for FIREFORGET_NOT_SET and for any value the switch does not name.
    return QStringLiteral("notSet");
}

CoreEvents::CoreEvents(QObject* parent) : QObject(parent) {}

void CoreEvents::start() {
    if (started_) {
        // A second start only warns, and the kinds are not logged again.
        logger().warn(QStringLiteral("FFIEventStream 已经初始化"));
        return;
    }
    for (const Event::FireforgetCase eventCase : kForwarded) {
        logger().info(QStringLiteral("已注册事件处理器: ") + fireforgetCaseText(eventCase));
    }
    started_ = true;
    logger().info(QStringLiteral("FFIEventStream 初始化成功"));
}

void CoreEvents::deliver(const Event& event) {
    // Events arriving before start() are dropped, not queued for later.
    if (!started_ || event.fireforget_case() == Event::FIREFORGET_NOT_SET) {
        return;
    }
    // A subscriber that throws is logged; the next event is still delivered.
    try {
        forward(event);
    } catch (const std::exception& error) {
        logger().error(QStringLiteral("事件处理器执行失败: ") +
                       fireforgetCaseText(event.fireforget_case()) + QStringLiteral(", ") +
                       QString::fromUtf8(error.what()));
    } catch (...) {
        logger().error(QStringLiteral("事件处理器执行失败: ") +
                       fireforgetCaseText(event.fireforget_case()) +
                       QStringLiteral(", unknown error"));
    }
}

// Builds the debug text only when debug logging is on. name[0] always exists because
// fireforgetCaseName never returns an empty string. Example: deviceInfoChanged gives
// "🎁FFIEventStream onDeviceInfoChanged: " followed by the event's one-line debug text.
void CoreEvents::traceForward(Event::FireforgetCase eventCase, const Event& event) const {
    if (logger().debugEnabled()) {
        QString name = fireforgetCaseName(eventCase);
        name[0] = name[0].toUpper();
        logger().debug(QStringLiteral("🎁FFIEventStream on") + name + QStringLiteral(": ") +
                       QString::fromStdString(event.ShortDebugString()));
    }
}

void CoreEvents::forward(const Event& event) {
    const Event::FireforgetCase eventCase = event.fireforget_case();
    switch (eventCase) {
        // Unknown events and log messages skip traceForward. Only the other six kinds get a debug
        // line before their signal.
        case Event::kFafUnknownEvent:
            emit unknownEvent(event);
            return;
        case Event::kConnectedDeviceChanged:
            traceForward(eventCase, event);
            emit connectedDeviceChanged(event.connecteddevicechanged());
            return;
        case Event::kNewReceivedRecord:
            traceForward(eventCase, event);
            emit newReceivedRecord(event.newreceivedrecord());
            return;
        case Event::kSentRecordChanged:
            traceForward(eventCase, event);
            emit sentRecordChanged(event.sentrecordchanged());
            return;
        case Event::kReceivedRecordChanged:
            traceForward(eventCase, event);
            emit receivedRecordChanged(event.receivedrecordchanged());
            return;
        case Event::kDeviceInfoChanged:
            traceForward(eventCase, event);
            emit deviceInfoChanged(event.deviceinfochanged());
            return;
        case Event::kClipboardTextReceived:
            traceForward(eventCase, event);
            emit clipboardTextReceived(event.clipboardtextreceived());
            return;
        case Event::kLogMessage:
            emit logMessage(event.logmessage());
            return;
        case Event::FIREFORGET_NOT_SET:
            return;
    }
}
