#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "common/logger/app_logger.h"

// Where a component (the bridge, discovery, the record lists) writes its
// application-log lines: the process logger, or whatever a test hands in to
// watch the lines.
class AppLogWriter {
public:
    using Write = std::function<void(LogLevel level, const QString& message,
                                     const std::optional<QString>& error)>;

    // The process logger; debug lines are dropped there, so they are not even built.
    AppLogWriter() = default;
    explicit AppLogWriter(Write write) : write_(std::move(write)) {}

    // Whether debug lines reach anything; callers skip building them otherwise.
    bool debugEnabled() const { return static_cast<bool>(write_); }

    void debug(const QString& message) const {
        if (write_) {
            write_(LogLevel::debug, message, std::nullopt);
        }
    }
    void info(const QString& message) const {
        if (write_) {
            write_(LogLevel::info, message, std::nullopt);
        } else {
            logger().info(message);
        }
    }
    void warn(const QString& message, const std::optional<QString>& error = std::nullopt) const {
        if (write_) {
            write_(LogLevel::warning, message, error);
        } else {
            logger().warn(message, error);
        }
    }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt) const {
        if (write_) {
            write_(LogLevel::error, message, error);
        } else {
            logger().error(message, error);
        }
    }

private:
    Write write_;
};
