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

// The process's logger while it lives; guarded by fileMutex, as messages come from any thread.
std::mutex fileMutex;
AppLogger* fileLogger = nullptr;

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

// False when there is no file to write to.
bool writeToFile(QtMsgType type, const char* category, const QString& message) {
    const std::lock_guard lock(fileMutex);
    if (fileLogger == nullptr) {
        return false;
    }
    if (std::strcmp(category, lcAppLog().categoryName()) == 0) {
        fileLogger->sink().write(message);
    } else {
        fileLogger->writeLine(levelOf(type), message);
    }
    return true;
}

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const char* category = context.category != nullptr ? context.category : "default";
    const LogRoute route = logRouteFor(category);
    // Debug lines never reach the file.
    const bool written =
        route != LogRoute::console && (type == QtDebugMsg || writeToFile(type, category, message));
    // With no file (before the process's logger, after it), the file's lines go to the console.
    if ((route != LogRoute::file || !written) && previousHandler != nullptr) {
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

void setLogFile(AppLogger* logger) {
    const std::lock_guard lock(fileMutex);
    fileLogger = logger;
}

void installMessageHandler() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(&handleMessage); });
}
