#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

#include "core2app/event.pb.h"
#include "core2app/ffi.pb.h"
#include "fake_core/fake_core_control.h"

// Drives the fake transfer core from a test. It opens the same library file
// the client under test opens, so both see one instance of the fake.
class FakeCore {
public:
    enum class Variant {
        complete,
        withoutInitializePortApi,
        withoutInitCore,
        withoutNetworkAndRequest
    };
    enum class Mode {
        none = FAKE_REPLY_NONE,
        atOnce = FAKE_REPLY_AT_ONCE,
        fromThread = FAKE_REPLY_FROM_THREAD
    };

    static QString libraryPath(Variant variant = Variant::complete);

    explicit FakeCore(Variant variant = Variant::complete);

    void reset();
    void setInitializeResult(uint8_t result);
    void setKeepRequests(bool keep);
    uint32_t initializeCount();
    uint32_t initCoreCount();
    // InitCore waits for releaseInitCore(); whether the held one ended by that release.
    void holdInitCore();
    void releaseInitCore();
    bool heldInitCoreWasReleased();
    uint32_t startNetworkCount();
    core2app::InitCoreParams lastInitParams();
    std::vector<core2app::FFIRequest> requests();
    // The number of kept requests and one of them, without copying the others.
    uint32_t requestCount();
    core2app::FFIRequest request(uint32_t index);

    // Answers the next request with `response` (its requestId stamped on).
    void scriptReply(const core2app::FFIResponse& response, Mode mode = Mode::atOnce,
                     uint32_t delayMs = 0);
    void setDefaultReply(const core2app::FFIResponse& response, Mode mode = Mode::atOnce,
                         uint32_t delayMs = 0);

    bool postReply(const core2app::FFIResponse& response);
    bool postReplyBytes(const QByteArray& payload);
    bool postEvent(const core2app::Event& event);
    bool postEventBytes(const QByteArray& payload);
    bool postToPort(int64_t port, const QByteArray& payload);
    void postReplyFromThread(const core2app::FFIResponse& response, uint32_t delayMs);
    bool postNullReply();
    void waitThreads();

    int64_t replyPort();
    int64_t eventPort();
    uint32_t freeCount();
    uint32_t liveBlockCount();
    uint32_t badFreeCount();

private:
    template <class Function>
    Function bind(const char* name);

    void* handle_ = nullptr;
};

// An FFIResponse with `requestId`, an OK metadata and nothing else.
core2app::FFIResponse replyTo(const std::string& requestId);
// An FFIResponse carrying the core's error code and text.
core2app::FFIResponse errorReply(core2app::FFIErrorCode code, const std::string& info);
