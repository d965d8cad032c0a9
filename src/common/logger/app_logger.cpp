#include "common/logger/app_logger.h"

#include "common/logger/file_log_sink.h"
#include "common/logger/message_handler.h"
#include "common/process/process_service.h"

namespace {

QtMsgType qtMsgType(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QtDebugMsg;
        case LogLevel::info:
            return QtInfoMsg;
        case LogLevel::warning:
            return QtWarningMsg;
        case LogLevel::error:
            return QtCriticalMsg;
    }
    return QtCriticalMsg;
}

bool appLineEnabled(LogLevel level) {
    return level == LogLevel::debug ? lcAppLog().isDebugEnabled()
                                    : lcAppLog().isEnabled(qtMsgType(level));
}

// Hands a line of the application log to the message handler; a line its category turns off is
// not even formatted.
void toMessageHandler(LogLevel level, Clock& clock, const QString& message,
                      const std::optional<QString>& error) {
    if (!appLineEnabled(level)) {
        return;
    }
    try {
        const QString line = formatLogLine(level, clock.now(), message, error);
        // The finished line goes to the message handler as it is, as a qCInfo() stream would hand
        // it on, without building the stream.
        const QMessageLogContext context(nullptr, 0, nullptr, lcAppLog().categoryName());
        qt_message_output(qtMsgType(level), context, line);
    } catch (...) {
        // Logging never fails its caller.
    }
}

}  // namespace

void AppLog::debug(const QString& message) const {
    toMessageHandler(LogLevel::debug, Clock::system(), message, std::nullopt);
}

bool AppLog::debugEnabled() const {
    return appLineEnabled(LogLevel::debug);
}

void AppLog::info(const QString& message) const {
    toMessageHandler(LogLevel::info, Clock::system(), message, std::nullopt);
}

void AppLog::warn(const QString& message, const std::optional<QString>& error) const {
    toMessageHandler(LogLevel::warning, Clock::system(), message, error);
}

void AppLog::error(const QString& message, const std::optional<QString>& error) const {
    toMessageHandler(LogLevel::error, Clock::system(), message, error);
}

AppLogger& AppLogger::instance() {
    return ProcessService<AppLogger>::current();
}

std::unique_ptr<AppLogger> AppLogger::forProcess(std::unique_ptr<FileLogSink> sink) {
    auto logger = std::make_unique<AppLogger>(std::move(sink), Clock::system());
    logger->viaMessageHandler_ = true;
    installMessageHandler();
    setLogFile(logger.get());
    return logger;
}

AppLogger::AppLogger(std::unique_ptr<FileLogSink> sink, Clock& clock)
    : sink_(std::move(sink)), clock_(clock) {}

AppLogger::~AppLogger() {
    if (viaMessageHandler_) {
        // Lines from here on go to the console; the sink then finishes the queued ones.
        setLogFile(nullptr);
    }
}

void AppLogger::debug(const QString& message) {
    log(LogLevel::debug, message, std::nullopt);
}

void AppLogger::info(const QString& message) {
    log(LogLevel::info, message, std::nullopt);
}

void AppLogger::warn(const QString& message, const std::optional<QString>& error) {
    log(LogLevel::warning, message, error);
}

void AppLogger::error(const QString& message, const std::optional<QString>& error) {
    log(LogLevel::error, message, error);
}

FileLogSink& AppLogger::sink() {
    return *sink_;
}

bool AppLogger::debugEnabled() const {
    return viaMessageHandler_ && appLineEnabled(LogLevel::debug);
}

void AppLogger::writeLine(LogLevel level, const QString& message) {
    try {
        sink_->write(formatLogLine(level, clock_.now(), message, std::nullopt));
    } catch (...) {
        // Logging never fails its caller.
    }
}

void AppLogger::log(LogLevel level, const QString& message, const std::optional<QString>& error) {
    if (viaMessageHandler_) {
        toMessageHandler(level, clock_, message, error);
        return;
    }
    // A direct logger writes no debug lines.
    if (level == LogLevel::debug) {
        return;
    }
    try {
        sink_->write(formatLogLine(level, clock_.now(), message, error));
    } catch (...) {
        // Logging never fails its caller.
    }
}
