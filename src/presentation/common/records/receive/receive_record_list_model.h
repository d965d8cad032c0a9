#pragma once

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <QCoro/QCoroTask>

#include <memory>

#include "presentation/common/records/model/record_list_dependencies.h"
#include "presentation/common/records/model/transfer_record_list_model.h"
#include "presentation/common/records/receive/receive_record_state.h"
#include "presentation/common/records/support/transfer_record_sync_support.h"

class PreviewFacade;

// The received transfers, paged 20 at a time by cursor, following the core's record events
// while open: a new or changed record is re-read (bursts of one transfer cost one extra read),
// live progress patches its row without a core call.
//
// QML: `ReceiveRecordListModel { id: model }`, then model.init() once and model.close() when
// the page goes.
class ReceiveRecordListModel : public TransferRecordListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ReceiveRecordListModel(QObject* parent = nullptr);
    explicit ReceiveRecordListModel(RecordListDependencies dependencies, QObject* parent = nullptr);
    ~ReceiveRecordListModel() override;

    const ReceiveRecordListState& state() const { return state_; }
    bool hasMore() const override { return paging_.hasMore(); }

    void init() override;
    void loadRecords() override;
    void loadMore() override;
    void close() override;
    bool isClosed() const { return closed_; }

    // The same steps as coroutines, for callers that wait.
    QCoro::Task<void> initAsync();
    QCoro::Task<void> loadRecordsAsync();
    QCoro::Task<void> loadMoreAsync();

    // Queues preview re-checks of `ids` against the disk.
    void warmupPreviewForIds(const QList<qint64>& ids);

signals:
    // Every published state (also the first); equal states are not announced again.
    void stateChanged();

protected:
    QVariant entryData(qint64 transferId, int role) const override;

private:
    QCoro::Task<void> fetchAndUpdateRecords(std::optional<quint64> cursor);
    QCoro::Task<void> updateRecordByTransferId(qint64 transferId);
    QCoro::Task<void> drainRecordUpdate(qint64 transferId);
    QCoro::Task<void> performRecordUpdate(qint64 transferId);
    void applyRuntimeProgress(qint64 transferId,
                              const core2app_entity::TransferringContext& progress);
    QCoro::Task<void> drainWarmup();
    void publish(ReceiveRecordListState next, const QSet<qint64>& changedIds);
    void fail(const QString& message);

    RecordListDependencies deps_;
    TransferRecordSyncSupport sync_;
    TransferRecordPagingController paging_;
    PreviewFacade* previews_;
    ReceiveRecordListState state_;
    bool published_ = false;
    bool closed_ = false;
    bool initStarted_ = false;
    QList<qint64> warmupQueue_;
    QSet<qint64> warmupQueued_;
    bool warmupRunning_ = false;
    QSet<qint64> inFlight_;
    QSet<qint64> dirty_;
    QMetaObject::Connection newRecordSubscription_;
    QMetaObject::Connection changedSubscription_;
};
