/*
 * Builds every gateway operation from one of two macros. Each operation makes a fresh envelope,
 * puts the payload (or an empty member, for queries) under the operation's field, and passes it to
 * perform. perform awaits callWithLogging, which logs the request, awaits manager_.call and logs
 * the outcome with its elapsed time. perform then takes out the response member of the same name.
 * A transport error passes through unchanged, and a reply without the expected member becomes
 * FFI_CALL_ERROR.
 */
#include "native/caller/ffi_caller.h"

#include <QPointer>

#include "common/logger/app_logger.h"
#include "common/process/process_service.h"
#include "common/text/random_uuid.h"
#include "native/caller/ffi_call_summary.h"

using namespace core2app;

namespace {

// Each call gets its own id from randomUuid, which the response log repeats so the request and
// response lines can be matched.
FFIRequest newRequest() {
    FFIRequest request;
    request.set_requestid(randomUuid().toStdString());
    // mutable_metadata() makes the metadata submessage present, though empty, so every envelope
    // carries one.
    request.mutable_metadata();
    return request;
}

// The result is whole milliseconds, truncated by duration_cast on a monotonic clock, so 1.7 ms
// prints as "1".
QString elapsedMs(std::chrono::steady_clock::time_point start) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return QString::number(elapsed.count());
}

}  // namespace

// Returns whatever ProcessService currently holds for this type; the factory is not built here.
FFICallerFactory& FFICallerFactory::instance() {
    return ProcessService<FFICallerFactory>::current();
}

FFICaller::FFICaller(FFICallManager& manager, std::chrono::milliseconds resumeSendFileLimit,
                     QObject* parent)
    : QObject(parent), manager_(manager), resumeSendFileLimit_(resumeSendFileLimit) {}

// Logs one line before the call and one after it. The outcome is returned as it came from the
// manager, except when this caller is destroyed during the wait.
FFITask<FFIResponse> FFICaller::callWithLogging(FFIRequest request, QString kind,
                                                std::optional<std::chrono::milliseconds> timeout) {
    const QString id = QString::fromStdString(request.requestid());
    logger().info(QStringLiteral("[FFI] ➡️ Request [") + kind + QStringLiteral("] ") +
                  buildRequestSummary(kind, request));
    // The clock starts after the request summary is logged, so the reported time covers only the
    // manager's round trip.
    const auto start = std::chrono::steady_clock::now();

    // The coroutine may resume after this object is gone; QPointer detects that without touching
    // freed memory.
    QPointer<FFICaller> self(this);
    Result<FFIResponse> result = co_await manager_.call(std::move(request), timeout);
    // If the caller died while waiting, the real reply is discarded and FFI_CALL_ERROR is
    // returned, with no response line logged.
    if (!self) {
        co_return AppError(AppErrorCode::FFI_CALL_ERROR);
    }

    // The kind and id were copied into locals before the await, so the prefix does not depend on
    // the moved-out request.
    const QString prefix =
        QStringLiteral("[FFI] ⬅️ Response [") + kind + QStringLiteral("] requestId=") + id;
    const QString ms = elapsedMs(start);
    if (result) {
        logger().info(prefix + QStringLiteral(" success (") + ms + QStringLiteral("ms") +
                      buildResponseSummary(kind, *result) + QStringLiteral(")"));
        co_return result;
    }
    // An error without a message is logged with the text "null" in its place.
    logger().error(prefix + QStringLiteral(" error=") +
                   result.error().message.value_or(QStringLiteral("null")) + QStringLiteral(" (") +
                   ms + QStringLiteral("ms)"));
    co_return result;
}

// Reply is the payload type that callers receive. Extract is a lambda taking the response by
// mutable reference, so it can move its member out instead of copying it.
template <class Reply, class Extract>
FFITask<Reply> FFICaller::perform(FFIRequest request, QString kind,
                                  std::optional<std::chrono::milliseconds> timeout,
                                  Extract extract) {
    Result<FFIResponse> result =
        co_await callWithLogging(std::move(request), std::move(kind), timeout);
    // A failed call keeps its own AppError; only a success without the expected member is turned
    // into FFI_CALL_ERROR below.
    if (!result) {
        co_return std::move(result).error();
    }
    // extract returns nullopt when the response lacks the member named by the operation, for
    // example a sendFile request answered without a sendfile member.
    std::optional<Reply> reply = extract(*result);
    if (!reply) {
        // The core answered OK but not with this request's member.
        co_return AppError(AppErrorCode::FFI_CALL_ERROR);
    }
    co_return std::move(*reply);
}

