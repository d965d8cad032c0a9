// A scriptable transfer core for the bridge tests: it exports the five core
// functions and keeps every request, every block and every count for the test.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "fake_core_control.h"
#include "plimo/core_api.h"

// The functions must use C linkage and default visibility, so the bridge under test can find them
// by their plain names in the shared library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Just enough of the protocol-buffer wire format to read a request id and
// the port ids, and to stamp a request id on a reply. The fake stays free of
// generated message code, which the application's library already registers.
namespace wire {

// Each byte adds its low seven bits, lowest group first, and a clear top bit ends the number: 0xAC
// 0x02 gives 0x2C + (2 << 7) = 300. It returns false if the input runs out first, or after ten
// bytes (shift 0 through 63) without an end.
bool readVarint(const unsigned char*& p, const unsigned char* end, uint64_t& value) {
    value = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char byte = *p++;
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// Calls visit(number, wireType, varint, bytes) for every field; false on malformed input.
template <class Visit>
bool forEachField(const std::string& message, Visit visit) {
    // Each field starts with a varint key of (number << 3) | wire type. Fields visited before a
    // malformed spot have already been reported when false is returned.
    auto p = reinterpret_cast<const unsigned char*>(message.data());
    const auto end = p + message.size();
    while (p < end) {
        uint64_t key = 0;
        if (!readVarint(p, end, key)) {
            return false;
        }
        const auto number = static_cast<uint32_t>(key >> 3);
        const int type = static_cast<int>(key & 7);
        uint64_t varint = 0;
        std::string bytes;
        // Type 0 is a varint and type 2 is length-prefixed bytes. The length is checked against
        // the bytes left, so a bad length cannot read past the end.
        if (type == 0) {
            if (!readVarint(p, end, varint)) {
                return false;
            }
        } else if (type == 2) {
            uint64_t length = 0;
            if (!readVarint(p, end, length) || length > static_cast<uint64_t>(end - p)) {
                return false;
            }
            bytes.assign(reinterpret_cast<const char*>(p), length);
            p += length;
        } else if (type == 1 || type == 5) {
            const int size = type == 1 ? 8 : 4;
            if (end - p < size) {
                return false;
            }
            p += size;
        } else {
            // Group types 3 and 4, and the unused types 6 and 7, are treated as malformed.
            return false;
        }
        visit(number, type, varint, bytes);
    }
    return true;
}

// When the field repeats, the last value wins. The result is empty if the field is absent, has
// another type, or the message is malformed before it.
std::string stringField(const std::string& message, uint32_t wanted) {
    std::string value;
    forEachField(message, [&](uint32_t number, int type, uint64_t, const std::string& bytes) {
        if (number == wanted && type == 2) {
            value = bytes;
        }
    });
    return value;
}

// Matches the field number under any wire type, so a nested message field such as the peer info
// request counts as present.
[[maybe_unused]] bool hasField(const std::string& message, uint32_t wanted) {
    bool found = false;
    forEachField(message, [&](uint32_t number, int, uint64_t, const std::string&) {
        found = found || number == wanted;
    });
    return found;
}

// The last varint of the field wins, and its bits are reinterpreted as signed, which is how the
// port ids are read.
[[maybe_unused]] int64_t varintField(const std::string& message, uint32_t wanted) {
    uint64_t value = 0;
    forEachField(message, [&](uint32_t number, int type, uint64_t varint, const std::string&) {
        if (number == wanted && type == 0) {
            value = varint;
        }
    });
    return static_cast<int64_t>(value);
}

// Seven bits per byte with the top bit set on all but the last, so 300 is written as 0xAC 0x02.
void appendVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Appended last, so it wins over any earlier value of the field.
void appendStringField(std::string& message, uint32_t number, const std::string& value) {
    // Wire type 2 goes into the key's low three bits, so field 1 gets the key byte 0x0A, followed
    // by the length and the raw bytes.
    appendVarint(message, (static_cast<uint64_t>(number) << 3) | 2);
    appendVarint(message, value.size());
    message += value;
}

void appendVarintField(std::string& message, uint32_t number, uint64_t value) {
    appendVarint(message, static_cast<uint64_t>(number) << 3);
    appendVarint(message, value);
}

}  // namespace wire

// Field numbers: FFIRequest/FFIResponse.requestId, InitCoreParams.asyncCallPort/eventPort.
constexpr uint32_t kRequestIdField = 1;
constexpr uint32_t kAsyncCallPortField = 1;
constexpr uint32_t kEventPortField = 2;
// FFIRequest/FFIResponse.getLocalPeerInfo and the fields of Response_GetLocalPeerInfo.
constexpr uint32_t kLocalPeerInfoField = 105;
constexpr uint32_t kPeerIdField = 1;
constexpr uint32_t kPeerAddressField = 2;
constexpr uint32_t kListenPortField = 3;

// What the fake tells of itself as a peer: an id always, an address and a port once its network
// was started.
constexpr const char* kFakePeerId = "fake-core-peer";
constexpr const char* kFakePeerAddress = "127.0.0.1";
constexpr uint32_t kFakeListenPort = 53317;

// A canned reply. FAKE_REPLY_NONE sends nothing, FAKE_REPLY_AT_ONCE posts it on the caller's
// thread, and any other mode posts it from a new thread after delayMs.
struct Reply {
    std::string response;
    int mode = FAKE_REPLY_NONE;
    uint32_t delayMs = 0;
};

// All fake-core state, shared by the exported calls and the delayed-post threads. Every field is
// read and written under the mutex.
struct State {
    std::mutex mutex;
    PlimoPortApi api{};
    bool hasApi = false;
    // Returned by InitializePortApi. hasApi is set whatever this value is.
    uint8_t initializeResult = 1;
    uint32_t initializeCount = 0;
    uint32_t initCoreCount = 0;
    uint32_t startNetworkCount = 0;
    std::string lastInitParams;
    int64_t replyPort = 0;
    int64_t eventPort = 0;
    std::vector<std::string> requests;
    std::deque<Reply> scripted;
    Reply defaultReply;
    // Blocks posted to a port and not yet given back through FreePortMemory. This is how leaks and
    // wrong frees are detected.
    std::unordered_set<void*> liveBlocks;
    bool keepRequests = true;
    uint32_t freeCount = 0;
    // Frees of pointers not in liveBlocks, such as a second free or a foreign pointer. These are
    // counted and never passed to free.
    uint32_t badFreeCount = 0;
    // InitCore waits for a release while held.
    bool holdInitCore = false;
    bool initCoreReleased = false;
    // Records whether the held InitCore ended by a release (true) or by reaching the time limit
    // (false).
    bool heldInitCoreWasReleased = false;
    std::condition_variable initCoreRelease;
};

// How long a held InitCore waits for its release before it gives up.
constexpr std::chrono::seconds kInitCoreHoldLimit{10};

// A function-local static, so it is built on first use whichever exported call comes first.
State& state() {
    static State instance;
    return instance;
}

std::mutex threadsMutex;
// Threads started by postLater. They are kept so that fake_core_wait_threads and fake_core_reset
// can join them.
std::vector<std::thread> threads;

// Always returns the full size but copies only when it fits, so a caller can pass null or 0 to
// learn the size, then call again with a large enough buffer.
size_t copyOut(const std::string& bytes, unsigned char* out, size_t capacity) {
    if (out != nullptr && capacity >= bytes.size()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return bytes.size();
}

// The block is a 4-byte little-endian length followed by the payload, so a 5-byte payload starts
// 05 00 00 00. The result is 1 when the port accepted it, and 0 when there is no API or the post
// was refused.
int postBlock(int64_t port, const std::string& payload) {
    auto* block = static_cast<unsigned char*>(std::malloc(4 + payload.size()));
    const auto length = static_cast<uint32_t>(payload.size());
    block[0] = static_cast<unsigned char>(length & 0xff);
    block[1] = static_cast<unsigned char>((length >> 8) & 0xff);
    block[2] = static_cast<unsigned char>((length >> 16) & 0xff);
    block[3] = static_cast<unsigned char>((length >> 24) & 0xff);
    if (!payload.empty()) {
        std::memcpy(block + 4, payload.data(), payload.size());
    }
    PlimoPortApi api;
    {
        std::lock_guard lock(state().mutex);
        if (!state().hasApi) {
            std::free(block);
            return 0;
        }
        api = state().api;
        // Recorded before the post, so a FreePortMemory that arrives as soon as the receiver is
        // done finds the block.
        state().liveBlocks.insert(block);
    }
    // Called outside the lock, using a copy of the API, so a receiver that frees the block from
    // inside post does not deadlock on the mutex.
    if (api.post(api.context, port, reinterpret_cast<int64_t>(block))) {
        return 1;
    }
    // Refused: the block is still ours.
    std::lock_guard lock(state().mutex);
    state().liveBlocks.erase(block);
    std::free(block);
    return 0;
}

void postLater(int64_t port, std::string payload, uint32_t delayMs) {
    std::lock_guard lock(threadsMutex);
    // The payload is moved into the thread, which sleeps, then posts. Its result is ignored.
    threads.emplace_back([port, payload = std::move(payload), delayMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        postBlock(port, payload);
    });
}

// The reply of the local peer info request, as the core gives it.
std::string localPeerInfoReply(bool listening) {
    // The peer id is always present. Address and port are added only once StartNetwork has been
    // called, and the whole thing is nested as field 105 of the reply.
    std::string info;
    wire::appendStringField(info, kPeerIdField, kFakePeerId);
    if (listening) {
        wire::appendStringField(info, kPeerAddressField, kFakePeerAddress);
        wire::appendVarintField(info, kListenPortField, kFakeListenPort);
    }
    std::string reply;
    wire::appendStringField(reply, kLocalPeerInfoField, info);
    return reply;
}

[[maybe_unused]] void answer(const std::string& requestBytes) {
    Reply reply;
    int64_t port = 0;
    {
        std::lock_guard lock(state().mutex);
        // One scripted reply is used per request, first in first out. Only when the queue is empty
        // does the automatic peer-info answer or the default reply apply.
        if (!state().scripted.empty()) {
            reply = state().scripted.front();
            state().scripted.pop_front();
        } else if (state().defaultReply.mode == FAKE_REPLY_NONE &&
                   wire::hasField(requestBytes, kLocalPeerInfoField)) {
            // Unscripted, the local peer info is answered at once, as the core does.
            reply = Reply{localPeerInfoReply(state().startNetworkCount > 0), FAKE_REPLY_AT_ONCE};
        } else {
            reply = state().defaultReply;
        }
        port = state().replyPort;
    }
    if (reply.mode == FAKE_REPLY_NONE) {
        return;
    }
    // The request's id is appended after the canned response, so it wins over any id the script
    // carried. A request with no id gets an empty one.
    std::string bytes = reply.response;
    wire::appendStringField(bytes, kRequestIdField,
                            wire::stringField(requestBytes, kRequestIdField));
    // The port is the one that was current when the request came in, even for a delayed reply.
    if (reply.mode == FAKE_REPLY_AT_ONCE) {
        postBlock(port, bytes);
    } else {
        postLater(port, std::move(bytes), reply.delayMs);
    }
}

}  // namespace

// ---- The five core functions ----

#ifndef FAKE_CORE_WITHOUT_INITIALIZE_PORT_API
FAKE_EXPORT uint8_t InitializePortApi(void* api) {
    // The pointer must point to a PlimoPortApi. The struct is copied, so the caller's copy need
    // not outlive the call.
    std::lock_guard lock(state().mutex);
    ++state().initializeCount;
    state().api = *static_cast<PlimoPortApi*>(api);
    state().hasApi = true;
    return state().initializeResult;
}
#endif

#ifndef FAKE_CORE_WITHOUT_INIT_CORE
FAKE_EXPORT void InitCore(const unsigned char* data, uint32_t length) {
    std::string bytes(reinterpret_cast<const char*>(data), length);
    // The ports are parsed before taking the lock, and a missing field leaves port 0.
    const int64_t replyPort = wire::varintField(bytes, kAsyncCallPortField);
    const int64_t eventPort = wire::varintField(bytes, kEventPortField);
    std::unique_lock lock(state().mutex);
    if (state().holdInitCore) {
        // wait_for unlocks the mutex while waiting and returns the predicate, so this is false
        // after the ten-second limit passes without a release.
        state().heldInitCoreWasReleased = state().initCoreRelease.wait_for(
            lock, kInitCoreHoldLimit, [] { return state().initCoreReleased; });
    }
    // Counted and stored only after any hold ends, so a test sees initCoreCount 0 and the old
    // ports while InitCore is held.
    ++state().initCoreCount;
    state().lastInitParams = std::move(bytes);
    state().replyPort = replyPort;
    state().eventPort = eventPort;
}
#endif

#ifndef FAKE_CORE_WITHOUT_NETWORK_AND_REQUEST
FAKE_EXPORT void StartNetwork(void) {
    std::lock_guard lock(state().mutex);
    ++state().startNetworkCount;
}

// The request is recorded before it is answered, so a reply posted at once always matches a
// request the test can already see.
FAKE_EXPORT void FFIRequest(const unsigned char* data, uint32_t length) {
    std::string bytes(reinterpret_cast<const char*>(data), length);
    {
        std::lock_guard lock(state().mutex);
        if (state().keepRequests) {
            state().requests.push_back(bytes);
        }
    }
    answer(bytes);
}
#endif

// Every call is counted. The block is freed only if the fake posted it and has not yet seen it
// freed.
FAKE_EXPORT void FreePortMemory(void* block) {
    {
        std::lock_guard lock(state().mutex);
        ++state().freeCount;
        if (state().liveBlocks.erase(block) == 0) {
            ++state().badFreeCount;
            return;
        }
    }
    std::free(block);
}

// ---- Control ----

FAKE_EXPORT void fake_core_wait_threads(void) {
    std::vector<std::thread> running;
    {
        std::lock_guard lock(threadsMutex);
        // The list is swapped out under the lock and joined outside it, so postLater can still add
        // threads. Threads added during the join are left for a later call.
        running.swap(threads);
    }
    for (auto& thread : running) {
        thread.join();
    }
}

FAKE_EXPORT void fake_core_reset(void) {
    // Waiting first ensures no delayed post lands after the state is cleared.
    fake_core_wait_threads();
    std::lock_guard lock(state().mutex);
    State& s = state();
    // Blocks that were never freed are released here, and fields return to their initial values.
    // The API struct is left as it was but unused, because hasApi becomes false.
    for (void* block : s.liveBlocks) {
        std::free(block);
    }
    s.liveBlocks.clear();
    s.hasApi = false;
    s.initializeResult = 1;
    s.initializeCount = s.initCoreCount = s.startNetworkCount = 0;
    s.lastInitParams.clear();
    s.replyPort = s.eventPort = 0;
    s.requests.clear();
    s.scripted.clear();
    s.defaultReply = Reply{};
    s.keepRequests = true;
    s.freeCount = s.badFreeCount = 0;
    s.holdInitCore = s.initCoreReleased = s.heldInitCoreWasReleased = false;
}

// Clears any earlier release, so the next InitCore waits for a new fake_core_release_init_core.
FAKE_EXPORT void fake_core_hold_init_core(void) {
    std::lock_guard lock(state().mutex);
    state().holdInitCore = true;
    state().initCoreReleased = false;
}

FAKE_EXPORT void fake_core_release_init_core(void) {
    {
        std::lock_guard lock(state().mutex);
        state().initCoreReleased = true;
    }
    // Notifies after the lock is released, so the waiting InitCore can take the mutex at once.
    state().initCoreRelease.notify_all();
}

FAKE_EXPORT int fake_core_held_init_core_was_released(void) {
    std::lock_guard lock(state().mutex);
    return state().heldInitCoreWasReleased ? 1 : 0;
}

FAKE_EXPORT void fake_core_set_keep_requests(int keep) {
    std::lock_guard lock(state().mutex);
    state().keepRequests = keep != 0;
}

FAKE_EXPORT void fake_core_set_initialize_result(uint8_t result) {
    std::lock_guard lock(state().mutex);
    state().initializeResult = result;
}

FAKE_EXPORT uint32_t fake_core_initialize_count(void) {
    std::lock_guard lock(state().mutex);
    return state().initializeCount;
}

FAKE_EXPORT uint32_t fake_core_init_core_count(void) {
    std::lock_guard lock(state().mutex);
    return state().initCoreCount;
}

FAKE_EXPORT uint32_t fake_core_start_network_count(void) {
    std::lock_guard lock(state().mutex);
    return state().startNetworkCount;
}

FAKE_EXPORT size_t fake_core_last_init_params(unsigned char* out, size_t capacity) {
    std::lock_guard lock(state().mutex);
    return copyOut(state().lastInitParams, out, capacity);
}

FAKE_EXPORT uint32_t fake_core_request_count(void) {
    std::lock_guard lock(state().mutex);
    return static_cast<uint32_t>(state().requests.size());
}

// An index past the end returns 0 without copying. Otherwise it behaves like copyOut.
FAKE_EXPORT size_t fake_core_request(uint32_t index, unsigned char* out, size_t capacity) {
    std::lock_guard lock(state().mutex);
    if (index >= state().requests.size()) {
        return 0;
    }
    return copyOut(state().requests[index], out, capacity);
}

// Queued to answer one later request each, in the order they were scripted.
FAKE_EXPORT void fake_core_script_reply(const unsigned char* response, uint32_t length, int mode,
                                        uint32_t delay_ms) {
    std::lock_guard lock(state().mutex);
    state().scripted.push_back(
        Reply{std::string(reinterpret_cast<const char*>(response), length), mode, delay_ms});
}

// Used for every request once the script queue is empty. With mode FAKE_REPLY_NONE, peer-info
// requests are still answered automatically.
FAKE_EXPORT void fake_core_set_default_reply(const unsigned char* response, uint32_t length,
                                             int mode, uint32_t delay_ms) {
    std::lock_guard lock(state().mutex);
    state().defaultReply =
        Reply{std::string(reinterpret_cast<const char*>(response), length), mode, delay_ms};
}

FAKE_EXPORT int fake_core_post_to_port(int64_t port, const unsigned char* payload,
                                       uint32_t length) {
    return postBlock(port, std::string(reinterpret_cast<const char*>(payload), length));
}

// Uses the reply port from the latest InitCore, or port 0 before any.
FAKE_EXPORT int fake_core_post_reply(const unsigned char* payload, uint32_t length) {
    return fake_core_post_to_port(fake_core_reply_port(), payload, length);
}

FAKE_EXPORT int fake_core_post_event(const unsigned char* payload, uint32_t length) {
    return fake_core_post_to_port(fake_core_event_port(), payload, length);
}

FAKE_EXPORT void fake_core_post_reply_from_thread(const unsigned char* payload, uint32_t length,
                                                  uint32_t delay_ms) {
    postLater(fake_core_reply_port(), std::string(reinterpret_cast<const char*>(payload), length),
              delay_ms);
}

// Posts a zero block value that is never added to liveBlocks, so nothing needs to be freed for it.
FAKE_EXPORT int fake_core_post_null_reply(void) {
    PlimoPortApi api;
    int64_t port = 0;
    {
        std::lock_guard lock(state().mutex);
        if (!state().hasApi) {
            return 0;
        }
        api = state().api;
        port = state().replyPort;
    }
    return api.post(api.context, port, 0) ? 1 : 0;
}

FAKE_EXPORT int64_t fake_core_reply_port(void) {
    std::lock_guard lock(state().mutex);
    return state().replyPort;
}

FAKE_EXPORT int64_t fake_core_event_port(void) {
    std::lock_guard lock(state().mutex);
    return state().eventPort;
}

FAKE_EXPORT uint32_t fake_core_free_count(void) {
    std::lock_guard lock(state().mutex);
    return state().freeCount;
}

// Zero once every posted block has been freed. Blocks the receiver kept show up here.
FAKE_EXPORT uint32_t fake_core_live_block_count(void) {
    std::lock_guard lock(state().mutex);
    return static_cast<uint32_t>(state().liveBlocks.size());
}

FAKE_EXPORT uint32_t fake_core_bad_free_count(void) {
    std::lock_guard lock(state().mutex);
    return state().badFreeCount;
}
