/*
 * Copies the core's own log lines into the application log. init connects once to
 * CoreEvents::logMessage. Each line is then formatted with its caller and level word and logged
 * through the logger method that matches its level.
 */
#include "bridge/core_log_forwarder.h"

#include "bridge/core_events.h"
#include "common/logger/app_logger.h"
#include "core2app/event.pb.h"

namespace {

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

CoreLogForwarder::CoreLogForwarder(CoreEvents& events) : events_(events) {}

void CoreLogForwarder::init() {
    if (initialized_) {
        return;
    }
    // subscription_ is the connection's context object, so the connection ends when subscription_
    // is destroyed.
    QObject::connect(&events_, &CoreEvents::logMessage, &subscription_,
                     [this](const core2app::Event_FAF_LogMessage& line) { printLogMessage(line); });
    initialized_ = true;
}

// Example: caller "net", level WARN and message "lost" give "[🌔Kernel net] WARN: lost"; with an
// empty caller the result is "[🌔Kernel] WARN: lost".
QString CoreLogForwarder::formatLine(const core2app::Event_FAF_LogMessage& message) {
    const QString caller = QString::fromStdString(message.caller());
    return QStringLiteral("[🌔Kernel") + (caller.isEmpty() ? QString() : QLatin1Char(' ') + caller) +
           QStringLiteral("] ") + levelWord(message.level()) + QStringLiteral(": ") +
           QString::fromStdString(message.message());
}

void CoreLogForwarder::printLogMessage(const core2app::Event_FAF_LogMessage& message) const {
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
        // Levels not named here are logged as info, while their text still reads UNKNOWN.
        default:
            logger().info(formatLine(message));
            break;
    }
}
