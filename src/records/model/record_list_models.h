#pragma once

#include <QCoro/QCoroTask>

#include "bridge/core_events.h"
#include "common/logger/app_logger.h"
#include "records/model/record_list_core.h"
#include "records/model/record_list_dependencies.h"
#include "records/model/record_side.h"
#include "records/model/transfer_record_list_model.h"

// One side's record list: the shared rows and reads of TransferRecordListModel over the list
// core of `Side` (a RecordSide), following that side's record events while open. A new or
// changed record is re-read (a burst of events of one transfer costs one extra read); live
// progress of a listed transfer patches its row without a core call.
//
// QML sees it as a TransferRecordListModel: RecordPageContext makes one for the page, which
// calls init() once and close() when it goes.
template <class Side>
class RecordListModelOf : public TransferRecordListModel {
public:
    using Core = RecordListCore<Side>;
    using State = typename Core::State;

    explicit RecordListModelOf(RecordListDependencies dependencies, QObject* parent = nullptr)
        : TransferRecordListModel(QString::fromLatin1(Side::kName), std::move(dependencies),
                                  parent),
          core_(this, deps(), [this](const State& previous, const QSet<qint64>& changedIds) {
              showState(previous, core_.state(), changedIds, core_.lastError(), &Core::valueOf);
              emit stateChanged();
          }) {
        usePages(core_);
    }

    const State& state() const { return core_.state(); }

    // Queues preview re-checks of `ids` against the disk.
    void warmupPreviewForIds(const QList<qint64>& ids) { core_.warmup(ids); }

protected:
    QVariant entryData(qint64 transferId, int role) const override {
        return core_.entryData(transferId, role);
    }
    QCoro::Task<std::optional<CoreError>> readRecord(qint64 transferId) override {
        return core_.readRecord(transferId);
    }
    QList<QMetaObject::Connection> follow(CoreEvents& events) override {
        QList<QMetaObject::Connection> connections{
            connect(&events, Side::changedSignal(), this,
                    [this](const typename Side::ChangedEvent& change) { onChanged(change); })};
        if constexpr (Side::kReceived) {
            connections.push_back(
                connect(&events, &CoreEvents::newReceivedRecord, this,
                        [this](const core2app::Event_FAF_NewReceivedRecord& record) {
                            const auto id = static_cast<qint64>(record.transferid());
                            logger().debug(u"新接收记录事件, transferId: " + QString::number(id));
                            refreshRecord(id);
                        }));
        }
        return connections;
    }

private:
    void onChanged(const typename Side::ChangedEvent& change) {
        const auto id = static_cast<qint64>(change.transferid());
        if (change.has_runtimeprogress() &&
            (!Side::kListsOnProgress || core_.state().entry(id) != nullptr)) {
            core_.applyLiveProgress(id, change.runtimeprogress());
            return;
        }
        if (Side::kChangedLog != nullptr) {
            logger().debug(Side::kChangedLog + QString::number(id));
        }
        refreshRecord(id);
    }

    Core core_;
};

extern template class RecordListModelOf<ReceivedRecords>;
extern template class RecordListModelOf<SentRecords>;

// The received transfers, paged 20 at a time by cursor; a new-record event lists its transfer,
// and the first read that finds a transfer completed also tells the receive completion hook.
using ReceiveRecordListModel = RecordListModelOf<ReceivedRecords>;
// The sent transfers, paged 20 at a time by cursor; a changed-record event of a transfer not
// listed reads it and lists it first.
using SendRecordListModel = RecordListModelOf<SentRecords>;
