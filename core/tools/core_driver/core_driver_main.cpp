// core_driver LIBRARY: loads a transfer core library with dlopen and relays
// its five C functions over stdin/stdout (see driver_wire.h), so that a test
// or a benchmark can run cores in separate processes.
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "driver_wire.h"
#include "plimo/port_api.h"

namespace {

using namespace plimo::driver;

// Holds the library's five exports, resolved once in main before the command loop reads stdin.
struct Core {
    uint8_t (*initializePortApi)(void*) = nullptr;
    void (*initCore)(const unsigned char*, uint32_t) = nullptr;
    void (*startNetwork)() = nullptr;
    void (*ffiRequest)(const unsigned char*, uint32_t) = nullptr;
    void (*freePortMemory)(void*) = nullptr;
};

// Lives at file scope because post, a plain C function the core calls, needs freePortMemory from
// here.
Core core;
// Keeps whole frames together: the core may call post from any of its threads while the main loop
// answers status commands, and each frame's header and payload must not interleave with another's.
std::mutex outMutex;

void emit(int64_t port, const uint8_t* payload, uint32_t length) {
    uint8_t header[12];
    std::memcpy(header, &port, 8);
    std::memcpy(header + 8, &length, 4);
    std::lock_guard lock(outMutex);
    if (!writeAll(STDOUT_FILENO, header, sizeof header) ||
        !writeAll(STDOUT_FILENO, payload, length)) {
        ::_exit(0);  // the client went away
    }
}

// Following the port layout, the block starts with a 4-byte length N followed by N payload bytes.
// Only the payload is forwarded, then the block goes back to the core; the port is always reported
// open.
bool post(void*, int64_t port, int64_t message) {
    auto* block = reinterpret_cast<uint8_t*>(message);
    uint32_t length = 0;
    std::memcpy(&length, block, 4);
    emit(port, block + 4, length);
    core.freePortMemory(block);
    return true;
}

// A "<name>: <kB> kB" line of the process's status.
std::string statusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // A line such as "VmRSS:    1234 kB" gives "1234", because stoll skips the spaces and
        // stops at " kB". A name that is absent gives "0".
        if (line.rfind(name + ":", 0) == 0) {
            return std::to_string(std::stoll(line.substr(name.size() + 1)));
        }
    }
    return "0";
}

std::string cpuMicroseconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto micros = [](const timeval& t) {
        // Example: 1 s 250000 us of user time plus 0 s 500000 us of system time gives "1750000".
        return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
    };
    return std::to_string(micros(usage.ru_utime) + micros(usage.ru_stime));
}

template <typename F>
F load(void* lib, const char* name) {
    void* sym = ::dlsym(lib, name);
    if (sym == nullptr) {
        std::fprintf(stderr, "core_driver: missing %s\n", name);
        ::_exit(2);
    }
    return reinterpret_cast<F>(sym);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: core_driver LIBRARY\n");
        return 2;
    }
    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than on a
    // later call.
    void* lib = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "core_driver: %s\n", ::dlerror());
        return 2;
    }
    core.initializePortApi = load<uint8_t (*)(void*)>(lib, "InitializePortApi");
    core.initCore = load<void (*)(const unsigned char*, uint32_t)>(lib, "InitCore");
    core.startNetwork = load<void (*)()>(lib, "StartNetwork");
    core.ffiRequest = load<void (*)(const unsigned char*, uint32_t)>(lib, "FFIRequest");
    core.freePortMemory = load<void (*)(void*)>(lib, "FreePortMemory");

    // Static so the table outlives every call. Its context is null because post ignores it.
    static PlimoPortApi api{PLIMO_PORT_API_VERSION, nullptr, &post};
    std::vector<uint8_t> payload;
    for (;;) {
        uint8_t header[5];
        if (!readAll(STDIN_FILENO, header, sizeof header)) {
            break;
        }
        uint32_t length = 0;
        std::memcpy(&length, header + 1, 4);
        // Each frame carries one command, and the payload buffer is reused across frames.
        payload.resize(length);
        if (length > 0 && !readAll(STDIN_FILENO, payload.data(), length)) {
            break;
        }
        switch (header[0]) {
            case kInitCore:
                // The port table is handed to the core before InitCore on each kInitCore frame.
                core.initializePortApi(&api);
                core.initCore(payload.data(), length);
                break;
            case kStartNetwork:
                core.startNetwork();
                break;
            case kRequest:
                core.ffiRequest(payload.data(), length);
                break;
            case kReportPeakRss:
            case kReportRss: {
                // VmRSS is the resident size now, and VmHWM is its peak.
                std::string kb = statusKb(header[0] == kReportRss ? "VmRSS" : "VmHWM");
                emit(kStatusPort, reinterpret_cast<const uint8_t*>(kb.data()),
                     static_cast<uint32_t>(kb.size()));
                break;
            }
            case kReportCpuTime: {
                std::string micros = cpuMicroseconds();
                emit(kStatusPort, reinterpret_cast<const uint8_t*>(micros.data()),
                     static_cast<uint32_t>(micros.size()));
                break;
            }
            case kQuit:
                // std::exit runs exit handlers and static destructors, as the client's quit()
                // asks. kExit and unknown command bytes end through _exit, which runs none.
                std::exit(0);
            case kExit:
            default:
                ::_exit(0);
        }
    }
    // The core has no shutdown function; leave without running destructors
    // under its threads.
    ::_exit(0);
}
