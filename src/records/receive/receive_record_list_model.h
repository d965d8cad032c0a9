#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "core2app/ffi.pb.h"
#include "records/model/record_list_core.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/transfer_record_list_model.h"

class PreviewFacade;

// How the shared list logic reads received records.
struct ReceiveRecordSide {
    using Record = core2app_entity::ReceiveRecord;
    using PageRequest = core2app::Request_PagePullReceiveRecords;
    using PageReply = core2app::Response_PagePullReceiveRecords;
    using RecordReply = core2app::Response_GetReceiveRecord;
    static constexpr char16_t kPageTimeoutKey[] = u"errors.fetchReceiveRecordsTimeout";
    static constexpr char kPageFailedLog[] = "加载接收记录失败: ";
    static constexpr char kFirstPageExceptionLog[] = "接收记录加载异常";
    static constexpr char kNextPageExceptionLog[] = "接收记录加载更多异常";
    // How the core names a pause by this side and by its peer.
    static constexpr char kLocalPausedBy[] = "TRANSFER_PAUSED_BY_RECEIVER";
    static constexpr char kPeerPausedBy[] = "TRANSFER_PAUSED_BY_SENDER";

    static CoreTask<PageReply> pullPage(CoreRequests& caller, PageRequest request);
    static CoreTask<RecordReply> getRecord(CoreRequests& caller, quint64 transferId);
    static const Record& record(const RecordReply& reply) { return reply.receiverecord(); }
    static const auto& records(const PageReply& reply) { return reply.receiverecords(); }
    static const std::string& peerId(const Record& record) { return record.senderdeviceid(); }
    static ReceiveRecordState buildEntry(const Record& record,
                                         const core2app_entity::DeviceInfo& device);
};

// The received transfers, paged 20 at a time by cursor, following the core's record events
// while open: a new or changed record is re-read (a burst of events of one transfer costs one
// extra read), live progress patches its row without a core call.
//
// QML: made by RecordPageContext for the page, then init() once and close() when the page goes.
class ReceiveRecordListModel : public TransferRecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordPageContext")

public:
    explicit ReceiveRecordListModel(RecordListDependencies dependencies, QObject* parent = nullptr);

    const ReceiveRecordListState& state() const { return core_.state(); }

    // Queues preview re-checks of `ids` against the disk.
    void warmupPreviewForIds(const QList<qint64>& ids) { core_.warmup(ids); }

signals:
    // Every announced state (also the first); an equal state is not announced again.
    void stateChanged();

protected:
    QVariant entryData(qint64 transferId, int role) const override;
    QList<QMetaObject::Connection> follow(CoreEvents& events) override;
    QCoro::Task<std::optional<CoreError>> readRecord(qint64 transferId) override;

private:
    // The first read that finds the transfer completed.
    void onCompleted(qint64 transferId);
    void onPublished(const ReceiveRecordListState& previous, const QSet<qint64>& changedIds);

    TransferRecordSyncSupport sync_;
    PreviewFacade* previews_;
    RecordListCore<ReceiveRecordSide> core_;
};
