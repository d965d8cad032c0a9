// The request kinds of the client: each payload in its envelope, logged with its outcome.
#include <QPointer>

#include "bridge/core_call_summary.h"
#include "bridge/core_client.h"
#include "common/logger/app_logger.h"
#include "common/text/random_uuid.h"

using namespace core2app;

namespace {

// Each request gets a fresh random UUID as its key in pendingCalls_. mutable_metadata() makes the
// metadata member present even when nothing is set in it.
FFIRequest newRequest() {
    FFIRequest request;
    request.set_requestid(randomUuid().toStdString());
    request.mutable_metadata();
    return request;
}

// Measured on the steady clock and truncated to whole milliseconds, so 1.9 ms logs as "1".
QString elapsedMs(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return QString::number(elapsed.count());
}

}  // namespace

// Logs the request line with its summary, awaits call(), then logs one response line with the
// elapsed time. The result itself is returned unchanged.
CoreTask<FFIResponse> CoreClient::callWithLogging(
    FFIRequest request, QString kind, std::optional<std::chrono::milliseconds> timeout) {
    const QString id = QString::fromStdString(request.requestid());
    logger().info(QStringLiteral("[FFI] ➡️ Request [") + kind + QStringLiteral("] ") +
                  buildRequestSummary(kind, request));
    const auto start = std::chrono::steady_clock::now();

    // The client may be destroyed while this coroutine is suspended; in that case a bare
    // callFailure is returned and no member is touched.
    QPointer<CoreClient> self(this);
    CoreResult<FFIResponse> result = co_await call(std::move(request), timeout);
    if (!self) {
        co_return CoreError(CoreErrorCode::callFailure);
    }
    if (closing_) {
        // The call ends with the client, as the application goes: nothing failed to tell of.
        co_return result;
    }

    const QString prefix =
        QStringLiteral("[FFI] ⬅️ Response [") + kind + QStringLiteral("] requestId=") + id;
    const QString ms = elapsedMs(start);
    // A success line reads like "[FFI] ⬅️ Response [SendFile] requestId=ID success (12ms, ...)".
    // The summary is either empty or begins with ", ". An error line shows the message, or "null"
    // when there is none.
    if (result) {
        logger().info(prefix + QStringLiteral(" success (") + ms + QStringLiteral("ms") +
                      buildResponseSummary(kind, *result) + QStringLiteral(")"));
        co_return result;
    }
    logger().error(prefix + QStringLiteral(" error=") +
                   result.error().message.value_or(QStringLiteral("null")) + QStringLiteral(" (") +
                   ms + QStringLiteral("ms)"));
    co_return result;
}

// Any error from the call passes through unchanged. On success, `extract` moves the reply member
// out of the response, or gives nullopt when the response lacks it.
template <class Reply, class Extract>
CoreTask<Reply> CoreClient::perform(FFIRequest request, QString kind,
                                    std::optional<std::chrono::milliseconds> timeout,
                                    Extract extract) {
    CoreResult<FFIResponse> result =
        co_await callWithLogging(std::move(request), std::move(kind), timeout);
    if (!result) {
        co_return std::move(result).error();
    }
    std::optional<Reply> reply = extract(*result);
    if (!reply) {
        // The core answered OK but not with this request's member.
        co_return CoreError(CoreErrorCode::callFailure);
    }
    co_return std::move(*reply);
}

