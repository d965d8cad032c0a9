/*
 * Declares the application's only route to the core. IFFICaller lists one coroutine per request
 * kind, each resolving to that kind's reply payload or an AppError. FFICaller implements it on top
 * of a borrowed FFICallManager, with a configurable timeout for resumeSendFile only.
 * FFICallerFactory holds a reference to some IFFICaller so other code can reach the gateway
 * through the interface alone. Results are never exceptions: every outcome, timeouts included,
 * comes back inside the Result.
 */
#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <utility>

#include "common/error/app_error.h"
#include "common/error/result.h"
#include "core2app/ffi.pb.h"
#include "native/bridge/ffi_call_manager.h"

// One request's reply payload, or its error.
template <class Reply>
using FFITask = QCoro::Task<Result<Reply>>;

// The one door from the application to the core: one operation per request kind.
class IFFICaller {
public:
    // A virtual destructor lets an implementation be destroyed through an IFFICaller pointer.
    virtual ~IFFICaller() = default;

    // The three no-argument operations are queries: the request carries only an empty member and
    // the reply is the matching response message.
    virtual FFITask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() = 0;
    virtual FFITask<core2app::Response_GetAppSetting> getAppSetting() = 0;
    // Operations returning EmptyResponse give no data; success only means the core answered with
    // that member present.
    virtual FFITask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo payload) = 0;
    virtual FFITask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting payload) = 0;
    virtual FFITask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() = 0;
    virtual FFITask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos payload) = 0;
    virtual FFITask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan payload) = 0;
    virtual FFITask<core2app::EmptyResponse> deleteDevice(
        core2app::Request_DeleteDevice payload) = 0;
    virtual FFITask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> acceptReceiveFile(
        core2app::Request_AcceptReceiveFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> rejectReceiveFile(
        core2app::Request_RejectReceiveFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> cancelSendFile(
        core2app::Request_CancelSendFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> cancelReceiveFile(
        core2app::Request_CancelReceiveFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> pauseSendFile(
        core2app::Request_PauseSendFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> pauseReceiveFile(
        core2app::Request_PauseReceiveFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> resumeSendFile(
        core2app::Request_ResumeSendFile payload) = 0;
    virtual FFITask<core2app::EmptyResponse> resumeReceiveFile(
        core2app::Request_ResumeReceiveFile payload) = 0;
    virtual FFITask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords payload) = 0;
    virtual FFITask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords payload) = 0;
    virtual FFITask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord payload) = 0;
    virtual FFITask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord payload) = 0;
    virtual FFITask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview payload) = 0;
    // The parameter is named request, but like the others it is the payload placed inside the
    // envelope, not the envelope itself.
    virtual FFITask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) = 0;
    virtual FFITask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText payload) = 0;
};

// The gateway: wraps each payload in an envelope with a fresh request id,
// logs the request and its outcome, and hands back the reply payload or the error.
// It never throws and keeps no per-call state.
class FFICaller : public QObject, public IFFICaller {
    Q_OBJECT
public:
    // 6000 ms, or 6 seconds, is the default wait for a resumeSendFile reply; every other operation
    // passes no timeout.
    static constexpr std::chrono::milliseconds kDefaultResumeSendFileLimit{6000};

    // The manager is borrowed by reference and must outlive this caller and any call still
    // awaiting it.
    explicit FFICaller(FFICallManager& manager,
                       std::chrono::milliseconds resumeSendFileLimit = kDefaultResumeSendFileLimit,
                       QObject* parent = nullptr);

    // Reports the timeout fixed at construction; nothing changes it later.
    std::chrono::milliseconds resumeSendFileLimit() const { return resumeSendFileLimit_; }

    FFITask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() override;
    FFITask<core2app::Response_GetAppSetting> getAppSetting() override;
    FFITask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo payload) override;
    FFITask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting payload) override;
    FFITask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() override;
    FFITask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos payload) override;
    FFITask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan payload) override;
    FFITask<core2app::EmptyResponse> deleteDevice(core2app::Request_DeleteDevice payload) override;
    FFITask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile payload) override;
    FFITask<core2app::EmptyResponse> acceptReceiveFile(
        core2app::Request_AcceptReceiveFile payload) override;
    FFITask<core2app::EmptyResponse> rejectReceiveFile(
        core2app::Request_RejectReceiveFile payload) override;
    FFITask<core2app::EmptyResponse> cancelSendFile(
        core2app::Request_CancelSendFile payload) override;
    FFITask<core2app::EmptyResponse> cancelReceiveFile(
        core2app::Request_CancelReceiveFile payload) override;
    FFITask<core2app::EmptyResponse> pauseSendFile(
        core2app::Request_PauseSendFile payload) override;
    FFITask<core2app::EmptyResponse> pauseReceiveFile(
        core2app::Request_PauseReceiveFile payload) override;
    FFITask<core2app::EmptyResponse> resumeSendFile(
        core2app::Request_ResumeSendFile payload) override;
    FFITask<core2app::EmptyResponse> resumeReceiveFile(
        core2app::Request_ResumeReceiveFile payload) override;
    FFITask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords payload) override;
    FFITask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords payload) override;
    FFITask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord payload) override;
    FFITask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord payload) override;
    FFITask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview payload) override;
    FFITask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) override;
    FFITask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText payload) override;

private:
    // Defined in the .cpp and instantiated only there by the operation macros, so other files
    // cannot use it with new Reply types.
    template <class Reply, class Extract>
    FFITask<Reply> perform(core2app::FFIRequest request, QString kind,
                           std::optional<std::chrono::milliseconds> timeout, Extract extract);
    // Returns the whole response envelope, or the manager's error, or FFI_CALL_ERROR when this
    // object died during the wait.
    FFITask<core2app::FFIResponse> callWithLogging(
        core2app::FFIRequest request, QString kind,
        std::optional<std::chrono::milliseconds> timeout);

    // Borrowed, not owned; every call goes through this one manager.
    FFICallManager& manager_;
    std::chrono::milliseconds resumeSendFileLimit_;
};

// Hands out the gateway, so callers depend on the interface only.
class FFICallerFactory {
public:
    // The application's gateway (see ProcessService).
    static FFICallerFactory& instance();
    // Stores a reference to the caller, which therefore has to outlive the factory and every use
    // of the caller member.
    explicit FFICallerFactory(IFFICaller& caller) : caller(caller) {}

    // A public reference, so it cannot be reseated after construction.
    IFFICaller& caller;
};
