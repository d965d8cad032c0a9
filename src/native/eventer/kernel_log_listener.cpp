/*
 * Re-logs the core's own log messages through the application logger. After a single init, each
 * log-message event from the stream is formatted as a line tagged with the kernel marker, its
 * caller and a level word, then written at the logger severity matching its level.
 */
#include "native/eventer/kernel_log_listener.h"

#include "common/logger/app_logger.h"
#include "core2app/event.pb.h"
#include "native/eventer/ffi_event_stream.h"

namespace {

// Any level value not listed, including ones added later to the enum, prints as "UNKNOWN".
QString levelWord(core2app::LogLevel level) {
    switch (level) {
        case core2app::LOG_LEVEL_DEBUG:
            return QStringLiteral("DEBUG");
        case core2app::LOG_LEVEL_INFO:
            return QStringLiteral("INFO");
        case core2app::LOG_LEVEL_WARN:
            return QStringLiteral("WARN");
        case core2app::LOG_LEVEL_ERROR:
            return QStringLiteral("ERROR");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

}  // namespace

KernelLogListener::KernelLogListener(FFIEventStream& events) : events_(events) {}

// Repeated calls do nothing. subscription_ is the connection's context, so the subscription ends
// when that member is destroyed with the listener.
void KernelLogListener::init() {
    if (initialized_) {
        return;
    }
    events_.onLogMessage(&subscription_, [this](const core2app::Event& event) {
        printLogMessage(event.logmessage());
    });
    initialized_ = true;
}

// For example, caller "net", level WARN and message "x" give "[🌔Kernel net] WARN: x". With an
// empty caller, the space is dropped as well: "[🌔Kernel] WARN: x".
QString KernelLogListener::formatLine(const core2app::Event_FAF_LogMessage& message) {
    const QString caller = QString::fromStdString(message.caller());
    return QStringLiteral("[🌔Kernel") + (caller.isEmpty() ? QString() : QLatin1Char(' ') + caller) +
           QStringLiteral("] ") + levelWord(message.level()) + QStringLiteral(": ") +
           QString::fromStdString(message.message());
}

void KernelLogListener::printLogMessage(const core2app::Event_FAF_LogMessage& message) const {
    switch (message.level()) {
        case core2app::LOG_LEVEL_ERROR:
            logger().error(formatLine(message));
            break;
        case core2app::LOG_LEVEL_WARN:
            logger().warn(formatLine(message));
            break;
        case core2app::LOG_LEVEL_DEBUG:
            logger().debug(formatLine(message));
            break;
        // INFO and any unlisted level are logged at info severity; the line text still says
        // "UNKNOWN" for the unlisted ones.
        default:
            logger().info(formatLine(message));
            break;
    }
}
