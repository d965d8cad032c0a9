// Drives a core library through its five C functions only: loads it with
// dlopen, hands it a port API that collects every posted block, and pairs
// replies with requests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"
#include "plimo/port_api.h"

namespace plimo::tests {

inline constexpr int64_t kReplyPort = 7001;
inline constexpr int64_t kEventPort = 7002;

class CoreLibrary {
public:
    // Loads the library once per process and keeps it loaded.
    explicit CoreLibrary(const std::string& path);

    template <typename F>
    F symbol(const char* name) const {
        return reinterpret_cast<F>(lookup(name));
    }

    uint8_t (*initializePortApi)(void*) = nullptr;
    void (*initCore)(const unsigned char*, uint32_t) = nullptr;
    void (*startNetwork)() = nullptr;
    void (*ffiRequest)(const unsigned char*, uint32_t) = nullptr;
    void (*freePortMemory)(void*) = nullptr;

private:
    void* lookup(const char* name) const;
    void* handle_ = nullptr;
};

// The test's side of the ports: copies every block, gives it back at once.
class PortCollector {
public:
    explicit PortCollector(const CoreLibrary& library);

    PlimoPortApi* api() { return &api_; }

    std::optional<core2app::FFIResponse> awaitReply(const std::string& requestId,
                                                    std::chrono::milliseconds limit);
    // Waits for the first event (from the start of the run) that matches.
    std::optional<core2app::Event> awaitEvent(
        const std::function<bool(const core2app::Event&)>& match, std::chrono::milliseconds limit);
    std::vector<core2app::Event> events();
    size_t blocksPosted();
    size_t blocksFreed();

private:
    static bool post(void* context, int64_t port, int64_t message);

    const CoreLibrary& library_;
    PlimoPortApi api_{};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<core2app::FFIResponse> replies_;
    std::vector<core2app::Event> events_;
    size_t posted_ = 0;
    size_t freed_ = 0;
};

struct CoreDirs {
    std::string root;
    std::string db;
    std::string logs;
    std::string downloads;
};

// A fresh folder under the system's temporary folder.
CoreDirs makeCoreDirs(const std::string& name);
// The folders of a core rooted at `root`, as makeCoreDirs lays them out.
CoreDirs coreDirsAt(const std::string& root);

class CoreHarness {
public:
    explicit CoreHarness(const std::string& libraryPath);

    // InitializePortApi + InitCore with the given folders.
    void start(const CoreDirs& dirs, bool pushLogs = false, const std::string& deviceName = "Desk");
    void startNetwork() { library_.startNetwork(); }

    // Sends the request (a fresh id is set) and waits for its reply.
    core2app::FFIResponse call(core2app::FFIRequest request);
    void sendRaw(const std::string& bytes);

    PortCollector& ports() { return ports_; }
    const CoreLibrary& library() const { return library_; }

private:
    CoreLibrary library_;
    PortCollector ports_;
    uint64_t nextId_ = 1;
};

std::string errInfo(const core2app::FFIResponse& reply);

}  // namespace plimo::tests
