/*
 * Connects the application to the native core over two receive ports. initialize creates a reply
 * port and an event port and hands the port table to the core. initCore sends the start parameters
 * with both port ids, and only after it succeeds may startNetwork and call run. call registers a
 * waiting entry under the request id, serializes the request into the core and suspends until a
 * reply, a timeout or a general failure ends it. Each posted message is the address of a block
 * that is decoded and then given back to the core; replies are paired with their entry by request
 * id, and events go out through the event stream.
 */
#include "core_ffi/protocol_client.h"

#include <QPointer>

#include <cstdlib>
#include <exception>

#include "core2app/event.pb.h"
#include "core_ffi/diagnostic_line.h"
#include "core_ffi/port_block.h"
#include "core_ffi/receive_port.h"

namespace {

// The cause is optional and the last field is always left empty.
CoreFfiError makeError(CoreFfiErrorCode code, const QString& message,
                       std::optional<QString> cause = std::nullopt) {
    return CoreFfiError{code, message, std::move(cause), std::nullopt};
}

QString describe(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Used as the cause when something other than a std::exception is caught.
constexpr QLatin1StringView kUnknownError("unknown error");

// An id from the core for a log line: printable ASCII kept, every other byte as \xNN.
QString printableId(const std::string& id) {
    // Backslash and quote are escaped as well, so the quoted form stays unambiguous; bytes a, 0x0A
    // become "a\x0a" with the quotes.
    QString out;
    out.reserve(qsizetype(id.size()));
    for (const char byte : id) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7f && value != '\\' && value != '"') {
            out += QLatin1Char(byte);
        } else {
            // Pads to two hex digits, so byte 0x07 becomes \x07.
            out += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

// The clock is held by reference and must outlive the client.
ProtocolClient::ProtocolClient(QString libraryPath, QObject* parent, Clock& clock)
    : QObject(parent), library_(std::move(libraryPath)), clock_(clock) {}

// Closing the ports refuses later posts and gives queued blocks back while the
// library is still loaded. Calls still waiting are abandoned.
ProtocolClient::~ProtocolClient() {
    closePorts();
}

int64_t ProtocolClient::replyPortId() const {
    // Zero doubles as the "no port" value.
    return replyPort_ != nullptr ? replyPort_->nativeId() : 0;
}

int64_t ProtocolClient::eventPortId() const {
    return eventPort_ != nullptr ? eventPort_->nativeId() : 0;
}

void ProtocolClient::protoLog(const QString& message, bool isError) {
    DiagnosticLine::write(QStringLiteral("ProtocolClient"), isError, message);
}

std::optional<CoreFfiError> ProtocolClient::initialize() {
    protoLog(QStringLiteral("initialize START"));
    // The flag is set only on success, so a failed attempt leaves it false and a later call starts
    // again with new ports.
    if (portApiReady_) {
        protoLog(QStringLiteral("initialize already done"));
        return std::nullopt;
    }
    std::optional<QString> failure;
    try {
        // Both ports are children of the client and their handlers capture `this`; the destructor
        // closes them.
        replyPort_ = new ReceivePort([this](int64_t m) { handleResponseMessage(m); }, this);
        eventPort_ = new ReceivePort([this](int64_t m) { handleEventMessage(m); }, this);
        protoLog(QStringLiteral("ports created: reply=%1, event=%2")
                     .arg(replyPort_->nativeId())
                     .arg(eventPort_->nativeId()));
        protoLog(QStringLiteral("port listeners attached"));
        protoLog(QStringLiteral("calling InitializePortApi..."));
        // A nonzero return is success; zero is reported as a failure further down.
        const uint8_t returned = library_.initializePortApi(ReceivePort::portApi());
        protoLog(QStringLiteral("InitializePortApi returned: ") + QString::number(returned));
        if (returned != 0) {
            portApiReady_ = true;
            protoLog(QStringLiteral("initialize SUCCESS"));
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = kUnknownError;
    }
    // Reached after a throw or a zero return; closing nulls both ports so a retry creates fresh
    // ones.
    closePorts();
    if (failure) {
        protoLog(QStringLiteral("initialize FAILED: ") + *failure, true);
        protoLog(QStringLiteral("Stack: null"), true);
        return makeError(CoreFfiErrorCode::initializeFailure,
                         QLatin1String(CoreFfiMessages::initializeFailed), failure);
    }
    protoLog(QStringLiteral("InitializePortApi returned 0, failure"), true);
    return makeError(CoreFfiErrorCode::initializeFailure,
                     QLatin1String(CoreFfiMessages::portApiReturnedFailure));
}

void ProtocolClient::closePorts() {
    // A message already queued on a closed port still hands its block back.
    const auto drain = [this](int64_t message) {
        // A zero message carries no block to give back.
        if (message != 0) {
            // The message value is the block's address in the core's memory.
            freeBlock(reinterpret_cast<void*>(static_cast<uintptr_t>(message)));
        }
    };
    // Pointers to the members are walked so each one can be reset to null after its close.
    for (ReceivePort** port : {&replyPort_, &eventPort_}) {
        if (*port != nullptr) {
            (*port)->close(drain);
            *port = nullptr;
        }
    }
}

std::optional<CoreFfiError> ProtocolClient::initCore(const core2app::InitCoreParams& params) {
    // initialize runs first and returns at once when already done, so initCore may be called on
    // its own.
    if (auto error = initialize()) {
        return error;
    }
    if (replyPort_ == nullptr || eventPort_ == nullptr) {
        return makeError(CoreFfiErrorCode::initializeFailure,
                         QLatin1String(CoreFfiMessages::portsNotAvailable));
    }
    // A copy, so the caller's parameters stay untouched.
    core2app::InitCoreParams withPorts = params;
    withPorts.set_asynccallport(replyPort_->nativeId());
    withPorts.set_eventport(eventPort_->nativeId());
    auto error = callNative(withPorts, "InitCore", &NativeCoreLibrary::initCore);
    if (!error) {
        // Only a successful InitCore lets startNetwork and call proceed.
        coreInitialized_ = true;
    }
    return error;
}

std::optional<CoreFfiError> ProtocolClient::startNetwork() {
    if (auto error = initialize()) {
        return error;
    }
    // The core must have been started with its ports before the network starts.
    if (!coreInitialized_) {
        return makeError(CoreFfiErrorCode::initializeFailure,
                         QLatin1String(CoreFfiMessages::startNetworkBeforeInitCore));
    }
    std::optional<QString> failure;
    try {
        library_.startNetwork();
        return std::nullopt;
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = kUnknownError;
    }
    return makeError(CoreFfiErrorCode::nativeCallFailure,
                     QLatin1String(CoreFfiMessages::startNetworkFailed), failure);
}

std::optional<CoreFfiError> ProtocolClient::callNative(
    const google::protobuf::MessageLite& message, const char* name,
    void (NativeCoreLibrary::*function)(const unsigned char*, uint32_t)) {
    // ByteSizeLong also caches the sizes that SerializeWithCachedSizesToArray relies on below, so
    // it must come first.
    const std::size_t length = message.ByteSizeLong();
    // The core copies what it keeps: the buffer lives only for the call.
    auto* buffer = static_cast<unsigned char*>(std::calloc(length > 0 ? length : 1, 1));
    if (buffer == nullptr) {
        return makeError(CoreFfiErrorCode::nativeCallFailure,
                         QLatin1String(name) + QStringLiteral(" failed"),
                         QStringLiteral("out of memory"));
    }
    message.SerializeWithCachedSizesToArray(buffer);
    std::optional<QString> failure;
    try {
        (library_.*function)(buffer, static_cast<uint32_t>(length));
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = kUnknownError;
    }
    // Freed on both the success and the throwing path.
    std::free(buffer);
    if (failure) {
        return makeError(CoreFfiErrorCode::nativeCallFailure,
                         QLatin1String(name) + QStringLiteral(" failed"), failure);
    }
    return std::nullopt;
}

QCoro::Task<Result<core2app::FFIResponse, CoreFfiError>> ProtocolClient::call(
    core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout) {
    // Kept as std::string for the table and as QString for the error texts.
    const std::string id = request.requestid();
    const QString idText = QString::fromStdString(id);
    // An empty id could never be paired with a reply.
    if (id.empty()) {
        co_return makeError(CoreFfiErrorCode::invalidRequest,
                            QLatin1String(CoreFfiMessages::emptyRequestId));
    }
    // Two waiting calls with one id would make their replies ambiguous.
    if (pendingCalls_.contains(id)) {
        co_return makeError(CoreFfiErrorCode::duplicateRequest,
                            QLatin1String(CoreFfiMessages::duplicateRequestIdPrefix) + idText);
    }
    if (!coreInitialized_) {
        co_return makeError(CoreFfiErrorCode::initializeFailure,
                            QLatin1String(CoreFfiMessages::callBeforeInitCore));
    }

    // Stored before the core sees the request, so even an instant reply finds it.
    const PendingCall pending;
    // The waiting entry is added under the request id before the request is serialized and sent.
    pendingCalls_.insert(id, pending);
    if (auto error = callNative(request, "FFIRequest", &NativeCoreLibrary::ffiRequest)) {
        // Removes the entry only while it still maps to this call.
        pendingCalls_.remove(id, pending);
        co_return std::move(*error);
    }

    // Cancelled when the call ends; a client gone by then is not touched.
    std::unique_ptr<Clock::Timer> limit;
    if (timeout) {
        // The timer callback removes the entry and then ends the call with a timeout error.
        limit =
            clock_.start(*timeout, [self = QPointer<ProtocolClient>(this), pending, id, idText] {
                // Does nothing if the client is gone or the call already ended.
                if (!self || pending.isDone()) {
                    return;
                }
                // Removed before the call is failed, so a reply arriving later for this id is
                // handled as one with no waiting call, which fails every other waiting call.
                self->pendingCalls_.remove(id, pending);
                pending.complete(makeError(CoreFfiErrorCode::timeout,
                                           QLatin1String(CoreFfiMessages::timeoutPrefix) + idText));
            });
    }

    std::optional<QString> failure;
    try {
        // Suspends until a reply, the timer or a general failure ends the call.
        co_return co_await pending.wait();
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = kUnknownError;
    }
    // Only reached after a throw; the client may be gone by now, so `this` is not used.
    co_return makeError(CoreFfiErrorCode::nativeCallFailure,
                        QLatin1String(CoreFfiMessages::waitFailedPrefix) + idText, failure);
}

// Any exception from the core's free function is swallowed.
void ProtocolClient::freeBlock(void* block) {
    try {
        library_.freePortMemory(block);
    } catch (...) {
        // Giving a block back must never break message handling.
    }
}

template <class Message>
std::optional<CoreFfiError> ProtocolClient::decodeMessage(
    int64_t message, Message& into, std::optional<std::string>* readableRequestId) {
    // A zero message has no block to parse or to give back.
    if (message == 0) {
        return makeError(CoreFfiErrorCode::nativeCallFailure,
                         QLatin1String(CoreFfiMessages::nonPointerPayload));
    }
    void* block = reinterpret_cast<void*>(static_cast<uintptr_t>(message));
    // failure holds the parse error text when the bytes did not parse.
    const auto failure = PortBlock::parseInto(block, into);
    // The id must be read from the raw bytes now, because the payload is gone once the block is
    // freed below.
    if (failure && readableRequestId != nullptr) {
        *readableRequestId = PortBlock::readTopLevelBytesField(
            PortBlock::payload(block), PortBlock::payloadLength(block),
            core2app::FFIResponse::kRequestIdFieldNumber);
    }
    // The block is given back once, on both the success and the failure path.
    freeBlock(block);
    if (failure) {
        return makeError(CoreFfiErrorCode::nativeCallFailure,
                         QLatin1String(CoreFfiMessages::decodeFailed),
                         QString::fromStdString(*failure));
    }
    return std::nullopt;
}

void ProtocolClient::failPendingRequests(const CoreFfiError& error) {
    // Logs how many calls are about to fail before the table is emptied.
    protoLog(error.message + (error.cause ? QStringLiteral(": ") + *error.cause : QString()) +
                 QStringLiteral(" (failing %1 waiting call(s))").arg(pendingCalls_.size()),
             true);
    if (pendingCalls_.empty()) {
        return;
    }
    // The table is emptied before any call ends, and the loop works on the taken list, so calls
    // added meanwhile are not failed here.
    for (const auto& call : pendingCalls_.takeAll()) {
        call.complete(error);
    }
}

void ProtocolClient::failUndecodableReply(const CoreFfiError& error,
                                          const std::optional<std::string>& requestId) {
    const QString reason =
        error.message + (error.cause ? QStringLiteral(": ") + *error.cause : QString());
    // Only a readable, non-empty id can pick out a waiting call.
    const auto call =
        requestId && !requestId->empty() ? pendingCalls_.take(*requestId) : std::nullopt;
    if (call) {
        protoLog(
            reason + QStringLiteral(" (failing call ") + printableId(*requestId) + QLatin1Char(')'),
            true);
        // Only this one call fails; the others keep waiting.
        call->complete(error);
        return;
    }
    // Which call it answered is unknown: the others are not failed on a guess.
    protoLog(reason + QStringLiteral(" (dropped; ") +
                 (requestId ? QStringLiteral("requestId ") + printableId(*requestId) +
                                  QStringLiteral(" is not waiting")
                            : QStringLiteral("no readable requestId")) +
                 QStringLiteral(", %1 call(s) still waiting)").arg(pendingCalls_.size()),
             true);
}

void ProtocolClient::handleResponseMessage(int64_t message) {
    core2app::FFIResponse response;
    std::optional<std::string> readableId;
    if (auto error = decodeMessage(message, response, &readableId)) {
        failUndecodableReply(*error, readableId);
        return;
    }
    // A reply without an id cannot be paired, so every waiting call fails.
    if (response.requestid().empty()) {
        failPendingRequests(makeError(CoreFfiErrorCode::nativeCallFailure,
                                      QLatin1String(CoreFfiMessages::responseWithoutRequestId)));
        return;
    }
    // Taking the entry removes it, so a second reply with the same id finds nothing.
    const auto call = pendingCalls_.take(response.requestid());
    if (!call) {
        // No waiting call for this id, e.g. one already timed out: every remaining waiting call
        // fails.
        failPendingRequests(makeError(CoreFfiErrorCode::nativeCallFailure,
                                      QLatin1String(CoreFfiMessages::uncorrelatableResponsePrefix) +
                                          QString::fromStdString(response.requestid())));
        return;
    }
    // Ends the waiting call with the decoded reply.
    call->complete(std::move(response));
}

void ProtocolClient::handleEventMessage(int64_t message) {
    core2app::Event event;
    // Events pass no id slot; an undecodable event is logged and dropped without touching any
    // call.
    if (auto error = decodeMessage(message, event)) {
        protoLog(QStringLiteral("dropped event: ") + error->message +
                     (error->cause ? QStringLiteral(": ") + *error->cause : QString()),
                 true);
        return;
    }
    emit events_.eventPosted(event);
}
