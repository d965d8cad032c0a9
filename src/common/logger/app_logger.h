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

// Writes the lines the product specifies into the application log. The lines travel as Qt log
// messages of the `plimo.app` category through the one message handler (see message_handler.h),
// which hands them to the process's `AppLogger` while the composition root holds one, and to the
// console before and after. Holds nothing: every call returns at once and never throws into the
// caller.
class AppLog {
public:
    // Debug lines are dropped, unless the `plimo.app` category's debug level is on (tests
    // watching them); they never reach the file.
    void debug(const QString& message) const;
    // Whether debug lines go anywhere; callers may skip building them otherwise.
    bool debugEnabled() const;
    void info(const QString& message) const;
    // `error` is the text form of the error object, written on a continuation line.
    void warn(const QString& message, const std::optional<QString>& error = std::nullopt) const;
    template <TextFormError E>
    void warn(const QString& message, const E& error) const {
        warn(message, std::optional<QString>(error.toString()));
    }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt) const;
    template <TextFormError E>
    void error(const QString& message, const E& error) const {
        this->error(message, std::optional<QString>(error.toString()));
    }
};

// The application log's file. The composition root holds the process's one (`forProcess`); while
// it lives, the message handler writes the application's lines and the routed categories'
// messages into its sink. A logger made with the public constructor writes to its own sink
// directly (tests).
class AppLogger {
public:
    // The root's logger; throws std::logic_error while no root holds one.
    static AppLogger& instance();
    // The process's logger over `sink`: the file of the message handler (which it installs)
    // until it goes.
    static std::unique_ptr<AppLogger> forProcess(std::unique_ptr<FileLogSink> sink);

    // A separate logger over its own sink and clock, writing to it directly.
    AppLogger(std::unique_ptr<FileLogSink> sink, Clock& clock);
    ~AppLogger();

    AppLogger(const AppLogger&) = delete;
    AppLogger& operator=(const AppLogger&) = delete;

    void debug(const QString& message);
    bool debugEnabled() const;
    void info(const QString& message);
    void warn(const QString& message, const std::optional<QString>& error = std::nullopt);
    template <TextFormError E>
    void warn(const QString& message, const E& error) {
        warn(message, std::optional<QString>(error.toString()));
    }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt);

    FileLogSink& sink();
    // Formats and queues a line of another category routed to the file (the message handler).
    void writeLine(LogLevel level, const QString& message);

private:
    void log(LogLevel level, const QString& message, const std::optional<QString>& error);

    std::unique_ptr<FileLogSink> sink_;
    Clock& clock_;
    bool viaMessageHandler_ = false;
};

// The application log.
inline AppLog logger() {
    return {};
}
