/*
 * Routes discovery's log lines either to a writer handed in at construction or, when there is
 * none, to the process logger at the matching level. An error text is passed only with warnings
 * and errors.
 */
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "common/logger/app_logger.h"

// Where discovery writes its application-log lines: the process logger, or
// whatever a test hands in to watch the lines.
class DiscoveryLog {
public:
    using Write = std::function<void(LogLevel level, const QString& message,
                                     const std::optional<QString>& error)>;

    DiscoveryLog() = default;
    // An empty std::function acts like the default constructor, because log tests the writer
    // before calling it.
    explicit DiscoveryLog(Write write) : write_(std::move(write)) {}

    void debug(const QString& message) const { log(LogLevel::debug, message, std::nullopt); }
    void info(const QString& message) const { log(LogLevel::info, message, std::nullopt); }
    void warn(const QString& message, const std::optional<QString>& error = std::nullopt) const {
        log(LogLevel::warning, message, error);
    }
    void error(const QString& message, const std::optional<QString>& error = std::nullopt) const {
        log(LogLevel::error, message, error);
    }

private:
    void log(LogLevel level, const QString& message, const std::optional<QString>& error) const {
        // When a writer is set, it receives every line and the process logger receives none.
        if (write_) {
            write_(level, message, error);
            return;
        }
        // Debug and info lines go to the logger without an error text; the public methods never
        // pass one for them.
        switch (level) {
            case LogLevel::debug:
                logger().debug(message);
                break;
            case LogLevel::info:
                logger().info(message);
                break;
            case LogLevel::warning:
                logger().warn(message, error);
                break;
            case LogLevel::error:
                logger().error(message, error);
                break;
        }
    }

    Write write_;
};
