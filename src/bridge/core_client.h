#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <optional>

#include "bridge/core_error.h"
#include "bridge/core_library.h"
#include "bridge/core_requests.h"
#include "bridge/core_start_environment.h"
#include "bridge/pending_call.h"
#include "common/async/completion.h"
#include "common/time/clock.h"
#include "core2app/ffi.pb.h"

class CoreEvents;
class ReceivePort;

namespace google::protobuf {
class MessageLite;
}

// The client of the transfer core: loads the core library, owns the reply port and the event
// port, starts the core once, submits every request and pairs each reply with the call that
// waits for it, and hands decoded events to `events`. All of it runs on the thread that owns
// the client, except the core's own start in start() (loading the library, InitializePortApi and
// InitCore), which runs on a worker thread while the owner's event loop goes on; nothing throws.
class CoreClient : public QObject, public CoreRequests {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultResumeSendFileLimit{6000};

    // `clock` times the calls' time limits.
    CoreClient(QString libraryPath, CoreEvents& events, CoreStartEnvironment environment,
               Clock& clock = Clock::system(),
               std::chrono::milliseconds resumeSendFileLimit = kDefaultResumeSendFileLimit,
               QObject* parent = nullptr);
    ~CoreClient() override;

    // Opens the ports, starts the events and the core, then the network unless deferred; the
    // core's functions run on a worker thread and the outcome comes back through the event loop.
    // Once started, later calls succeed at once; a call while a start runs waits for its outcome.
    // Requests made while the core starts are submitted once it has started. A client that goes
    // answers what still waits on it (the start, as stopped; the calls, with its end).
    QCoro::Task<Result<void, CoreStartFailure>> start(bool deferNetworkStart = false);
    // As start(), but the library is loaded only once `after` has completed; calls made meanwhile
    // wait as they do while a start runs.
    QCoro::Task<Result<void, CoreStartFailure>> startAfter(QCoro::Task<void> after,
                                                           bool deferNetworkStart = false);
    // Starts the core's network listening, once; only after the core started.
    QCoro::Task<CoreStatus> startListening();
    // Submits one envelope and waits for its reply, at most `timeout` when given; the core's
    // own error code in the reply becomes the error.
    QCoro::Task<CoreResult<core2app::FFIResponse>> call(
        core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout = {});

    // The steps of start(), each also on its own.
    // Opens the ports and hands the port table to the core; once.
    CoreStatus initialize();
    // Starts the core with a copy of `params` that carries the two port ids.
    CoreStatus initCore(const core2app::InitCoreParams& params);
    CoreStatus startNetwork();

    // The InitCoreParams this application starts the core with (ports 0); the reason when a
    // source of `environment` cannot answer.
    static Result<core2app::InitCoreParams, QString> startParams(
        const CoreStartEnvironment& environment);
    // The core's own error code of a reply; none when the reply is a success.
    static std::optional<CoreError> replyError(const core2app::FFIResponse& response);

    const QString& libraryPath() const { return library_.libraryPath(); }
    std::chrono::milliseconds resumeSendFileLimit() const { return resumeSendFileLimit_; }
    bool portApiReady() const { return portApiReady_; }
    bool coreInitialized() const { return coreInitialized_; }
    bool isListening() const { return listening_; }
    // The client is going: what waited on it is being answered with its end.
    bool isClosing() const { return closing_; }
    std::size_t pendingCallCount() const { return pendingCalls_.size(); }
    // The native ids of the open ports, 0 when there is none.
    int64_t replyPortId() const;
    int64_t eventPortId() const;

    CoreTask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() override;
    CoreTask<core2app::Response_GetAppSetting> getAppSetting() override;
    CoreTask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo payload) override;
    CoreTask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting payload) override;
    CoreTask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() override;
    CoreTask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos payload) override;
    CoreTask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan payload) override;
    CoreTask<core2app::EmptyResponse> deleteDevice(core2app::Request_DeleteDevice payload) override;
    CoreTask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile payload) override;
    CoreTask<core2app::EmptyResponse> acceptReceiveFile(
        core2app::Request_AcceptReceiveFile payload) override;
    CoreTask<core2app::EmptyResponse> rejectReceiveFile(
        core2app::Request_RejectReceiveFile payload) override;
    CoreTask<core2app::EmptyResponse> cancelSendFile(
        core2app::Request_CancelSendFile payload) override;
    CoreTask<core2app::EmptyResponse> cancelReceiveFile(
        core2app::Request_CancelReceiveFile payload) override;
    CoreTask<core2app::EmptyResponse> pauseSendFile(
        core2app::Request_PauseSendFile payload) override;
    CoreTask<core2app::EmptyResponse> pauseReceiveFile(
        core2app::Request_PauseReceiveFile payload) override;
    CoreTask<core2app::EmptyResponse> resumeSendFile(
        core2app::Request_ResumeSendFile payload) override;
    CoreTask<core2app::EmptyResponse> resumeReceiveFile(
        core2app::Request_ResumeReceiveFile payload) override;
    CoreTask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords payload) override;
    CoreTask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords payload) override;
    CoreTask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord payload) override;
    CoreTask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord payload) override;
    CoreTask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview payload) override;
    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) override;
    CoreTask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText payload) override;

