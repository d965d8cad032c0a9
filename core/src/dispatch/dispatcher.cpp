/*
 * Runs one decoded request envelope: dispatch stamps the request id and OK into a reply, and run
 * calls the handler matching the request case and fills the single reply member for it. Handlers
 * report failure by throwing. dispatch turns a RequestError into a reply with its code, text and,
 * when it names a refusal, the reason and entry; a StoreError into SYSTEM_ERROR with a database
 * prefix; and any other std::exception into SYSTEM_ERROR with its text. Error replies are built
 * fresh, so no member a handler set before failing reaches the application. requestName maps the
 * same cases to names for logs.
 */
#include "dispatch/dispatcher.h"

#include "dispatch/handlers.h"
#include "dispatch/request_error.h"
#include "store/sqlite_db.h"

namespace plimo::dispatch {

using core2app::FFIRequest;
using core2app::FFIResponse;
using store::Direction;

namespace {

// One to one from the internal refusal to the wire reason; None, and any value the switch does not
// list, comes out as REFUSAL_REASON_UNKNOWN.
core2app::RefusalReason refusalReason(net::Refusal refusal) {
    switch (refusal) {
        case net::Refusal::NameNotAllowed:
            return core2app::REFUSAL_REASON_NAME_NOT_ALLOWED;
        case net::Refusal::NameNotUtf8:
            return core2app::REFUSAL_REASON_NAME_NOT_UTF8;
        case net::Refusal::PathTooLong:
            return core2app::REFUSAL_REASON_PATH_TOO_LONG;
        case net::Refusal::EntryUnreadable:
            return core2app::REFUSAL_REASON_ENTRY_UNREADABLE;
        case net::Refusal::EntryMissing:
            return core2app::REFUSAL_REASON_ENTRY_MISSING;
        case net::Refusal::TooManyFiles:
            return core2app::REFUSAL_REASON_TOO_MANY_FILES;
        case net::Refusal::NotConnected:
            return core2app::REFUSAL_REASON_NOT_CONNECTED;
        case net::Refusal::StoreUnavailable:
            return core2app::REFUSAL_REASON_STORE_UNAVAILABLE;
        case net::Refusal::IdentityUnavailable:
            return core2app::REFUSAL_REASON_IDENTITY_UNAVAILABLE;
        case net::Refusal::PortUnavailable:
            return core2app::REFUSAL_REASON_PORT_UNAVAILABLE;
        case net::Refusal::None:
            break;
    }
    return core2app::REFUSAL_REASON_UNKNOWN;
}

// Requests that return data copy the handler's result into their member; requests that only act
// call the handler, then the empty mutable_ accessor, which selects that member so the reply still
// shows which request it answers.
void run(CoreContext& context, const FFIRequest& request, FFIResponse& reply) {
    switch (request.request_case()) {
        case FFIRequest::kGetLocalDeviceInfo:
            *reply.mutable_getlocaldeviceinfo() = getLocalDeviceInfo(context);
            return;
        // This case alone leaves the reply with no member selected.
        case FFIRequest::kGetLocalAppSetting:
            // Answered without a member: the schema has none for it.
            return;
        case FFIRequest::kGetAppSetting:
            *reply.mutable_getappsetting() = getAppSetting(context);
            return;
        case FFIRequest::kUpdateDeviceInfo:
            updateDeviceInfo(context, request.updatedeviceinfo());
            // Reached only when updateDeviceInfo returns; when it throws, dispatch builds an error
            // reply instead and this member is never set.
            reply.mutable_updatedeviceinfo();
            return;
        case FFIRequest::kUpdateAppSetting:
            updateAppSetting(context, request.updateappsetting());
            reply.mutable_updateappsetting();
            return;
        case FFIRequest::kGetLocalPeerInfo:
            *reply.mutable_getlocalpeerinfo() = getLocalPeerInfo(context);
            return;
        case FFIRequest::kGetAllDeviceInfos:
            *reply.mutable_getalldeviceinfos() =
                getAllDeviceInfos(context, request.getalldeviceinfos());
            return;
        case FFIRequest::kConnectPeerByLan:
            connectPeerByLan(context, request.connectpeerbylan());
            reply.mutable_connectpeerbylan();
            return;
        case FFIRequest::kDeleteDevice:
            deleteDevice(context, request.deletedevice());
            reply.mutable_deletedevice();
            return;
        case FFIRequest::kSendFile:
            *reply.mutable_sendfile() = sendFile(context, request.sendfile());
            return;
        case FFIRequest::kAcceptReceiveFile:
            acceptReceiveFile(context, request.acceptreceivefile());
            reply.mutable_acceptreceivefile();
            return;
        case FFIRequest::kRejectReceiveFile:
            // Rejecting needs only the transfer id, unlike accepting, which gets the whole request
            // message.
            rejectReceiveFile(context, request.rejectreceivefile().transferid());
            reply.mutable_rejectreceivefile();
            return;
        case FFIRequest::kCancelSendFile:
            // Sending and receiving share one cancel handler, told apart by Direction; pause,
            // resume and delete record follow the same pattern.
            cancelTransfer(context, Direction::Send, request.cancelsendfile().transferid());
            reply.mutable_cancelsendfile();
            return;
        case FFIRequest::kCancelReceiveFile:
            cancelTransfer(context, Direction::Receive, request.cancelreceivefile().transferid());
            reply.mutable_cancelreceivefile();
            return;
        case FFIRequest::kPauseSendFile:
            pauseTransfer(context, Direction::Send, request.pausesendfile().transferid());
            reply.mutable_pausesendfile();
            return;
        case FFIRequest::kPauseReceiveFile:
            pauseTransfer(context, Direction::Receive, request.pausereceivefile().transferid());
            reply.mutable_pausereceivefile();
            return;
        case FFIRequest::kResumeSendFile:
            resumeTransfer(context, Direction::Send, request.resumesendfile().transferid());
            reply.mutable_resumesendfile();
            return;
        case FFIRequest::kResumeReceiveFile:
            resumeTransfer(context, Direction::Receive, request.resumereceivefile().transferid());
            reply.mutable_resumereceivefile();
            return;
        case FFIRequest::kDeleteSendRecord:
            deleteRecord(context, Direction::Send, request.deletesendrecord().transferid());
            reply.mutable_deletesendrecord();
            return;
        case FFIRequest::kDeleteReceiveRecord:
            deleteRecord(context, Direction::Receive, request.deletereceiverecord().transferid());
            reply.mutable_deletereceiverecord();
            return;
        // Cursor and page size are passed to the handler unchecked here.
        case FFIRequest::kPagePullReceiveRecords:
            *reply.mutable_pagepullreceiverecords() =
                pagePullReceiveRecords(context, request.pagepullreceiverecords().cursor(),
                                       request.pagepullreceiverecords().pagesize());
            return;
        case FFIRequest::kPagePullSentRecords:
            *reply.mutable_pagepullsentrecords() =
                pagePullSentRecords(context, request.pagepullsentrecords().cursor(),
                                    request.pagepullsentrecords().pagesize());
            return;
        case FFIRequest::kBatchGetReceiveRecords:
            *reply.mutable_batchgetreceiverecords() =
                batchGetReceiveRecords(context, request.batchgetreceiverecords());
            return;
        case FFIRequest::kBatchGetSendRecords:
            *reply.mutable_batchgetsendrecords() =
                batchGetSendRecords(context, request.batchgetsendrecords());
            return;
        case FFIRequest::kGetReceiveRecord:
            *reply.mutable_getreceiverecord() =
                getReceiveRecord(context, request.getreceiverecord().transferid());
            return;
        case FFIRequest::kGetSendRecord:
            *reply.mutable_getsendrecord() =
                getSendRecord(context, request.getsendrecord().transferid());
            return;
        case FFIRequest::kBindTransferPreview:
            bindTransferPreview(context, request.bindtransferpreview());
            reply.mutable_bindtransferpreview();
            return;
        case FFIRequest::kPageTransferItems:
            *reply.mutable_pagetransferitems() =
                pageTransferItems(context, request.pagetransferitems());
            return;
        case FFIRequest::kSendClipboardText:
            sendClipboardText(context, request.sendclipboardtext());
            reply.mutable_sendclipboardtext();
            return;
        // An envelope with no member set leaves the switch and falls through to paramError below.
        case FFIRequest::REQUEST_NOT_SET:
            break;
    }
    // Reached for REQUEST_NOT_SET and for any case value the switch does not list.
    paramError("the request carries no request member");
}

}  // namespace

// Carries only the request id and the error metadata, never a reply member.
FFIResponse errorReply(const std::string& requestId, core2app::FFIErrorCode code,
                       const std::string& info) {
    FFIResponse reply;
    reply.set_requestid(requestId);
    reply.mutable_metadata()->set_errcode(code);
    reply.mutable_metadata()->set_errinfo(info);
    return reply;
}

// The refusal is added only when there is one; its entry is written together with the reason,
// never on its own.
FFIResponse refusedReply(const std::string& requestId, core2app::FFIErrorCode code,
                         const std::string& info, net::Refusal refusal, const std::string& entry) {
    FFIResponse reply = errorReply(requestId, code, info);
    if (refusal != net::Refusal::None) {
        reply.mutable_metadata()->mutable_refusal()->set_reason(refusalReason(refusal));
        reply.mutable_metadata()->mutable_refusal()->set_entry(entry);
    }
    return reply;
}

// The OK code is set before run, so a handler that returns normally leaves it in place.
FFIResponse dispatch(runtime::CoreContext& context, const FFIRequest& request) {
    FFIResponse reply;
    reply.set_requestid(request.requestid());
    reply.mutable_metadata()->set_errcode(core2app::OK);
    // Only run is inside the try; building the reply id and metadata above happens before it.
    try {
        run(context, request, reply);
    } catch (const RequestError& error) {
        // The first matching catch wins, so RequestError and StoreError must come before
        // std::exception, which would otherwise take them if they derive from it.
        return refusedReply(request.requestid(), error.code(), error.what(), error.refusal(),
                            error.entry());
    } catch (const store::StoreError& error) {
        // The prefix tells database failures apart from other system errors in the error text.
        return errorReply(request.requestid(), core2app::SYSTEM_ERROR,
                          std::string("database error: ") + error.what());
    } catch (const std::exception& error) {
        return errorReply(request.requestid(), core2app::SYSTEM_ERROR, error.what());
    }
    // The reply as run filled it, with the OK code set above.
    return reply;
}

// The names match the request members; REQUEST_NOT_SET and any value not listed give "Unknown".
const char* requestName(FFIRequest::RequestCase requestCase) {
    switch (requestCase) {
        case FFIRequest::kGetLocalDeviceInfo:
            return "GetLocalDeviceInfo";
        case FFIRequest::kGetLocalAppSetting:
            return "GetLocalAppSetting";
        case FFIRequest::kGetAppSetting:
            return "GetAppSetting";
        case FFIRequest::kUpdateDeviceInfo:
            return "UpdateDeviceInfo";
        case FFIRequest::kUpdateAppSetting:
            return "UpdateAppSetting";
        case FFIRequest::kGetLocalPeerInfo:
            return "GetLocalPeerInfo";
        case FFIRequest::kGetAllDeviceInfos:
            return "GetAllDeviceInfos";
        case FFIRequest::kConnectPeerByLan:
            return "ConnectPeerByLan";
        case FFIRequest::kDeleteDevice:
            return "DeleteDevice";
        case FFIRequest::kSendFile:
            return "SendFile";
        case FFIRequest::kAcceptReceiveFile:
            return "AcceptReceiveFile";
        case FFIRequest::kRejectReceiveFile:
            return "RejectReceiveFile";
        case FFIRequest::kCancelSendFile:
            return "CancelSendFile";
        case FFIRequest::kCancelReceiveFile:
            return "CancelReceiveFile";
        case FFIRequest::kPauseSendFile:
            return "PauseSendFile";
        case FFIRequest::kPauseReceiveFile:
            return "PauseReceiveFile";
        case FFIRequest::kResumeSendFile:
            return "ResumeSendFile";
        case FFIRequest::kResumeReceiveFile:
            return "ResumeReceiveFile";
        case FFIRequest::kDeleteSendRecord:
            return "DeleteSendRecord";
        case FFIRequest::kDeleteReceiveRecord:
            return "DeleteReceiveRecord";
        case FFIRequest::kPagePullReceiveRecords:
            return "PagePullReceiveRecords";
        case FFIRequest::kPagePullSentRecords:
            return "PagePullSentRecords";
        case FFIRequest::kBatchGetReceiveRecords:
            return "BatchGetReceiveRecords";
        case FFIRequest::kBatchGetSendRecords:
            return "BatchGetSendRecords";
        case FFIRequest::kGetReceiveRecord:
            return "GetReceiveRecord";
        case FFIRequest::kGetSendRecord:
            return "GetSendRecord";
        case FFIRequest::kBindTransferPreview:
            return "BindTransferPreview";
        case FFIRequest::kPageTransferItems:
            return "PageTransferItems";
        case FFIRequest::kSendClipboardText:
            return "SendClipboardText";
        case FFIRequest::REQUEST_NOT_SET:
            break;
    }
    return "Unknown";
}

}  // namespace plimo::dispatch
