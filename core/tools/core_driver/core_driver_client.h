// Runs one transfer core in its own process (the core_driver program) and
// talks to it with the core messages: requests and their replies, events.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"

namespace plimo::driver {

struct CoreFolders {
    std::string db;
    std::string logs;
    std::string downloads;
};

class CoreProcess {
public:
    CoreProcess(const std::string& driverPath, const std::string& libraryPath);
    ~CoreProcess();  // kills the process
    CoreProcess(const CoreProcess&) = delete;
    CoreProcess& operator=(const CoreProcess&) = delete;

    void init(const CoreFolders& folders, const std::string& deviceName);
    void startNetwork();

    // Sets a fresh request id, sends, waits for the reply (nullopt on timeout).
    std::optional<core2app::FFIResponse> call(
        core2app::FFIRequest request, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Waits until an event that arrived so far (or arrives) matches.
    std::optional<core2app::Event> awaitEvent(
        const std::function<bool(const core2app::Event&)>& match,
        std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Waits for a matching event at position `from` or later (in arrival
    // order); returns its position, or nullopt on timeout.
    std::optional<size_t> awaitEventFrom(size_t from,
                                         const std::function<bool(const core2app::Event&)>& match,
                                         std::chrono::milliseconds limit);
    std::vector<core2app::Event> events();

    // Peak resident memory of the core's process, in KiB.
    long peakRssKb();
    // Resident memory of the core's process now, in KiB.
    long rssKb();
    // CPU time (user and system) the core's process used so far, in seconds.
    double cpuSeconds();
    bool alive();
    void kill();
    // Asks the process to leave as a program does whose window closed (the core stops at
    // exit) and waits until it is gone; false if it did not leave within `limit`.
    bool quit(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Empty unless the process ended by itself on a fault before kill() ended it: its exit
    // status or signal then (a sanitizer report ends a process so).
    const std::string& failure() const { return failure_; }

private:
    void send(uint8_t command, const std::string& payload);
    // The driver's answer to a status command; nullopt when none came.
    std::optional<std::string> askStatus(uint8_t command);
    void readLoop();

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::string, core2app::FFIResponse> replies_;
    std::vector<core2app::Event> events_;
    std::vector<std::string> status_;
    bool closed_ = false;
    uint64_t nextId_ = 1;
    std::string failure_;
};

}  // namespace plimo::driver
