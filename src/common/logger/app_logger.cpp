#include "common/logger/app_logger.h"

#include "common/logger/file_log_sink.h"
#include "common/logger/message_handler.h"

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

}  // namespace

AppLogger& AppLogger::instance() {
    static AppLogger logger;
    return logger;
}

AppLogger::AppLogger() : AppLogger(std::make_unique<FileLogSink>(), Clock::system()) {
    viaMessageHandler_ = true;
    installMessageHandler();
}

AppLogger::AppLogger(std::unique_ptr<FileLogSink> sink, Clock& clock)
    : sink_(std::move(sink)), clock_(clock) {}

AppLogger::~AppLogger() = default;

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
    return viaMessageHandler_ && lcAppLog().isDebugEnabled();
}

void AppLogger::writeLine(LogLevel level, const QString& message) {
    try {
        sink_->write(formatLogLine(level, clock_.now(), message, std::nullopt));
    } catch (...) {
        // Logging never fails its caller.
    }
}

void AppLogger::log(LogLevel level, const QString& message, const std::optional<QString>& error) {
    // A line its category turns off is not even formatted.
    if (level == LogLevel::debug ? !debugEnabled()
                                 : viaMessageHandler_ && !lcAppLog().isEnabled(qtMsgType(level))) {
        return;
    }
    try {
        const QDateTime now = clock_.now();
        const QString line = formatLogLine(level, now, message, error);
        if (!viaMessageHandler_) {
            sink_->write(line);
        } else {
            // The finished line goes to the message handler as it is, as a qCInfo() stream
            // would hand it on, without building the stream.
            const QMessageLogContext context(nullptr, 0, nullptr, lcAppLog().categoryName());
            qt_message_output(qtMsgType(level), context, line);
        }
    } catch (...) {
        // Logging never fails its caller.
    }
}
