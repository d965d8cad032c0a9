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
    static constexpr const char* kFileName = "plimo-core.log";

    CoreLog() = default;
    ~CoreLog();
    CoreLog(const CoreLog&) = delete;
    CoreLog& operator=(const CoreLog&) = delete;

    // Opens "plimo-core.log" in `dir` (created when missing). Once the file
    // grows past kRotateBytes, at start or while writing, it becomes
    // "plimo-core.log.1" (replacing the one before) and a new file begins.
    bool open(const std::string& dir);
    void setForward(Forward forward);
    void close();

    void write(LogLevel level, const std::string& message, const std::string& caller = {});

private:
    void rotateLocked();

    std::mutex mutex_;
    std::string dir_;
    std::FILE* file_ = nullptr;
    long size_ = 0;  // of the open file
    Forward forward_;
};

}  // namespace plimo::events
