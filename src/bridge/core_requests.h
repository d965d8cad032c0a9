/*
 * Declares the abstract request surface between the application and the core. Each pure virtual
 * method starts one asynchronous request and yields a QCoro task whose result is a CoreResult
 * holding that request's reply message. Operations with nothing to report answer EmptyResponse, so
 * their result only tells success from failure. Callers await the task; nothing here orders the
 * calls or shares state between them, which is left to the implementation.
 */
#pragma once

#include <QCoro/QCoroTask>

#include "bridge/core_error.h"
#include "core2app/ffi.pb.h"

// One request's reply payload, or why it failed.
template <class Reply>
using CoreTask = QCoro::Task<CoreResult<Reply>>;

// What the application asks the core: one operation per request kind, each answering the
// reply payload or why it failed. CoreClient implements it over the core library; tests hand
// in fakes.
class CoreRequests {
public:
    // Virtual so an implementation, such as a test fake, can be destroyed through a CoreRequests
    // pointer.
    virtual ~CoreRequests() = default;

    // Reads that need no input take no payload. The remaining operations take their request
    // message by value, so a coroutine implementation keeps its own copy in its frame across
    // suspension.
    virtual CoreTask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() = 0;
    virtual CoreTask<core2app::Response_GetAppSetting> getAppSetting() = 0;
    virtual CoreTask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting payload) = 0;
    virtual CoreTask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() = 0;
    virtual CoreTask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> deleteDevice(
        core2app::Request_DeleteDevice payload) = 0;
    // The only transfer operation with a reply of its own; accepting, rejecting, cancelling,
    // pausing and resuming a transfer all answer EmptyResponse.
    virtual CoreTask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> acceptReceiveFile(
        core2app::Request_AcceptReceiveFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> rejectReceiveFile(
        core2app::Request_RejectReceiveFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> cancelSendFile(
        core2app::Request_CancelSendFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> cancelReceiveFile(
        core2app::Request_CancelReceiveFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> pauseSendFile(
        core2app::Request_PauseSendFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> pauseReceiveFile(
        core2app::Request_PauseReceiveFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> resumeSendFile(
        core2app::Request_ResumeSendFile payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> resumeReceiveFile(
        core2app::Request_ResumeReceiveFile payload) = 0;
    // Records are pulled a page at a time, separately for received and sent transfers; single
    // records come from getReceiveRecord and getSendRecord.
    virtual CoreTask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords payload) = 0;
    virtual CoreTask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords payload) = 0;
    virtual CoreTask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord payload) = 0;
    virtual CoreTask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord payload) = 0;
    virtual CoreTask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview payload) = 0;
    virtual CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems request) = 0;
    virtual CoreTask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText payload) = 0;
};
