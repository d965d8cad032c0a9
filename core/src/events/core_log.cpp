#include "events/core_log.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "net/peer_text.h"

namespace plimo::events {

namespace {

const char* levelName(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Error:
            return "ERROR";
    }
    return "INFO";
}

std::string utcStamp(int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

}  // namespace

CoreLog::~CoreLog() {
    close();
}

bool CoreLog::open(const std::string& dir) {
    namespace fs = std::filesystem;
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (dir.empty()) {
        return false;
    }
    std::error_code error;
    fs::create_directories(dir, error);
    const fs::path path = fs::path(dir) / "plimo-core.log";
    const auto size = fs::file_size(path, error);
    if (!error && size > static_cast<uintmax_t>(kRotateBytes)) {
        fs::rename(path, fs::path(dir) / "plimo-core.log.1", error);
    }
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void CoreLog::setForward(Forward forward) {
    std::lock_guard lock(mutex_);
    forward_ = std::move(forward);
}

void CoreLog::close() {
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    forward_ = nullptr;
}

void CoreLog::write(LogLevel level, const std::string& text, const std::string& caller) {
    // Messages carry names from peers and the file system: one line each, valid UTF-8.
    const std::string message = net::escapedForLog(text);
    using namespace std::chrono;
    const int64_t now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    Forward forward;
    {
        std::lock_guard lock(mutex_);
        if (file_) {
            std::fprintf(file_, "%s %-5s %s%s%s\n", utcStamp(now).c_str(), levelName(level),
                         caller.empty() ? "" : caller.c_str(), caller.empty() ? "" : ": ",
                         message.c_str());
            std::fflush(file_);
        }
        forward = forward_;
    }
    if (forward) {
        forward(level, message, now, caller);
    }
}

}  // namespace plimo::events
