/*
 * Handles the sent-record side of the list: SendRecordSide adapts sent-record requests and entries
 * for RecordListCore, and SendRecordListModel wires that core to its sync support, its previews
 * and the base list model. Publications from the core go through onPublished to the base view and
 * the stateChanged signal. Core events either patch live progress in place or trigger a re-read
 * through refreshRecord, which ends in readRecord.
 */
#include "records/send/send_record_list_model.h"

#include "bridge/core_events.h"
#include "domain/ads/ad_controller.h"
#include "media/preview/preview_facade.h"

CoreTask<SendRecordSide::PageReply> SendRecordSide::pullPage(CoreRequests& caller,
                                                             PageRequest request) {
    return caller.pagePullSentRecords(std::move(request));
}

CoreTask<SendRecordSide::RecordReply> SendRecordSide::getRecord(CoreRequests& caller,
                                                                quint64 transferId) {
    core2app::Request_GetSendRecord request;
    request.set_transferid(transferId);
    return caller.getSendRecord(std::move(request));
}

SendRecordState SendRecordSide::buildEntry(const Record& record,
                                           const core2app_entity::DeviceInfo& device) {
    // Each entry gets its own preview data, built from the record alone.
    return SendRecordState(record, device,
                           std::make_shared<PreviewData>(PreviewFacade::buildForSend(record)));
}

// Members are initialised in declaration order: sync_ and previews_ come before core_, which takes
// references to both, so that order must be kept.
SendRecordListModel::SendRecordListModel(RecordListDependencies dependencies, QObject* parent)
    : TransferRecordListModel(QStringLiteral("send"), std::move(dependencies), parent),
      sync_(deps().caller, deps().clock),
      previews_(new PreviewFacade(this)),
      core_(this, sync_, *previews_,
            [this](const SendRecordListState& previous, const QSet<qint64>& changed) {
                onPublished(previous, changed);
            }) {
    usePages(core_);
}

void SendRecordListModel::onPublished(const SendRecordListState& previous,
                                      const QSet<qint64>& changedIds) {
    showState(previous, core_.state(), changedIds, core_.lastError(),
              &RecordListCore<SendRecordSide>::valueOf);
    emit stateChanged();
}

QList<QMetaObject::Connection> SendRecordListModel::follow(CoreEvents& events) {
    return {connect(&events, &CoreEvents::sentRecordChanged, this,
                    [this](const core2app::Event_FAF_SentRecordChanged& changed) {
                        const auto id = static_cast<qint64>(changed.transferid());
                        // Live progress of a listed transfer needs no read: the event carries it.
                        if (changed.has_runtimeprogress() && core_.state().entry(id) != nullptr) {
                            core_.applyLiveProgress(id, changed.runtimeprogress());
                            return;
                        }
                        logger().debug(u"发送记录变更事件, transferId: " + QString::number(id));
                        refreshRecord(id);
                    })};
}

QCoro::Task<std::optional<CoreError>> SendRecordListModel::readRecord(qint64 transferId) {
    // The completion callback is passed with each read, and the core decides when it fires.
    return core_.readRecord(transferId, [this] { onCompleted(); });
}

void SendRecordListModel::onCompleted() {
    // Ads are optional in the dependencies; without them, a completion has no further effect.
    if (deps().ads != nullptr) {
        deps().ads->onTransferCompleted();
    }
}

QVariant SendRecordListModel::entryData(qint64 transferId, int role) const {
    return core_.entryData(transferId, role);
}
