/*
 * Wraps each control function of the fake core in a FakeCore method. The constructor opens the
 * chosen variant's library once, and every later call looks its C function up by name through
 * bind, casts it to the signature the control header declares and calls it. Protobuf messages
 * cross as serialized bytes in both directions, and the fake's byte-returning functions are read
 * with a size query followed by a copy. replyTo and errorReply build the responses tests hand to
 * the scripting methods.
 */
#include "support/fake_core_driver.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

// Each variant has its own build-supplied path; complete, and any value outside the enum, leaves
// the switch and gets the full fake's path.
QString FakeCore::libraryPath(Variant variant) {
    switch (variant) {
        case Variant::withoutInitializePortApi:
            return QStringLiteral(PLIMO_FAKE_CORE_WITHOUT_INITIALIZE_PORT_API_PATH);
        case Variant::withoutInitCore:
            return QStringLiteral(PLIMO_FAKE_CORE_WITHOUT_INIT_CORE_PATH);
        case Variant::withoutNetworkAndRequest:
            return QStringLiteral(PLIMO_FAKE_CORE_WITHOUT_NETWORK_AND_REQUEST_PATH);
        case Variant::complete:
            break;
    }
    return QStringLiteral(PLIMO_FAKE_CORE_PATH);
}

FakeCore::FakeCore(Variant variant) {
    // RTLD_NOW resolves every symbol the library needs at open, so a broken fake fails here with
    // dlerror's text rather than on a later call.
    handle_ = dlopen(libraryPath(variant).toUtf8().constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw std::runtime_error(std::string("cannot open the fake core: ") + dlerror());
    }
}

