#pragma once

#include <QCoro/QCoroTask>

#include <memory>

#include "core2app/ffi.pb.h"
#include "presentation/common/records/model/record_list_core.h"
#include "presentation/common/records/model/record_list_dependencies.h"
#include "presentation/common/records/model/transfer_record_list_model.h"
#include "presentation/common/records/receive/receive_record_state.h"

class PreviewFacade;

// How the shared list logic reads received records.
struct ReceiveRecordSide {
    using Record = core2app_entity::ReceiveRecord;
    using Entry = ReceiveRecordState;
    using PageRequest = core2app::Request_PagePullReceiveRecords;
    using PageReply = core2app::Response_PagePullReceiveRecords;
    static constexpr char16_t kPageTimeoutKey[] = u"errors.fetchReceiveRecordsTimeout";
    static constexpr char kPageFailedLog[] = "加载接收记录失败: ";
    static constexpr char kFirstPageExceptionLog[] = "接收记录加载异常";
    static constexpr char kNextPageExceptionLog[] = "接收记录加载更多异常";

    static FFITask<PageReply> pullPage(IFFICaller& caller, PageRequest request);
    static const auto& records(const PageReply& reply) { return reply.receiverecords(); }
    static const std::string& peerId(const Record& record) { return record.senderdeviceid(); }
    static Entry buildEntry(const Record& record, const core2app_entity::DeviceInfo& device);
};

// The received transfers, paged 20 at a time by cursor, following the core's record events
// while open: a new or changed record is re-read (a burst of events of one transfer costs one
// extra read), live progress patches its row without a core call.
//
// QML: made by RecordListServices for the page, then init() once and close() when the page goes.
class ReceiveRecordListModel : public TransferRecordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordListServices")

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
    QList<QMetaObject::Connection> follow(FFIEventStream& events) override;
    QCoro::Task<std::optional<AppError>> readRecord(qint64 transferId) override;

private:
    void applyRuntimeProgress(qint64 transferId,
                              const core2app_entity::TransferringContext& progress);
    void onPublished(const ReceiveRecordListState& previous, const QSet<qint64>& changedIds);
    // One role of an entry, as the rows show it.
    static QVariant valueOf(const ReceiveRecordState& entry, int role);

    TransferRecordSyncSupport sync_;
    PreviewFacade* previews_;
    RecordListCore<ReceiveRecordSide> core_;
};
