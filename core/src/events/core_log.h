// The core's own log: lines appended to a file in the log folder and, when
// the application asked for it, forwarded as logMessage events.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace plimo::events {

enum class LogLevel { Debug = 1, Info = 2, Warn = 3, Error = 4 };  // core2app.LogLevel numbers

class CoreLog {
public:
    using Forward = std::function<void(LogLevel, const std::string& message, int64_t timestampMs,
                                       const std::string& caller)>;

    static constexpr long kRotateBytes = 4L << 20;

    CoreLog() = default;
    ~CoreLog();
    CoreLog(const CoreLog&) = delete;
    CoreLog& operator=(const CoreLog&) = delete;

    // Opens "plimo-core.log" in `dir` (created when missing); the previous
    // file is kept as "plimo-core.log.1" once it grew past kRotateBytes.
    bool open(const std::string& dir);
    void setForward(Forward forward);
    void close();

    void write(LogLevel level, const std::string& message, const std::string& caller = {});

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    Forward forward_;
};

}  // namespace plimo::events
