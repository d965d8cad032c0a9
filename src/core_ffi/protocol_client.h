#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/time/clock.h"
#include "core2app/ffi.pb.h"
#include "core_ffi/core_ffi_error.h"
#include "core_ffi/core_ffi_event_stream.h"
#include "core_ffi/native_core_library.h"
#include "core_ffi/pending_call.h"

class ReceivePort;

// The lowest layer of the bridge: binds the core's five functions, owns the
// reply port and the event port, submits requests and pairs every reply with
// the call that waits for it. All of it runs on the thread that owns the
// client; no operation throws.
class ProtocolClient : public QObject {
    Q_OBJECT
public:
    // `clock` times the calls' time limits.
    explicit ProtocolClient(QString libraryPath, QObject* parent = nullptr,
                            Clock& clock = Clock::system());
    ~ProtocolClient() override;

    // Opens the ports and hands the port table to the core; once.
    std::optional<CoreFfiError> initialize();
    // Starts the core with a copy of `params` that carries the two port ids.
    std::optional<CoreFfiError> initCore(const core2app::InitCoreParams& params);
    std::optional<CoreFfiError> startNetwork();
    // Submits one request and waits for its reply, at most `timeout` when given.
    QCoro::Task<Result<core2app::FFIResponse, CoreFfiError>> call(
        core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout = {});
    CoreFfiEventStream* events() { return &events_; }
    const QString& libraryPath() const { return library_.libraryPath(); }

    bool portApiReady() const { return portApiReady_; }
    bool coreInitialized() const { return coreInitialized_; }
    std::size_t pendingCallCount() const { return pendingCalls_.size(); }
    // The native ids of the open ports, 0 when there is none.
    int64_t replyPortId() const;
    int64_t eventPortId() const;

private:
    void handleResponseMessage(int64_t message);
    void handleEventMessage(int64_t message);
    // On a parse failure, `readableRequestId` (when given) receives the reply's
    // request id if the bytes still hold one.
    template <class Message>
    std::optional<CoreFfiError> decodeMessage(
        int64_t message, Message& into, std::optional<std::string>* readableRequestId = nullptr);
    void freeBlock(void* block);
    void failPendingRequests(const CoreFfiError& error);
    // A reply that does not parse fails only the call whose id it still carries.
    void failUndecodableReply(const CoreFfiError& error,
                              const std::optional<std::string>& requestId);
    std::optional<CoreFfiError> callNative(const google::protobuf::MessageLite& message,
                                           const char* name,
                                           void (NativeCoreLibrary::*function)(const unsigned char*,
                                                                               uint32_t));
    void closePorts();
    void protoLog(const QString& message, bool isError = false);

    NativeCoreLibrary library_;
    Clock& clock_;
    CoreFfiEventStream events_;
    PendingCallTable pendingCalls_;
    ReceivePort* replyPort_ = nullptr;
    ReceivePort* eventPort_ = nullptr;
    bool portApiReady_ = false;
    bool coreInitialized_ = false;
};