// One operation: the payload goes into the request member `field`, and the
// reply member of the same name comes back.
#define PLIMO_FFI_OPERATION(Reply, method, Payload, field, kind, limit)           \
    FFITask<Reply> FFICaller::method(Payload payload) {                           \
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

// The query form sends no payload. It only calls mutable_ on the member, which makes that member
// present with an empty message so the request still states which query it is.
#define PLIMO_FFI_QUERY(Reply, method, field, kind)                                   \
    FFITask<Reply> FFICaller::method() {                                              \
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

// Every operation below passes this, which means no timeout is given to the manager. The one
// exception is resumeSendFile, whose macro expands inside a member function and so reads
// resumeSendFileLimit_ from the instance on each call.
constexpr std::optional<std::chrono::milliseconds> kNoLimit = std::nullopt;

// The kind string is used only in logs and request and response summaries. The field name has to
// match both the request member and the response member.
PLIMO_FFI_QUERY(Response_GetLocalDeviceInfo, getLocalDeviceInfo, getlocaldeviceinfo,
                "GetLocalDeviceInfo")
PLIMO_FFI_QUERY(Response_GetAppSetting, getAppSetting, getappsetting, "GetAppSetting")
PLIMO_FFI_QUERY(Response_GetLocalPeerInfo, getLocalPeerInfo, getlocalpeerinfo, "GetLocalPeerInfo")

PLIMO_FFI_OPERATION(EmptyResponse, updateDeviceInfo, Request_UpdateDeviceInfo, updatedeviceinfo,
                    "UpdateDeviceInfo", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, updateAppSetting, Request_UpdateAppSetting, updateappsetting,
                    "UpdateAppSetting", kNoLimit)
PLIMO_FFI_OPERATION(Response_GetAllDeviceInfos, getAllDeviceInfos, Request_GetAllDeviceInfos,
                    getalldeviceinfos, "GetAllDeviceInfos", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, connectPeerByLan, Request_ConnectPeerByLan, connectpeerbylan,
                    "ConnectPeerByLan", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, deleteDevice, Request_DeleteDevice, deletedevice, "DeleteDevice",
                    kNoLimit)
PLIMO_FFI_OPERATION(Response_SendFile, sendFile, Request_SendFile, sendfile, "SendFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, acceptReceiveFile, Request_AcceptReceiveFile, acceptreceivefile,
                    "AcceptReceiveFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, rejectReceiveFile, Request_RejectReceiveFile, rejectreceivefile,
                    "RejectReceiveFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, cancelSendFile, Request_CancelSendFile, cancelsendfile,
                    "CancelSendFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, cancelReceiveFile, Request_CancelReceiveFile, cancelreceivefile,
                    "CancelReceiveFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, pauseSendFile, Request_PauseSendFile, pausesendfile,
                    "PauseSendFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, pauseReceiveFile, Request_PauseReceiveFile, pausereceivefile,
                    "PauseReceiveFile", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, resumeSendFile, Request_ResumeSendFile, resumesendfile,
                    "ResumeSendFile", resumeSendFileLimit_)
PLIMO_FFI_OPERATION(EmptyResponse, resumeReceiveFile, Request_ResumeReceiveFile, resumereceivefile,
                    "ResumeReceiveFile", kNoLimit)
PLIMO_FFI_OPERATION(Response_PagePullReceiveRecords, pagePullReceiveRecords,
                    Request_PagePullReceiveRecords, pagepullreceiverecords,
                    "PagePullReceiveRecords", kNoLimit)
PLIMO_FFI_OPERATION(Response_PagePullSentRecords, pagePullSentRecords, Request_PagePullSentRecords,
                    pagepullsentrecords, "PagePullSentRecords", kNoLimit)
PLIMO_FFI_OPERATION(Response_GetReceiveRecord, getReceiveRecord, Request_GetReceiveRecord,
                    getreceiverecord, "GetReceiveRecord", kNoLimit)
PLIMO_FFI_OPERATION(Response_GetSendRecord, getSendRecord, Request_GetSendRecord, getsendrecord,
                    "GetSendRecord", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, bindTransferPreview, Request_BindTransferPreview,
                    bindtransferpreview, "BindTransferPreview", kNoLimit)
PLIMO_FFI_OPERATION(Response_PageTransferItems, pageTransferItems, Request_PageTransferItems,
                    pagetransferitems, "PageTransferItems", kNoLimit)
PLIMO_FFI_OPERATION(EmptyResponse, sendClipboardText, Request_SendClipboardText, sendclipboardtext,
                    "SendClipboardText", kNoLimit)

#undef PLIMO_FFI_OPERATION
#undef PLIMO_FFI_QUERY