// One operation: the payload goes into the request member `field`, and the
// reply member of the same name comes back.
#define PLIMO_CORE_OPERATION(Reply, method, Payload, field, kind, limit)          \
    CoreTask<Reply> CoreClient::method(Payload payload) {                         \
        FFIRequest request = newRequest();                                        \
        *request.mutable_##field() = std::move(payload);                          \
        return perform<Reply>(std::move(request), QStringLiteral(kind), limit,    \
                              [](FFIResponse& response) -> std::optional<Reply> { \
                                  if (!response.has_##field()) {                  \
                                      return std::nullopt;                        \
                                  }                                               \
                                  return std::move(*response.mutable_##field());  \
                              });                                                 \
    }

// A query has no payload: mutable_##field() sets an empty request member, so the envelope still
// says which kind it is. A query never has a time limit.
#define PLIMO_CORE_QUERY(Reply, method, field, kind)                                  \
    CoreTask<Reply> CoreClient::method() {                                            \
        FFIRequest request = newRequest();                                            \
        request.mutable_##field();                                                    \
        return perform<Reply>(std::move(request), QStringLiteral(kind), std::nullopt, \
                              [](FFIResponse& response) -> std::optional<Reply> {     \
                                  if (!response.has_##field()) {                      \
                                      return std::nullopt;                            \
                                  }                                                   \
                                  return std::move(*response.mutable_##field());      \
                              });                                                     \
    }

// With no limit, a call waits until its reply comes, the client closes, or a reply that cannot be
// paired fails it.
constexpr std::optional<std::chrono::milliseconds> kNoLimit = std::nullopt;

// Each line defines one client method. Every operation passes kNoLimit except resumeSendFile,
// which passes resumeSendFileLimit_ (6000 ms by default); that value is read from the client each
// time the method runs, because the macro expands inside a member function. The kind string only
// names the call in the log lines and summaries.
PLIMO_CORE_QUERY(Response_GetLocalDeviceInfo, getLocalDeviceInfo, getlocaldeviceinfo,
                 "GetLocalDeviceInfo")
PLIMO_CORE_QUERY(Response_GetAppSetting, getAppSetting, getappsetting, "GetAppSetting")
PLIMO_CORE_QUERY(Response_GetLocalPeerInfo, getLocalPeerInfo, getlocalpeerinfo, "GetLocalPeerInfo")

PLIMO_CORE_OPERATION(EmptyResponse, updateDeviceInfo, Request_UpdateDeviceInfo, updatedeviceinfo,
                     "UpdateDeviceInfo", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, updateAppSetting, Request_UpdateAppSetting, updateappsetting,
                     "UpdateAppSetting", kNoLimit)
PLIMO_CORE_OPERATION(Response_GetAllDeviceInfos, getAllDeviceInfos, Request_GetAllDeviceInfos,
                     getalldeviceinfos, "GetAllDeviceInfos", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, connectPeerByLan, Request_ConnectPeerByLan, connectpeerbylan,
                     "ConnectPeerByLan", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, deleteDevice, Request_DeleteDevice, deletedevice,
                     "DeleteDevice", kNoLimit)
PLIMO_CORE_OPERATION(Response_SendFile, sendFile, Request_SendFile, sendfile, "SendFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, acceptReceiveFile, Request_AcceptReceiveFile, acceptreceivefile,
                     "AcceptReceiveFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, rejectReceiveFile, Request_RejectReceiveFile, rejectreceivefile,
                     "RejectReceiveFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, cancelSendFile, Request_CancelSendFile, cancelsendfile,
                     "CancelSendFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, cancelReceiveFile, Request_CancelReceiveFile, cancelreceivefile,
                     "CancelReceiveFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, pauseSendFile, Request_PauseSendFile, pausesendfile,
                     "PauseSendFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, pauseReceiveFile, Request_PauseReceiveFile, pausereceivefile,
                     "PauseReceiveFile", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, resumeSendFile, Request_ResumeSendFile, resumesendfile,
                     "ResumeSendFile", resumeSendFileLimit_)
PLIMO_CORE_OPERATION(EmptyResponse, resumeReceiveFile, Request_ResumeReceiveFile, resumereceivefile,
                     "ResumeReceiveFile", kNoLimit)
PLIMO_CORE_OPERATION(Response_PagePullReceiveRecords, pagePullReceiveRecords,
                     Request_PagePullReceiveRecords, pagepullreceiverecords,
                     "PagePullReceiveRecords", kNoLimit)
PLIMO_CORE_OPERATION(Response_PagePullSentRecords, pagePullSentRecords, Request_PagePullSentRecords,
                     pagepullsentrecords, "PagePullSentRecords", kNoLimit)
PLIMO_CORE_OPERATION(Response_GetReceiveRecord, getReceiveRecord, Request_GetReceiveRecord,
                     getreceiverecord, "GetReceiveRecord", kNoLimit)
PLIMO_CORE_OPERATION(Response_GetSendRecord, getSendRecord, Request_GetSendRecord, getsendrecord,
                     "GetSendRecord", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, bindTransferPreview, Request_BindTransferPreview,
                     bindtransferpreview, "BindTransferPreview", kNoLimit)
PLIMO_CORE_OPERATION(Response_PageTransferItems, pageTransferItems, Request_PageTransferItems,
                     pagetransferitems, "PageTransferItems", kNoLimit)
PLIMO_CORE_OPERATION(EmptyResponse, sendClipboardText, Request_SendClipboardText, sendclipboardtext,
                     "SendClipboardText", kNoLimit)

#undef PLIMO_CORE_OPERATION
#undef PLIMO_CORE_QUERY
