/*
 * Loads a core shared library, resolves five C entry points and hosts the port API the core posts
 * its output through. CoreLibrary owns the dlopen handle and the function pointers. PortCollector
 * is handed to the core as a PlimoPortApi whose context points back at the collector. Each posted
 * block is copied, given back to the core at once and parsed into a reply queue or an event list
 * that waiting threads watch. CoreHarness ties the two together: start must run before any call,
 * and call stamps each request with a fresh id and blocks until the matching reply arrives.
 */
#include "core_harness.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace plimo::tests {

namespace fs = std::filesystem;

CoreLibrary::CoreLibrary(const std::string& path) {
    // RTLD_NOW resolves every undefined symbol at load, so a library with unmet dependencies fails
    // here rather than at its first call; RTLD_LOCAL keeps its symbols out of the global
    // namespace.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    }
    // Each lookup throws when its symbol is absent, so a constructed CoreLibrary always has all
    // five pointers set.
    initializePortApi = symbol<uint8_t (*)(void*)>("InitializePortApi");
    initCore = symbol<void (*)(const unsigned char*, uint32_t)>("InitCore");
    startNetwork = symbol<void (*)()>("StartNetwork");
    ffiRequest = symbol<void (*)(const unsigned char*, uint32_t)>("FFIRequest");
    freePortMemory = symbol<void (*)(void*)>("FreePortMemory");
}

void* CoreLibrary::lookup(const char* name) const {
    void* address = dlsym(handle_, name);
    if (!address) {
        throw std::runtime_error(std::string("missing symbol ") + name);
    }
    return address;
}

// The collector keeps a reference to the library only to hand blocks back through freePortMemory.
PortCollector::PortCollector(const CoreLibrary& library) : library_(library) {
    api_.version = PLIMO_PORT_API_VERSION;
    // The core calls post with this context, so the collector must stay at this address for as
    // long as the core holds the API.
    api_.context = this;
    api_.post = &PortCollector::post;
}

// Runs on whatever thread the core posts from.
bool PortCollector::post(void* context, int64_t port, int64_t message) {
    auto* self = static_cast<PortCollector*>(context);
    auto* block = reinterpret_cast<unsigned char*>(static_cast<intptr_t>(message));
    // The block starts with a 4-byte little-endian payload length, so bytes 0A 00 00 00 give 10
    // bytes of payload starting at offset 4.
    const uint32_t length = static_cast<uint32_t>(block[0]) | static_cast<uint32_t>(block[1]) << 8 |
                            static_cast<uint32_t>(block[2]) << 16 |
                            static_cast<uint32_t>(block[3]) << 24;
    const std::string bytes(reinterpret_cast<const char*>(block + 4), length);
    // The payload is copied before the block is freed and before the lock is taken, so the core's
    // memory is never held while waiting on the mutex.
    self->library_.freePortMemory(block);
    std::lock_guard lock(self->mutex_);
    // Both counters move together for every block; a block on an unknown port is already freed and
    // counted when post returns false.
    ++self->posted_;
    ++self->freed_;
    if (port == kReplyPort) {
        core2app::FFIResponse reply;
        reply.ParseFromString(bytes);
        self->replies_.push_back(std::move(reply));
    } else if (port == kEventPort) {
        core2app::Event event;
        event.ParseFromString(bytes);
        self->events_.push_back(std::move(event));
    } else {
        return false;
    }
    // Wakes every waiter; each one rescans its own list for its id or match.
    self->arrived_.notify_all();
    return true;
}

std::optional<core2app::FFIResponse> PortCollector::awaitReply(const std::string& requestId,
                                                               std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<core2app::FFIResponse> found;
    // The predicate runs once before any wait, so a reply that came earlier is found at once;
    // nullopt is returned on timeout.
    arrived_.wait_for(lock, limit, [&] {
        for (auto it = replies_.begin(); it != replies_.end(); ++it) {
            if (it->requestid() == requestId) {
                found = std::move(*it);
                // A matched reply is removed, so each reply can be claimed only once.
                replies_.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<core2app::Event> PortCollector::awaitEvent(
    const std::function<bool(const core2app::Event&)>& match, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<core2app::Event> found;
    // Events are never removed, so every wait scans all events from the start of the run, and two
    // waits can return the same event.
    arrived_.wait_for(lock, limit, [&] {
        for (const auto& event : events_) {
            if (match(event)) {
                found = event;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<core2app::Event> PortCollector::events() {
    std::lock_guard lock(mutex_);
    return events_;
}

size_t PortCollector::blocksPosted() {
    std::lock_guard lock(mutex_);
    return posted_;
}

size_t PortCollector::blocksFreed() {
    std::lock_guard lock(mutex_);
    return freed_;
}

CoreDirs makeCoreDirs(const std::string& name) {
    // The process id plus a per-process counter keeps names distinct across parallel test
    // processes and repeated calls.
    static std::atomic<int> counter{0};
    const fs::path root =
        fs::temp_directory_path() /
        ("plimo-core-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Anything left at that path is wiped first; only the root is created, and the db, logs and
    // downloads paths are not created here.
    fs::remove_all(root);
    fs::create_directories(root);
    return coreDirsAt(root.string());
}

CoreDirs coreDirsAt(const std::string& root) {
    const fs::path base(root);
    return {root, (base / "db").string(), (base / "logs").string(), (base / "downloads").string()};
}

CoreHarness::CoreHarness(const std::string& libraryPath)
    : library_(libraryPath), ports_(library_) {}

void CoreHarness::start(const CoreDirs& dirs, bool pushLogs, const std::string& deviceName) {
    // The port API must be in place before InitCore, since the core posts through it; a zero
    // result means the core refused it.
    if (library_.initializePortApi(ports_.api()) == 0) {
        throw std::runtime_error("InitializePortApi failed");
    }
    core2app::InitCoreParams params;
    params.set_asynccallport(kReplyPort);
    params.set_eventport(kEventPort);
    params.set_devicename(deviceName);
    params.set_deviceplatform(core2app_entity::PLATFORM_LINUX);
    params.set_downloadpath(dirs.downloads);
    params.set_dbdirpath(dirs.db);
    params.set_logdirpath(dirs.logs);
    params.set_enableapplogpush(pushLogs);
    params.set_mdnsmode(core2app::MDNS_MODE_APP);
    const std::string bytes = params.SerializeAsString();
    library_.initCore(reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()));
}

core2app::FFIResponse CoreHarness::call(core2app::FFIRequest request) {
    // Ids run req-1, req-2 and so on per harness.
    const std::string id = "req-" + std::to_string(nextId_++);
    request.set_requestid(id);
    // Touching the metadata makes the request carry an empty metadata message instead of none.
    request.mutable_metadata();
    sendRaw(request.SerializeAsString());
    // A reply that has not arrived within ten seconds makes call throw instead of returning.
    auto reply = ports_.awaitReply(id, std::chrono::seconds(10));
    if (!reply) {
        throw std::runtime_error("no reply to " + id);
    }
    return *reply;
}

void CoreHarness::sendRaw(const std::string& bytes) {
    library_.ffiRequest(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<uint32_t>(bytes.size()));
}

std::string errInfo(const core2app::FFIResponse& reply) {
    return reply.metadata().errinfo();
}

}  // namespace plimo::tests
