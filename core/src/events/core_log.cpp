/*
 * Writes the core's log: each message becomes one UTC-stamped line, appended to a file in the
 * chosen folder and, when a callback is set, also handed to that callback. open picks the folder
 * and counts the existing file's size, and write keeps that size current. Once the size passes
 * kRotateBytes, rotateLocked moves the file to ".1" and starts a new one. mutex_ guards the file,
 * size and callback. The callback is called outside the lock.
 */
#include "events/core_log.h"

#include <algorithm>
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
    // Reached only for a value outside the four enumerators.
    return "INFO";
}

// Formats milliseconds since the epoch as UTC with milliseconds: 1500 gives
// "1970-01-01T00:00:01.500Z".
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

// Closes any open file first, so calling open again switches folders. An empty dir leaves the log
// with no file and returns false.
bool CoreLog::open(const std::string& dir) {
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    dir_ = dir;
    if (dir.empty()) {
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const auto size = std::filesystem::file_size(std::filesystem::path(dir) / kFileName, error);
    // size_ starts from the existing file so that appended lines count toward rotation; a missing
    // file counts as 0.
    size_ = error ? 0 : static_cast<long>(size);
    rotateLocked();
    return file_ != nullptr;
}

// Starts a new file when the one open is over the size (and opens one when none is).
void CoreLog::rotateLocked() {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(dir_) / kFileName;
    if (size_ > kRotateBytes) {
        if (file_) {
            std::fclose(file_);
            file_ = nullptr;
        }
        std::error_code error;
        // Rename errors are ignored, and size_ resets either way.
        fs::rename(path, fs::path(dir_) / (std::string(kFileName) + ".1"), error);
        size_ = 0;
    }
    if (!file_) {
        // Append mode keeps earlier lines when the file already exists.
        file_ = std::fopen(path.c_str(), "a");
    }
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
            // The level is padded to five characters, so "INFO" and "ERROR" line up.
            const int written = std::fprintf(file_, "%s %-5s %s%s%s\n", utcStamp(now).c_str(),
                                             levelName(level), caller.empty() ? "" : caller.c_str(),
                                             caller.empty() ? "" : ": ", message.c_str());
            std::fflush(file_);
            // A negative fprintf result adds nothing to the size.
            size_ += std::max(written, 0);
            if (size_ > kRotateBytes) {
                rotateLocked();
            }
        }
        // The callback is copied under the lock and called after it is released, so forwarding
        // never runs while mutex_ is held.
        forward = forward_;
    }
    if (forward) {
        forward(level, message, now, caller);
    }
}

}  // namespace plimo::events
