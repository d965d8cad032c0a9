// The five C functions of the transfer core.
#include "plimo/core_api.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "api/port_poster.h"
#include "core2app/ffi.pb.h"
#include "net/peer_network.h"
#include "runtime/core.h"
#include "runtime/request_id.h"

namespace {

std::mutex g_mutex;
plimo::api::PortPoster g_poster;
// Never destroyed: stopped at exit instead (stopCoreAtExit).
plimo::runtime::Core* g_core = nullptr;

// The running core's threads must be gone before the library's static objects are destroyed
// at exit. Exit handlers run in the reverse order of their registration, so this one is
// registered after the first core started and after the objects built on first use exist.
void stopCoreAtExit() {
    std::lock_guard lock(g_mutex);
    if (g_core) {
        g_core->shutdown();
    }
}

void stopCoreAtExitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        plimo::net::PeerNetwork::buildSharedObjects();
        std::atexit(stopCoreAtExit);
    });
}

}  // namespace

extern "C" {

PLIMO_CORE_EXPORT uint8_t InitializePortApi(void* api) {
    if (!api) {
        return 0;
    }
    const auto* table = static_cast<const PlimoPortApi*>(api);
    if (table->version != PLIMO_PORT_API_VERSION || !table->post) {
        return 0;
    }
    g_poster.setApi(*table);
    return 1;
}

PLIMO_CORE_EXPORT void InitCore(const unsigned char* data, uint32_t length) {
    core2app::InitCoreParams params;
    const bool parsed = data && params.ParseFromArray(data, static_cast<int>(length));
    std::lock_guard lock(g_mutex);
    if (g_core) {
        // A second start replaces the running core.
        g_core->shutdown();
        delete g_core;
        g_core = nullptr;
    }
    if (!parsed) {
        // Every later request is answered with the cause, on the ports the bytes still name.
        std::fprintf(stderr, "plimo_core: InitCore parameters do not parse\n");
        const auto ports = plimo::runtime::portsOf(
            data ? std::string(reinterpret_cast<const char*>(data), length) : std::string());
        if (ports.reply || ports.event) {
            g_poster.setPorts(ports.reply.value_or(0), ports.event.value_or(0));
        }
        g_core = new plimo::runtime::Core(g_poster);
        g_core->failStart("the start parameters do not parse");
        stopCoreAtExitOnce();
        return;
    }
    g_poster.setPorts(params.asynccallport(), params.eventport());
    g_core = new plimo::runtime::Core(g_poster);
    g_core->init(params);
    stopCoreAtExitOnce();
}

PLIMO_CORE_EXPORT void StartNetwork(void) {
    std::lock_guard lock(g_mutex);
    if (g_core) {
        g_core->startNetwork();
    }
}

PLIMO_CORE_EXPORT void FFIRequest(const unsigned char* data, uint32_t length) {
    std::string bytes =
        data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
    std::lock_guard lock(g_mutex);
    if (!g_core) {
        std::fprintf(stderr, "plimo_core: FFIRequest before InitCore\n");
        return;
    }
    g_core->submit(std::move(bytes));
}

PLIMO_CORE_EXPORT void FreePortMemory(void* block) {
    plimo::api::PortPoster::freeBlock(block);
}

}  // extern "C"
