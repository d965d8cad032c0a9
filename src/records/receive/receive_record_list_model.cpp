/*
 * Binds the receive side to the shared list model. ReceiveRecordSide supplies the page and
 * single-record core requests and builds each entry with its preview, and ReceiveRecordListModel
 * hands core_ to usePages as its paging. When core_ publishes, onPublished passes the previous
 * state and core_'s current one to showState, then emits stateChanged. Record events either apply
 * live progress in place or ask for a fresh read through refreshRecord. readRecord gives core_ a
 * callback that runs the completion hooks.
 */
#include "records/receive/receive_record_list_model.h"

#include "bridge/core_events.h"
#include "domain/ads/ad_controller.h"
#include "media/preview/preview_facade.h"
#include "records/hooks/receive_completed_handler.h"

CoreTask<ReceiveRecordSide::PageReply> ReceiveRecordSide::pullPage(CoreRequests& caller,
                                                                   PageRequest request) {
    return caller.pagePullReceiveRecords(std::move(request));
}

CoreTask<ReceiveRecordSide::RecordReply> ReceiveRecordSide::getRecord(CoreRequests& caller,
                                                                      quint64 transferId) {
    core2app::Request_GetReceiveRecord request;
    request.set_transferid(transferId);
    return caller.getReceiveRecord(std::move(request));
}

ReceiveRecordState ReceiveRecordSide::buildEntry(const Record& record,
                                                 const core2app_entity::DeviceInfo& device) {
    // The preview data is built once per entry here and shared through the pointer.
    return ReceiveRecordState(
        record, device, std::make_shared<PreviewData>(PreviewFacade::buildForReceive(record)));
}

ReceiveRecordListModel::ReceiveRecordListModel(RecordListDependencies dependencies, QObject* parent)
    : TransferRecordListModel(QStringLiteral("receive"), std::move(dependencies), parent),
      sync_(deps().caller, deps().clock),
      previews_(new PreviewFacade(this)),
      core_(this, sync_, *previews_,
            [this](const ReceiveRecordListState& previous, const QSet<qint64>& changed) {
                onPublished(previous, changed);
            }) {
    // Set in the constructor, so hasMore and isClosed never meet a null pages_.
    usePages(core_);
}

void ReceiveRecordListModel::onPublished(const ReceiveRecordListState& previous,
                                         const QSet<qint64>& changedIds) {
    showState(previous, core_.state(), changedIds, core_.lastError(),
              &RecordListCore<ReceiveRecordSide>::valueOf);
    emit stateChanged();
}

QList<QMetaObject::Connection> ReceiveRecordListModel::follow(CoreEvents& events) {
    const auto added = [this](const core2app::Event_FAF_NewReceivedRecord& record) {
        const auto id = static_cast<qint64>(record.transferid());
        logger().debug(u"新接收记录事件, transferId: " + QString::number(id));
        refreshRecord(id);
    };
    const auto changed = [this](const core2app::Event_FAF_ReceivedRecordChanged& record) {
        const auto id = static_cast<qint64>(record.transferid());
        // A change that carries runtime progress updates the entry in place without a read; any
        // other change reads the record again.
        if (record.has_runtimeprogress()) {
            core_.applyLiveProgress(id, record.runtimeprogress());
        } else {
            refreshRecord(id);
        }
    };
    return {connect(&events, &CoreEvents::newReceivedRecord, this, added),
            connect(&events, &CoreEvents::receivedRecordChanged, this, changed)};
}

QCoro::Task<std::optional<CoreError>> ReceiveRecordListModel::readRecord(qint64 transferId) {
    // core_ decides when to call the callback, which runs onCompleted for this id.
    return core_.readRecord(transferId, [this, transferId] { onCompleted(transferId); });
}

void ReceiveRecordListModel::onCompleted(qint64 transferId) {
    ReceiveCompletedHandler::instance().onReceiveCompleted(transferId);
    // The ads controller may be absent from the dependencies; the completion handler runs either
    // way.
    if (deps().ads != nullptr) {
        deps().ads->onTransferCompleted();
    }
}

QVariant ReceiveRecordListModel::entryData(qint64 transferId, int role) const {
    return core_.entryData(transferId, role);
}
