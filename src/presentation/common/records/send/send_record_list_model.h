/*
 * Declares the sent-transfer list model QML pages through. It has init, load, load-more and close
 * entry points, coroutine forms of the loads, and preview warm-up by transfer id.
 */
#pragma once

#include <QList>
#include <QMetaObject>
#include <QSet>

#include <QCoro/QCoroTask>

#include "presentation/common/records/model/record_list_dependencies.h"
#include "presentation/common/records/model/transfer_record_list_model.h"
#include "presentation/common/records/send/send_record_state.h"
#include "presentation/common/records/support/transfer_record_sync_support.h"

// Held only by pointer, so a forward declaration suffices here.
class PreviewFacade;

// The sent transfers, paged 20 at a time by cursor; every sent-record-changed event of the
// core re-reads that record. QML as ReceiveRecordListModel.
class SendRecordListModel : public TransferRecordListModel {
    Q_OBJECT
    QML_ELEMENT

public:
    // The type is a QML_ELEMENT without QML_UNCREATABLE, so QML can construct it through this
    // parameterless constructor.
    explicit SendRecordListModel(QObject* parent = nullptr);
    explicit SendRecordListModel(RecordListDependencies dependencies, QObject* parent = nullptr);
    ~SendRecordListModel() override;

    // A read-only view of state_, the list as last set.
    const SendRecordListState& state() const { return state_; }
    // Whether another page exists is answered entirely by the paging controller.
    bool hasMore() const override { return paging_.hasMore(); }

    void init() override;
    void loadRecords() override;
    void loadMore() override;
    void close() override;
    bool isClosed() const { return closed_; }

    QCoro::Task<void> initAsync();
    QCoro::Task<void> loadRecordsAsync();
    QCoro::Task<void> loadMoreAsync();

    void warmupPreviewForIds(const QList<qint64>& ids);

signals:
    void stateChanged();

protected:
    QVariant entryData(qint64 transferId, int role) const override;

private:
    QCoro::Task<void> fetchAndUpdateRecords(std::optional<quint64> cursor);
    QCoro::Task<void> updateRecordByTransferId(qint64 transferId);
    QCoro::Task<void> drainWarmup();
    void publish(SendRecordListState next, const QSet<qint64>& changedIds);
    void fail(const QString& message);

    RecordListDependencies deps_;
    TransferRecordSyncSupport sync_;
    TransferRecordPagingController paging_;
    PreviewFacade* previews_;
    SendRecordListState state_;
    bool published_ = false;
    bool closed_ = false;
    bool initStarted_ = false;
    QList<qint64> warmupQueue_;
    QSet<qint64> warmupQueued_;
    bool warmupRunning_ = false;
    QMetaObject::Connection changedSubscription_;
};
