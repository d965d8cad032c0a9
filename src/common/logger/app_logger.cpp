#include "common/logger/app_logger.h"

#include "common/logger/file_log_sink.h"
#include "common/logger/message_handler.h"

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

void AppLogger::log(LogLevel level, const QString& message, const std::optional<QString>& error) {
    if (level == LogLevel::debug) {
        return;
    }
    try {
        const QDateTime now = clock_.now();
        const QString line = formatLogLine(level, now, message, error);
        if (!viaMessageHandler_) {
            sink_->write(line);
        } else if (level == LogLevel::info) {
            qCInfo(lcAppLog).noquote() << line;
        } else if (level == LogLevel::warning) {
            qCWarning(lcAppLog).noquote() << line;
        } else {
            qCCritical(lcAppLog).noquote() << line;
        }
    } catch (...) {
        // Logging never fails its caller.
    }
}
