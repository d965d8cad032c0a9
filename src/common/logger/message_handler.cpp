#include "common/logger/message_handler.h"

#include <cstring>
#include <mutex>

#include "common/logger/app_logger.h"
#include "common/logger/file_log_sink.h"

Q_LOGGING_CATEGORY(lcAppLog, "plimo.app", QtInfoMsg)

namespace {

struct RouteEntry {
    const char* category;
    LogRoute route;
};

// The routing table. Failures that the user may report (stored state, dialogs, opening
// files) also reach the application log, so it tells the whole story.
constexpr RouteEntry kRoutes[] = {
    {"plimo.app", LogRoute::file},
    {"plimo.statebox", LogRoute::both},
    {"plimo.chooser", LogRoute::both},
    {"plimo.opener", LogRoute::both},
};

QtMessageHandler previousHandler = nullptr;

LogLevel levelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return LogLevel::debug;
        case QtInfoMsg:
            return LogLevel::info;
        case QtWarningMsg:
            return LogLevel::warning;
        case QtCriticalMsg:
        case QtFatalMsg:
            return LogLevel::error;
    }
    return LogLevel::error;
}

void writeToFile(QtMsgType type, const char* category, const QString& message) {
    // Debug lines never reach the file.
    if (type == QtDebugMsg) {
        return;
    }
    if (std::strcmp(category, lcAppLog().categoryName()) == 0) {
        AppLogger::instance().sink().write(message);
        return;
    }
    AppLogger::instance().writeLine(levelOf(type), message);
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* category = context.category != nullptr ? context.category : "default";
    const LogRoute route = logRouteFor(category);
    if (route != LogRoute::console) {
        writeToFile(type, category, message);
    }
    if (route != LogRoute::file && previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

LogRoute logRouteFor(const char* category) {
    if (category == nullptr) {
        return LogRoute::console;
    }
    for (const RouteEntry& entry : kRoutes) {
        if (std::strcmp(entry.category, category) == 0) {
            return entry.route;
        }
    }
    return LogRoute::console;
}

void installMessageHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(&handleMessage); });
}