signals:
    // A start ended, well or not.
    void startEnded();

private:
    // The envelope as it went and came back: the client's own failures, undecoded replies.
    QCoro::Task<CoreResult<core2app::FFIResponse>> exchange(
        core2app::FFIRequest request, std::optional<std::chrono::milliseconds> timeout);
    template <class Reply, class Extract>
    CoreTask<Reply> perform(core2app::FFIRequest request, QString kind,
                            std::optional<std::chrono::milliseconds> timeout, Extract extract);
    CoreTask<core2app::FFIResponse> callWithLogging(
        core2app::FFIRequest request, QString kind,
        std::optional<std::chrono::milliseconds> timeout);

    void handleResponseMessage(int64_t message);
    void handleEventMessage(int64_t message);
    // On a parse failure, `readableRequestId` (when given) receives the reply's
    // request id if the bytes still hold one.
    template <class Message>
    std::optional<CoreError> decodeMessage(int64_t message, Message& into,
                                           std::optional<std::string>* readableRequestId = nullptr);
    void freeBlock(void* block);
    void failPendingRequests(const CoreError& error);
    // A reply that does not parse fails only the call whose id it still carries.
    void failUndecodableReply(const CoreError& error, const std::optional<std::string>& requestId);
    CoreStatus callNative(const google::protobuf::MessageLite& message, const char* name,
                          Result<void, QString> (CoreLibrary::*function)(const unsigned char*,
                                                                         uint32_t));
    void openPorts();
    // What InitializePortApi answered, as initialize() reports it.
    CoreStatus portApiAnswered(const Result<uint8_t, QString>& returned);
    // The start's parameters with the two port ids; an error without open ports.
    Result<core2app::InitCoreParams, CoreError> withPorts(const core2app::InitCoreParams& params);
    // Runs `work` (a library call) on a worker thread; its result comes back through the event
    // loop, or at once when the client closes.
    template <class T, class Work>
    QCoro::Task<T> offThread(Work work);
    // Whether a coroutine of the client, resumed, finds it gone or closing.
    static bool gone(const QPointer<CoreClient>& self) { return !self || self->closing_; }
    // initialize() and initCore() with the library's calls on a worker thread.
    QCoro::Task<CoreStatus> initializeOffThread();
    QCoro::Task<CoreStatus> initCoreOffThread(core2app::InitCoreParams params);
    QCoro::Task<Result<void, CoreStartFailure>> runStart(bool deferNetworkStart);
    QCoro::Task<Result<void, CoreStartFailure>> startWhen(std::optional<QCoro::Task<void>> after,
                                                          bool deferNetworkStart);
    void closePorts();
    void protoLog(const QString& message, bool isError = false);
    void startLog(const QString& message, bool isError = false);

    CoreLibrary library_;
    CoreEvents& events_;
    CoreStartEnvironment environment_;
    Clock& clock_;
    std::chrono::milliseconds resumeSendFileLimit_;
    PendingCallTable pendingCalls_;
    ReceivePort* replyPort_ = nullptr;
    ReceivePort* eventPort_ = nullptr;
    bool portApiReady_ = false;
    bool coreInitialized_ = false;
    bool listening_ = false;
    // The library call running on a worker thread; the client waits for it before it goes, and
    // `nativeCallDone_` ends the wait of the coroutine that made it.
    QFuture<void> nativeCall_;
    std::optional<Completion<bool>> nativeCallDone_;
    // A start runs; its failure, once it ended with one, for the calls that waited for it, which
    // `startDone_` lets go on.
    bool starting_ = false;
    std::optional<CoreStartFailure> startFailure_;
    std::optional<Completion<bool>> startDone_;
    // Set when the client goes: it answers what waits on it and takes no new call.
    bool closing_ = false;
};
