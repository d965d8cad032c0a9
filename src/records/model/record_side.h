#pragma once

#include <QtGlobal>

#include <type_traits>
#include <utility>

#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "core2app/ffi.pb.h"
#include "media/preview/preview_facade.h"
#include "records/hooks/receive_completed_handler.h"

// Which transfers a record list shows: those this device received or those it sent.
enum class RecordDirection { received, sent };

// What differs between the two record lists, in one place: each line gives the received list's
// choice first and the sent list's second. Besides, only the received list follows the core's
// new-record events (RecordListModelOf::follow).
template <RecordDirection Direction>
struct RecordSide {
    static constexpr bool kReceived = Direction == RecordDirection::received;
    template <class Received, class Sent>
    using Pick = std::conditional_t<kReceived, Received, Sent>;

    using Record = Pick<core2app_entity::ReceiveRecord, core2app_entity::SendRecord>;
    using PageRequest =
        Pick<core2app::Request_PagePullReceiveRecords, core2app::Request_PagePullSentRecords>;
    using PageReply =
        Pick<core2app::Response_PagePullReceiveRecords, core2app::Response_PagePullSentRecords>;
    using RecordRequest = Pick<core2app::Request_GetReceiveRecord, core2app::Request_GetSendRecord>;
    using RecordReply = Pick<core2app::Response_GetReceiveRecord, core2app::Response_GetSendRecord>;
    using ChangedEvent =
        Pick<core2app::Event_FAF_ReceivedRecordChanged, core2app::Event_FAF_SentRecordChanged>;

    // The list's `side` property.
    static constexpr const char* kName = kReceived ? "receive" : "send";
    static constexpr const char16_t* kPageTimeoutKey =
        kReceived ? u"errors.fetchReceiveRecordsTimeout" : u"errors.fetchSendRecordsTimeout";
    static constexpr const char* kPageFailedLog =
        kReceived ? "加载接收记录失败: " : "加载发送记录失败: ";
    static constexpr const char* kFirstPageExceptionLog =
        kReceived ? "接收记录加载异常" : "发送记录加载异常";
    static constexpr const char* kNextPageExceptionLog =
        kReceived ? "接收记录加载更多异常" : "发送记录加载更多异常";
    // How the core names a pause by this side and by its peer.
    static constexpr const char* kLocalPausedBy =
        kReceived ? "TRANSFER_PAUSED_BY_RECEIVER" : "TRANSFER_PAUSED_BY_SENDER";
    static constexpr const char* kPeerPausedBy =
        kReceived ? "TRANSFER_PAUSED_BY_SENDER" : "TRANSFER_PAUSED_BY_RECEIVER";
    // Live progress of a transfer the list does not show: the received list drops it (its
    // new-record event lists the transfer), the sent list reads the record and lists it.
    static constexpr bool kListsOnProgress = !kReceived;
    // The debug line of a changed-record event that reads the record; none on the received side.
    static constexpr const char16_t* kChangedLog =
        kReceived ? nullptr : u"发送记录变更事件, transferId: ";

    static CoreTask<PageReply> pullPage(CoreRequests& caller, PageRequest request) {
        if constexpr (kReceived) {
            return caller.pagePullReceiveRecords(std::move(request));
        } else {
            return caller.pagePullSentRecords(std::move(request));
        }
    }
    static CoreTask<RecordReply> getRecord(CoreRequests& caller, quint64 transferId) {
        RecordRequest request;
        request.set_transferid(transferId);
        if constexpr (kReceived) {
            return caller.getReceiveRecord(std::move(request));
        } else {
            return caller.getSendRecord(std::move(request));
        }
    }
    static const Record& record(const RecordReply& reply) {
        if constexpr (kReceived) {
            return reply.receiverecord();
        } else {
            return reply.sendrecord();
        }
    }
    static const auto& records(const PageReply& reply) {
        if constexpr (kReceived) {
            return reply.receiverecords();
        } else {
            return reply.sendrecords();
        }
    }
    // The peer: the sender of a received transfer, the receiver of a sent one.
    static const std::string& peerId(const Record& record) {
        if constexpr (kReceived) {
            return record.senderdeviceid();
        } else {
            return record.receiverdeviceid();
        }
    }
    static PreviewData preview(const Record& record) {
        if constexpr (kReceived) {
            return PreviewFacade::buildForReceive(record);
        } else {
            return PreviewFacade::buildForSend(record);
        }
    }
    // The core's signal that a record of this side changed.
    static auto changedSignal() {
        if constexpr (kReceived) {
            return &CoreEvents::receivedRecordChanged;
        } else {
            return &CoreEvents::sentRecordChanged;
        }
    }
    // This side's own step when a read first finds the transfer completed (the ad controller is
    // told on both sides after it).
    static void completed(qint64 transferId) {
        if constexpr (kReceived) {
            ReceiveCompletedHandler::instance().onReceiveCompleted(transferId);
        } else {
            Q_UNUSED(transferId);
        }
    }
};

using ReceivedRecords = RecordSide<RecordDirection::received>;
using SentRecords = RecordSide<RecordDirection::sent>;
