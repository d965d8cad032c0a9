#pragma once

#include <QDateTime>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>

#include "common/logger/log_line.h"
#include "common/time/clock.h"

class FileLogSink;

// An error value with a text form for the log.
template <class E>
concept TextFormError = requires(const E& error) {
    { error.toString() } -> std::convertible_to<QString>;
};

// The process-wide application log: the lines the product specifies. Every call
// returns at once; the file write happens later, in call order, and never throws
// into the caller. The process logger's lines travel as Qt log messages of the
// `plimo.app` category through the one message handler, which hands them to the
// sink; other diagnostics use their component's category (see message_handler.h).
class AppLogger {
public:
    static AppLogger& instance();

    // A separate logger over its own sink and clock, writing to it directly (tests).
    AppLogger(std::unique_ptr<FileLogSink> sink, Clock& clock);
    ~AppLogger();

    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    // Debug lines are dropped, unless the `plimo.app` category's debug level is on (tests
    // watching them); they never reach the file.
    void debug(const QString& message);
    // Whether debug lines go anywhere; callers may skip building them otherwise.
    bool debugEnabled() const;
    void info(const QString& message);
    // `error` is the text form of the error object, written on a continuation line.
    void warn(const QString& message, const std::optional<QString>& error = std::nullopt);
    template <TextFormError E>
    void warn(const QString& message, const E& error) {
        warn(message, std::optional<QString>(error.toString()));
    }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt);
    template <TextFormError E>
    void error(const QString& message, const E& error) {
        this->error(message, std::optional<QString>(error.toString()));
    }

    FileLogSink& sink();
    // Formats and queues a line of another category routed to the file (the message handler).
    void writeLine(LogLevel level, const QString& message);

private:
    AppLogger();
    void log(LogLevel level, const QString& message, const std::optional<QString>& error);

    std::unique_ptr<FileLogSink> sink_;
    Clock& clock_;
    bool viaMessageHandler_ = false;
};

// The top-level logger.
inline AppLogger& logger() {
    return AppLogger::instance();
}
