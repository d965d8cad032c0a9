/*
 * Implements the core request gateway for discovery tests, so the adapters run against set answers
 * without a live core. The two operations the adapters use read their answers from public fields,
 * and the connect call records its payloads. Every other override returns a callFailure error
 * built by one private helper.
 */
#pragma once

#include <vector>

#include "bridge/core_requests.h"

// A gateway that answers GetLocalPeerInfo and ConnectPeerByLan as the test
// says and every other operation with an error.
class FakeCoreRequests : public CoreRequests {
public:
    // Defaults to a callFailure error with no message, so getLocalPeerInfo fails unless a test
    // sets an answer.
    CoreResult<core2app::Response_GetLocalPeerInfo> localPeerInfo =
        CoreError(CoreErrorCode::callFailure);
    // Default-constructed, it counts as success, which the connector test's success case relies
    // on.
    CoreStatus connectAnswer;
    // Each payload is appended before the answer is chosen, so tests can check the fields sent
    // even when the call fails.
    std::vector<core2app::Request_ConnectPeerByLan> connectRequests;

    // Returns the stored answer as is, success or error, without suspending.
    CoreTask<core2app::Response_GetLocalPeerInfo> getLocalPeerInfo() override {
        co_return localPeerInfo;
    }
    CoreTask<core2app::EmptyResponse> connectPeerByLan(
        core2app::Request_ConnectPeerByLan payload) override {
        connectRequests.push_back(payload);
        // A status that converts to true is a success and yields an empty response; otherwise its
        // error is passed back.
        if (connectAnswer) {
            co_return core2app::EmptyResponse();
        }
        co_return connectAnswer.error();
    }

    // Each operation from here on answers through unanswered. A call the adapters should not make
    // therefore fails with the not faked message.
    CoreTask<core2app::Response_GetLocalDeviceInfo> getLocalDeviceInfo() override {
        co_return unanswered<core2app::Response_GetLocalDeviceInfo>();
    }
    CoreTask<core2app::Response_GetAppSetting> getAppSetting() override {
        co_return unanswered<core2app::Response_GetAppSetting>();
    }
    CoreTask<core2app::EmptyResponse> updateDeviceInfo(
        core2app::Request_UpdateDeviceInfo) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> updateAppSetting(
        core2app::Request_UpdateAppSetting) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_GetAllDeviceInfos> getAllDeviceInfos(
        core2app::Request_GetAllDeviceInfos) override {
        co_return unanswered<core2app::Response_GetAllDeviceInfos>();
    }
    CoreTask<core2app::EmptyResponse> deleteDevice(core2app::Request_DeleteDevice) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_SendFile> sendFile(core2app::Request_SendFile) override {
        co_return unanswered<core2app::Response_SendFile>();
    }
    CoreTask<core2app::EmptyResponse> acceptReceiveFile(
        core2app::Request_AcceptReceiveFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> rejectReceiveFile(
        core2app::Request_RejectReceiveFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> cancelSendFile(core2app::Request_CancelSendFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> cancelReceiveFile(
        core2app::Request_CancelReceiveFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> pauseSendFile(core2app::Request_PauseSendFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> pauseReceiveFile(
        core2app::Request_PauseReceiveFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> resumeSendFile(core2app::Request_ResumeSendFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::EmptyResponse> resumeReceiveFile(
        core2app::Request_ResumeReceiveFile) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_PagePullReceiveRecords> pagePullReceiveRecords(
        core2app::Request_PagePullReceiveRecords) override {
        co_return unanswered<core2app::Response_PagePullReceiveRecords>();
    }
    CoreTask<core2app::Response_PagePullSentRecords> pagePullSentRecords(
        core2app::Request_PagePullSentRecords) override {
        co_return unanswered<core2app::Response_PagePullSentRecords>();
    }
    CoreTask<core2app::Response_GetReceiveRecord> getReceiveRecord(
        core2app::Request_GetReceiveRecord) override {
        co_return unanswered<core2app::Response_GetReceiveRecord>();
    }
    CoreTask<core2app::Response_GetSendRecord> getSendRecord(
        core2app::Request_GetSendRecord) override {
        co_return unanswered<core2app::Response_GetSendRecord>();
    }
    CoreTask<core2app::EmptyResponse> bindTransferPreview(
        core2app::Request_BindTransferPreview) override {
        co_return unanswered<core2app::EmptyResponse>();
    }
    CoreTask<core2app::Response_PageTransferItems> pageTransferItems(
        core2app::Request_PageTransferItems) override {
        co_return unanswered<core2app::Response_PageTransferItems>();
    }
    CoreTask<core2app::EmptyResponse> sendClipboardText(
        core2app::Request_SendClipboardText) override {
        co_return unanswered<core2app::EmptyResponse>();
    }

private:
    // CoreError converts to a CoreResult of any reply type, so one helper serves every operation.
    template <class Reply>
    static CoreResult<Reply> unanswered() {
        return CoreError(CoreErrorCode::callFailure, QStringLiteral("not faked"));
    }
};
