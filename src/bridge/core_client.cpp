/*
 * Builds each request, submits it to the core library and routes the core's replies and events
 * back. initialize() opens the reply port and the event port and hands the port table to the
 * library. initCore() then adds the two port ids to the start parameters and sends them through
 * callNative(). exchange() stores a PendingCall under the request id before it submits, so
 * handleResponseMessage() can decode the reply block, free it and complete the call with that id.
 * Event blocks go to events_. The destructor sets closing_, answers every waiter and closes the
 * ports while the library is still present.
 */
#include "bridge/core_client.h"

#include <cstdlib>
#include <exception>

#include "bridge/core_events.h"
#include "bridge/port_block.h"
#include "bridge/receive_port.h"
#include "common/logger/diagnostic_line.h"
#include "core2app/event.pb.h"

namespace {

// The fixed message says what failed; `cause` carries the library's or the exception's own text,
// kept apart so it can be logged as a separate reason.
CoreError makeError(CoreErrorCode code, const QString& message,
                    std::optional<QString> cause = std::nullopt) {
    CoreError error(code, message);
    error.cause = std::move(cause);
    return error;
}

QString describe(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// An id from the core for a log line: printable ASCII kept, every other byte as \xNN.
QString printableId(const std::string& id) {
    // Sizes the buffer for the plain case only: each escaped byte takes four characters, so a byte
    // 0x01 becomes \x01. Trace for the bytes a, 0x01, ": the result is "a\x01\x22", wrapped in
    // quotes. Backslash and quote are escaped too, so the quoted form cannot be misread.
    QString out;
    out.reserve(qsizetype(id.size()));
    for (const char byte : id) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7f && value != '\\' && value != '"') {
            out += QLatin1Char(byte);
        } else {
            out += QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

// Only stores its arguments: no port is opened and the library is not asked for anything until
// initialize() or a start runs.
CoreClient::CoreClient(QString libraryPath, CoreEvents& events, CoreStartEnvironment environment,
                       Clock& clock, std::chrono::milliseconds resumeSendFileLimit, QObject* parent)
    : QObject(parent),
      library_(std::move(libraryPath)),
      events_(events),
      environment_(std::move(environment)),
      clock_(clock),
      resumeSendFileLimit_(resumeSendFileLimit) {}

// What waits on the client ends here, while the client is still whole: a start that runs (its
// library call has returned by then) ends as stopped, the calls waiting for it or for a reply get
// the client's end. Closing the ports then refuses later posts and gives queued blocks back while
// the library is still loaded.
CoreClient::~CoreClient() {
    // Set first, so every coroutine that the completions below resume finds gone() true and leaves
    // the client alone.
    closing_ = true;
    // Blocks until a library call running on the worker thread has returned, so nothing below
    // races with it.
    nativeCall_.waitForFinished();
    if (nativeCallDone_) {
        nativeCallDone_->complete(true);
    }
    if (startDone_) {
        startDone_->complete(true);
    }
    const CoreError closed =
        makeError(CoreErrorCode::callFailure, QLatin1String(CoreMessages::clientClosed));
    // The table is emptied before any call is completed, so a resumed coroutine never meets an
    // entry that is still in the table being walked.
    for (const auto& call : pendingCalls_.takeAll()) {
        call.complete(closed);
    }
    closePorts();
}

// Gives 0 both before initialize() and after closePorts(), because closePorts() nulls the
// pointers.
int64_t CoreClient::replyPortId() const {
    return replyPort_ != nullptr ? replyPort_->nativeId() : 0;
}

int64_t CoreClient::eventPortId() const {
    return eventPort_ != nullptr ? eventPort_->nativeId() : 0;
}

void CoreClient::protoLog(const QString& message, bool isError) {
    DiagnosticLine::write(QStringLiteral("ProtocolClient"), isError, message);
}

// Idempotent once portApiReady_ is set. A failed attempt closes the ports again, so a retry opens
// fresh ones.
CoreStatus CoreClient::initialize() {
    protoLog(QStringLiteral("initialize START"));
    if (portApiReady_) {
        protoLog(QStringLiteral("initialize already done"));
        return {};
    }
    openPorts();
    return portApiAnswered(library_.initializePortApi(ReceivePort::portApi()));
}

void CoreClient::openPorts() {
    // Each message a port delivers is the address of a block owned by the core; the handlers
    // decode it and hand it back.
    replyPort_ = new ReceivePort([this](int64_t m) { handleResponseMessage(m); }, this);
    eventPort_ = new ReceivePort([this](int64_t m) { handleEventMessage(m); }, this);
    protoLog(QStringLiteral("ports created: reply=%1, event=%2")
                 .arg(replyPort_->nativeId())
                 .arg(eventPort_->nativeId()));
    protoLog(QStringLiteral("port listeners attached"));
    protoLog(QStringLiteral("calling InitializePortApi..."));
}

// Has three outcomes. Ok with a nonzero byte marks the port API ready. Ok with 0 fails with
// portApiReturnedFailure. A library error fails with initializeFailed and the error as cause. Both
// failures close the ports, so replyPortId() reads 0 afterwards.
CoreStatus CoreClient::portApiAnswered(const Result<uint8_t, QString>& returned) {
    if (returned) {
        protoLog(QStringLiteral("InitializePortApi returned: ") + QString::number(*returned));
        if (*returned != 0) {
            portApiReady_ = true;
            protoLog(QStringLiteral("initialize SUCCESS"));
            return {};
        }
    }
    closePorts();
    if (!returned) {
        protoLog(QStringLiteral("initialize FAILED: ") + returned.error(), true);
        protoLog(QStringLiteral("Stack: null"), true);
        return makeError(CoreErrorCode::initializeFailure,
                         QLatin1String(CoreMessages::initializeFailed), returned.error());
    }
    protoLog(QStringLiteral("InitializePortApi returned 0, failure"), true);
    return makeError(CoreErrorCode::initializeFailure,
                     QLatin1String(CoreMessages::portApiReturnedFailure));
}

void CoreClient::closePorts() {
    // A message already queued on a closed port still hands its block back.
    const auto drain = [this](int64_t message) {
        if (message != 0) {
            freeBlock(reinterpret_cast<void*>(static_cast<uintptr_t>(message)));
        }
    };
    // Each pointer is nulled after close, so a second closePorts() (after a failed initialize,
    // then in the destructor) skips it.
    for (ReceivePort** port : {&replyPort_, &eventPort_}) {
        if (*port != nullptr) {
            (*port)->close(drain);
            *port = nullptr;
        }
    }
}

// Works on a copy, so the caller's params keep their own port fields; the port ids are the native
// ids of the ports now open.
Result<core2app::InitCoreParams, CoreError> CoreClient::withPorts(
    const core2app::InitCoreParams& params) {
    if (replyPort_ == nullptr || eventPort_ == nullptr) {
        return makeError(CoreErrorCode::initializeFailure,
                         QLatin1String(CoreMessages::portsNotAvailable));
    }
    core2app::InitCoreParams withPorts = params;
    withPorts.set_asynccallport(replyPort_->nativeId());
    withPorts.set_eventport(eventPort_->nativeId());
    return withPorts;
}

// coreInitialized_ changes only on success. After a failed InitCore the ports and portApiReady_
// stay, so a retry skips straight to InitCore.
CoreStatus CoreClient::initCore(const core2app::InitCoreParams& params) {
    if (auto opened = initialize(); !opened) {
        return opened;
    }
    const auto full = withPorts(params);
    if (!full) {
        return full.error();
    }
    auto started = callNative(*full, "InitCore", &CoreLibrary::initCore);
    if (started) {
        coreInitialized_ = true;
    }
    return started;
}

// Runs the library call on the calling thread and refuses before initCore() has succeeded.
CoreStatus CoreClient::startNetwork() {
    if (auto opened = initialize(); !opened) {
        return opened;
    }
    if (!coreInitialized_) {
        return makeError(CoreErrorCode::initializeFailure,
                         QLatin1String(CoreMessages::startNetworkBeforeInitCore));
    }
    const auto started = library_.startNetwork();
    if (started) {
        return {};
    }
    return makeError(CoreErrorCode::callFailure, QLatin1String(CoreMessages::startNetworkFailed),
                     started.error());
}

// Serializes `message` into a heap buffer, calls the given library function with it, and frees the
// buffer whatever the outcome.
CoreStatus CoreClient::callNative(
    const google::protobuf::MessageLite& message, const char* name,
    Result<void, QString> (CoreLibrary::*function)(const unsigned char*, uint32_t)) {
    const std::size_t length = message.ByteSizeLong();
    // The core copies what it keeps: the buffer lives only for the call.
    auto* buffer = static_cast<unsigned char*>(std::calloc(length > 0 ? length : 1, 1));
    if (buffer == nullptr) {
        return makeError(CoreErrorCode::callFailure,
                         QLatin1String(name) + QStringLiteral(" failed"),
                         QStringLiteral("out of memory"));
    }
    // Relies on the sizes that ByteSizeLong() cached just above; protobuf requires that call
    // before SerializeWithCachedSizesToArray.
    message.SerializeWithCachedSizesToArray(buffer);
    const auto called = (library_.*function)(buffer, static_cast<uint32_t>(length));
    std::free(buffer);
    if (!called) {
        return makeError(CoreErrorCode::callFailure,
                         QLatin1String(name) + QStringLiteral(" failed"), called.error());
    }
    return {};
}

// The checks run in order: closing, empty id, duplicate id, wait for a running start, then the
// same duplicate check again.
QCoro::Task<CoreResult<core2app::FFIResponse>> CoreClient::exchange(
    core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout) {
    const std::string id = request.requestid();
    const QString idText = QString::fromStdString(id);
    if (closing_) {
        co_return makeError(CoreErrorCode::callFailure, QLatin1String(CoreMessages::clientClosed));
    }
    if (id.empty()) {
        co_return makeError(CoreErrorCode::invalidRequest,
                            QLatin1String(CoreMessages::emptyRequestId));
    }
    if (pendingCalls_.contains(id)) {
        co_return makeError(CoreErrorCode::duplicateRequest,
                            QLatin1String(CoreMessages::duplicateRequestIdPrefix) + idText);
    }
    if (starting_) {
        // A call made while the core starts goes to it once the start has ended.
        const QPointer<CoreClient> self(this);
        // Taken into a local before suspending, so the wait does not depend on startDone_ still
        // holding a value on resume.
        const Completion<bool> started = *startDone_;
        co_await started.wait();
        // Checked through the QPointer before any member is read, since the client may have been
        // destroyed during the wait.
        if (gone(self)) {
            co_return makeError(CoreErrorCode::initializeFailure,
                                QLatin1String(CoreMessages::clientGone));
        }
        // Another call with the same id may have been stored while this one waited for the start.
        if (pendingCalls_.contains(id)) {
            co_return makeError(CoreErrorCode::duplicateRequest,
                                QLatin1String(CoreMessages::duplicateRequestIdPrefix) + idText);
        }
    }
    // A start that ended in failure leaves coreInitialized_ false, so the calls that waited for it
    // fail here.
    if (!coreInitialized_) {
        co_return makeError(CoreErrorCode::initializeFailure,
                            QLatin1String(CoreMessages::callBeforeInitCore));
    }

    // Stored before the core sees the request, so even an instant reply finds it.
    const PendingCall pending;
    pendingCalls_.insert(id, pending);
    if (auto submitted = callNative(request, "FFIRequest", &CoreLibrary::ffiRequest); !submitted) {
        // Removes only this entry, not a later one under the same id.
        pendingCalls_.remove(id, pending);
        co_return std::move(submitted).error();
    }

    // Cancelled when the call ends; a client gone by then is not touched.
    std::unique_ptr<Clock::Timer> limit;
    if (timeout) {
        // Captures the PendingCall and a QPointer by value. A reply that has already completed the
        // call wins: isDone() makes the timer do nothing. Otherwise the entry is removed first, so
        // a late reply for it finds no waiting call.
        limit = clock_.start(*timeout, [self = QPointer<CoreClient>(this), pending, id, idText] {
            if (!self || pending.isDone()) {
                return;
            }
            self->pendingCalls_.remove(id, pending);
            pending.complete(makeError(CoreErrorCode::timeout,
                                       QLatin1String(CoreMessages::timeoutPrefix) + idText));
        });
    }

    std::optional<QString> failure;
    try {
        // Resumed by a matching reply, the timer, failPendingRequests(), failUndecodableReply() or
        // the destructor.
        co_return co_await pending.wait();
    } catch (const std::exception& error) {
        failure = describe(error);
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    // Only reached after a throw; the client may be gone by now, so `this` is not used.
    co_return makeError(CoreErrorCode::callFailure,
                        QLatin1String(CoreMessages::waitFailedPrefix) + idText, failure);
}

void CoreClient::freeBlock(void* block) {
    // Giving a block back must never break message handling: a failure is only ignored.
    (void)library_.freePortMemory(block);
}

// `message` is a block address from the core. The block is freed on every path once it has been
// parsed. The request id is therefore read from the raw payload before freeBlock(), and only when
// parsing failed and the caller asked for it. A zero message returns an error without freeing
// anything.
template <class Message>
std::optional<CoreError> CoreClient::decodeMessage(int64_t message, Message& into,
                                                   std::optional<std::string>* readableRequestId) {
    if (message == 0) {
        return makeError(CoreErrorCode::callFailure,
                         QLatin1String(CoreMessages::nonPointerPayload));
    }
    void* block = reinterpret_cast<void*>(static_cast<uintptr_t>(message));
    const auto failure = PortBlock::parseInto(block, into);
    if (failure && readableRequestId != nullptr) {
        *readableRequestId = PortBlock::readTopLevelBytesField(
            PortBlock::payload(block), PortBlock::payloadLength(block),
            core2app::FFIResponse::kRequestIdFieldNumber);
    }
    freeBlock(block);
    if (failure) {
        return makeError(CoreErrorCode::callFailure, QLatin1String(CoreMessages::decodeFailed),
                         QString::fromStdString(*failure));
    }
    return std::nullopt;
}

// Every waiting call gets the same error, since a reply that cannot be paired could have answered
// any of them. The count is logged even when it is 0.
void CoreClient::failPendingRequests(const CoreError& error) {
    protoLog(error.describe() +
                 QStringLiteral(" (failing %1 waiting call(s))").arg(pendingCalls_.size()),
             true);
    if (pendingCalls_.empty()) {
        return;
    }
    for (const auto& call : pendingCalls_.takeAll()) {
        call.complete(error);
    }
}

// Trace: an id "abc" that is waiting fails only that call. An id that is not waiting, an empty id,
// or no id at all is only logged, and the other calls keep waiting.
void CoreClient::failUndecodableReply(const CoreError& error,
                                      const std::optional<std::string>& requestId) {
    const QString reason = error.describe();
    const auto call =
        requestId && !requestId->empty() ? pendingCalls_.take(*requestId) : std::nullopt;
    if (call) {
        protoLog(
            reason + QStringLiteral(" (failing call ") + printableId(*requestId) + QLatin1Char(')'),
            true);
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

// Unlike a reply that does not parse, a parsed reply with an empty or unknown request id fails all
// waiting calls. take() removes the entry before it completes, so a second reply with the same id
// finds nothing.
void CoreClient::handleResponseMessage(int64_t message) {
    core2app::FFIResponse response;
    std::optional<std::string> readableId;
    if (auto error = decodeMessage(message, response, &readableId)) {
        failUndecodableReply(*error, readableId);
        return;
    }
    if (response.requestid().empty()) {
        failPendingRequests(makeError(CoreErrorCode::callFailure,
                                      QLatin1String(CoreMessages::responseWithoutRequestId)));
        return;
    }
    const auto call = pendingCalls_.take(response.requestid());
    if (!call) {
        failPendingRequests(makeError(CoreErrorCode::callFailure,
                                      QLatin1String(CoreMessages::uncorrelatableResponsePrefix) +
                                          QString::fromStdString(response.requestid())));
        return;
    }
    call->complete(std::move(response));
}

// A bad event is logged and dropped; no waiting call is affected.
void CoreClient::handleEventMessage(int64_t message) {
    core2app::Event event;
    if (auto error = decodeMessage(message, event)) {
        protoLog(QStringLiteral("dropped event: ") + error->describe(), true);
        return;
    }
    events_.deliver(event);
}