template <class Function>
Function FakeCore::bind(const char* name) {
    // The symbol is looked up on every call rather than cached, so a variant that lacks a function
    // fails only when a test uses it, with a runtime_error naming it.
    void* symbol = dlsym(handle_, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("fake core lacks ") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

namespace {

// Views a string's bytes as the unsigned chars the C functions take; the pointer lives only as
// long as `text`.
const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

void FakeCore::reset() {
    bind<void (*)()>("fake_core_reset")();
}

void FakeCore::setInitializeResult(uint8_t result) {
    bind<void (*)(uint8_t)>("fake_core_set_initialize_result")(result);
}

void FakeCore::setKeepRequests(bool keep) {
    bind<void (*)(int)>("fake_core_set_keep_requests")(keep ? 1 : 0);
}

uint32_t FakeCore::initializeCount() {
    return bind<uint32_t (*)()>("fake_core_initialize_count")();
}

uint32_t FakeCore::initCoreCount() {
    return bind<uint32_t (*)()>("fake_core_init_core_count")();
}

void FakeCore::holdInitCore() {
    bind<void (*)()>("fake_core_hold_init_core")();
}

void FakeCore::releaseInitCore() {
    bind<void (*)()>("fake_core_release_init_core")();
}

bool FakeCore::heldInitCoreWasReleased() {
    return bind<int (*)()>("fake_core_held_init_core_was_released")() != 0;
}

uint32_t FakeCore::startNetworkCount() {
    return bind<uint32_t (*)()>("fake_core_start_network_count")();
}

core2app::InitCoreParams FakeCore::lastInitParams() {
    auto copy = bind<size_t (*)(unsigned char*, size_t)>("fake_core_last_init_params");
    // With no buffer and a capacity of 0, the first call only reports the length; a string of that
    // many bytes then receives the copy. For 40 bytes, the first call returns 40 and the second
    // fills all 40.
    std::string bytes(copy(nullptr, 0), '\0');
    copy(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    core2app::InitCoreParams params;
    // The parse result is not checked; zero bytes parse into a default InitCoreParams.
    params.ParseFromString(bytes);
    return params;
}

std::vector<core2app::FFIRequest> FakeCore::requests() {
    // The count is read once, then each index below it is fetched with the same size-then-copy
    // pair as lastInitParams.
    const uint32_t count = bind<uint32_t (*)()>("fake_core_request_count")();
    auto copy = bind<size_t (*)(uint32_t, unsigned char*, size_t)>("fake_core_request");
    std::vector<core2app::FFIRequest> requests(count);
    for (uint32_t i = 0; i < count; ++i) {
        std::string bytes(copy(i, nullptr, 0), '\0');
        copy(i, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
        requests[i].ParseFromString(bytes);
    }
    return requests;
}

uint32_t FakeCore::requestCount() {
    return bind<uint32_t (*)()>("fake_core_request_count")();
}

core2app::FFIRequest FakeCore::request(uint32_t index) {
    auto copy = bind<size_t (*)(uint32_t, unsigned char*, size_t)>("fake_core_request");
    std::string bytes(copy(index, nullptr, 0), '\0');
    copy(index, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    core2app::FFIRequest parsed;
    parsed.ParseFromString(bytes);
    return parsed;
}

void FakeCore::scriptReply(const core2app::FFIResponse& response, Mode mode, uint32_t delayMs) {
    // The serialized bytes live in this local string, so the pointer handed over is valid only
    // during the call.
    const std::string bytes = response.SerializeAsString();
    bind<void (*)(const unsigned char*, uint32_t, int, uint32_t)>("fake_core_script_reply")(
        bytesOf(bytes), static_cast<uint32_t>(bytes.size()), static_cast<int>(mode), delayMs);
}

void FakeCore::setDefaultReply(const core2app::FFIResponse& response, Mode mode, uint32_t delayMs) {
    const std::string bytes = response.SerializeAsString();
    bind<void (*)(const unsigned char*, uint32_t, int, uint32_t)>("fake_core_set_default_reply")(
        bytesOf(bytes), static_cast<uint32_t>(bytes.size()), static_cast<int>(mode), delayMs);
}

// Serialized into a QByteArray and sent down the same path as raw payloads, which postReplyBytes
// also takes when they are not valid messages.
bool FakeCore::postReply(const core2app::FFIResponse& response) {
    return postReplyBytes(QByteArray::fromStdString(response.SerializeAsString()));
}

bool FakeCore::postReplyBytes(const QByteArray& payload) {
    // The QByteArray size is narrowed to the uint32_t the C side takes; nonzero means the port
    // accepted the block.
    return bind<int (*)(const unsigned char*, uint32_t)>("fake_core_post_reply")(
               reinterpret_cast<const unsigned char*>(payload.constData()),
               static_cast<uint32_t>(payload.size())) != 0;
}

bool FakeCore::postEvent(const core2app::Event& event) {
    return postEventBytes(QByteArray::fromStdString(event.SerializeAsString()));
}

bool FakeCore::postEventBytes(const QByteArray& payload) {
    return bind<int (*)(const unsigned char*, uint32_t)>("fake_core_post_event")(
               reinterpret_cast<const unsigned char*>(payload.constData()),
               static_cast<uint32_t>(payload.size())) != 0;
}

bool FakeCore::postToPort(int64_t port, const QByteArray& payload) {
    return bind<int (*)(int64_t, const unsigned char*, uint32_t)>("fake_core_post_to_port")(
               port, reinterpret_cast<const unsigned char*>(payload.constData()),
               static_cast<uint32_t>(payload.size())) != 0;
}

void FakeCore::postReplyFromThread(const core2app::FFIResponse& response, uint32_t delayMs) {
    const std::string bytes = response.SerializeAsString();
    bind<void (*)(const unsigned char*, uint32_t, uint32_t)>("fake_core_post_reply_from_thread")(
        bytesOf(bytes), static_cast<uint32_t>(bytes.size()), delayMs);
}

bool FakeCore::postNullReply() {
    return bind<int (*)()>("fake_core_post_null_reply")() != 0;
}

void FakeCore::waitThreads() {
    bind<void (*)()>("fake_core_wait_threads")();
}

int64_t FakeCore::replyPort() {
    return bind<int64_t (*)()>("fake_core_reply_port")();
}

int64_t FakeCore::eventPort() {
    return bind<int64_t (*)()>("fake_core_event_port")();
}

uint32_t FakeCore::freeCount() {
    return bind<uint32_t (*)()>("fake_core_free_count")();
}

uint32_t FakeCore::liveBlockCount() {
    return bind<uint32_t (*)()>("fake_core_live_block_count")();
}

uint32_t FakeCore::badFreeCount() {
    return bind<uint32_t (*)()>("fake_core_bad_free_count")();
}

// Only requestId and an OK error code are set; with scriptReply the id is replaced by the
// request's anyway.
core2app::FFIResponse replyTo(const std::string& requestId) {
    core2app::FFIResponse response;
    response.set_requestid(requestId);
    response.mutable_metadata()->set_errcode(core2app::OK);
    return response;
}

// No requestId is set, so this suits scriptReply and setDefaultReply, which stamp the request's id
// on.
core2app::FFIResponse errorReply(core2app::FFIErrorCode code, const std::string& info) {
    core2app::FFIResponse response;
    response.mutable_metadata()->set_errcode(code);
    response.mutable_metadata()->set_errinfo(info);
    return response;
}
