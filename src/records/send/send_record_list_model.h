#pragma once

#include <QCoro/QCoroTask>

#include "core2app/ffi.pb.h"
#include "records/model/record_list_core.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/transfer_record_list_model.h"

class PreviewFacade;

// How the shared list logic reads sent records.
struct SendRecordSide {
    using Record = core2app_entity::SendRecord;
    using PageRequest = core2app::Request_PagePullSentRecords;
    using PageReply = core2app::Response_PagePullSentRecords;
    using RecordReply = core2app::Response_GetSendRecord;
    static constexpr char16_t kPageTimeoutKey[] = u"errors.fetchSendRecordsTimeout";
    static constexpr char kPageFailedLog[] = "加载发送记录失败: ";
    static constexpr char kFirstPageExceptionLog[] = "发送记录加载异常";
    static constexpr char kNextPageExceptionLog[] = "发送记录加载更多异常";
    // How the core names a pause by this side and by its peer.
    static constexpr char kLocalPausedBy[] = "TRANSFER_PAUSED_BY_SENDER";
    static constexpr char kPeerPausedBy[] = "TRANSFER_PAUSED_BY_RECEIVER";

    static CoreTask<PageReply> pullPage(CoreRequests& caller, PageRequest request);
    static CoreTask<RecordReply> getRecord(CoreRequests& caller, quint64 transferId);
    static const Record& record(const RecordReply& reply) { return reply.sendrecord(); }
    static const auto& records(const PageReply& reply) { return reply.sendrecords(); }
    static const std::string& peerId(const Record& record) { return record.receiverdeviceid(); }
    static SendRecordState buildEntry(const Record& record,
                                      const core2app_entity::DeviceInfo& device);
};

// The sent transfers, paged 20 at a time by cursor; a sent-record-changed event of the core
// re-reads that record (a burst of events of one transfer costs one extra read), unless it
// carries the live progress of a listed one. QML as ReceiveRecordListModel.
class SendRecordListModel : public TransferRecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordPageContext")

public:
    explicit SendRecordListModel(RecordListDependencies dependencies, QObject* parent = nullptr);

    const SendRecordListState& state() const { return core_.state(); }

    void warmupPreviewForIds(const QList<qint64>& ids) { core_.warmup(ids); }

signals:
    void stateChanged();

protected:
    QVariant entryData(qint64 transferId, int role) const override;
    QList<QMetaObject::Connection> follow(CoreEvents& events) override;
    QCoro::Task<std::optional<CoreError>> readRecord(qint64 transferId) override;

private:
    // The first read that finds the transfer completed.
    void onCompleted();
    void onPublished(const SendRecordListState& previous, const QSet<qint64>& changedIds);

    TransferRecordSyncSupport sync_;
    PreviewFacade* previews_;
    RecordListCore<SendRecordSide> core_;
};
