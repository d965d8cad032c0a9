/*
 * Feeds the sent-transfer list. The shared RecordListCore pages sent records through
 * SendRecordSide, and each state the core publishes becomes row updates plus a stateChanged
 * signal. A sent-record-changed event patches live progress into a listed row. Otherwise it
 * re-reads the record and its receiver under the sync support's timeout. A re-read that sees a
 * transfer newly reach COMPLETED tells the ad controller, when there is one.
 */
#include "presentation/common/records/send/send_record_list_model.h"

#include <QElapsedTimer>
#include <QPointer>

#include "core_ffi/proto_enum.h"
#include "domain/ads/ad_controller.h"
#include "media/preview/preview_facade.h"
#include "native/eventer/ffi_event_stream.h"
#include "presentation/common/records/model/record_progress.h"
#include "presentation/common/records/model/record_role_data.h"

// Page requests go straight to the gateway's paged pull of sent records.
FFITask<SendRecordSide::PageReply> SendRecordSide::pullPage(IFFICaller& caller,
                                                            PageRequest request) {
    return caller.pagePullSentRecords(std::move(request));
}

SendRecordState SendRecordSide::buildEntry(const Record& record,
                                           const core2app_entity::DeviceInfo& device) {
    // Pairs a record with its receiver and a preview built from the record; the entry starts with
    // no live progress.
    return SendRecordState(record, device,
                           std::make_shared<PreviewData>(PreviewFacade::buildForSend(record)));
}

SendRecordListModel::SendRecordListModel(RecordListDependencies dependencies, QObject* parent)
    : TransferRecordListModel(QStringLiteral("send"), std::move(dependencies), parent),
      sync_(*deps().caller, *deps().clock),
      previews_(new PreviewFacade(this)),
      core_(this, sync_, *previews_,
            [this](const SendRecordListState& previous, const QSet<qint64>& changed) {
                // The core calls this with the state before its publish and the ids that publish
                // touched.
                onPublished(previous, changed);
            }) {
    // Hands the core to the base class, which pages through it from here on.
    usePages(core_);
}

void SendRecordListModel::onPublished(const SendRecordListState& previous,
                                      const QSet<qint64>& changedIds) {
    // Passes both states, the changed ids and the core's last error to the base class, with
    // valueOf as the way to read one role.
    showState(previous, core_.state(), changedIds, core_.lastError(),
              &SendRecordListModel::valueOf);
    emit stateChanged();
}

QList<QMetaObject::Connection> SendRecordListModel::follow(FFIEventStream& events) {
    return {events.onSentRecordChanged(this, [this](const core2app::Event& event) {
        const auto& changed = event.sentrecordchanged();
        const auto id = static_cast<qint64>(changed.transferid());
        // Live progress of a listed transfer needs no read: the event carries it.
        if (changed.has_runtimeprogress() && core_.state().entry(id) != nullptr) {
            applyRuntimeProgress(id, changed.runtimeprogress());
            return;
        }
        // Everything else is re-read in full: a change without progress, or progress for a
        // transfer not listed yet.
        logger().debug(u"发送记录变更事件, transferId: " + QString::number(id));
        refreshRecord(id);
    })};
}

QCoro::Task<std::optional<AppError>> SendRecordListModel::readRecord(qint64 transferId) {
    // Detects destruction while the coroutine is suspended. Each resume checks this guard and the
    // core's closed flag, and gives up with no error.
    QPointer<SendRecordListModel> self(this);
    QElapsedTimer stopwatch;
    stopwatch.start();
    core2app::Request_GetSendRecord request;
    request.set_transferid(static_cast<quint64>(transferId));
    IFFICaller& caller = *deps().caller;
    // withTimeout runs the call once and turns a missing reply into a timeout error carrying this
    // text.
    auto reply = co_await sync_.withTimeout<core2app::Response_GetSendRecord>(
        [&caller, request] { return caller.getSendRecord(request); },
        lookupText(u"errors.fetchRecordDetailTimeout"));
    if (!self || core_.closed()) {
        co_return std::nullopt;
    }
    // A failed or timed-out read is returned as the error, and the list stays as it was.
    if (!reply) {
        co_return reply.error();
    }
    // The device list is fetched on every read; if it fails, the receiver stays an empty
    // DeviceInfo.
    auto devices = co_await sync_.fetchDeviceInfos();
    if (!self || core_.closed()) {
        co_return std::nullopt;
    }
    const core2app_entity::SendRecord& record = reply->sendrecord();
    core2app_entity::DeviceInfo receiver;
    if (devices) {
        for (const auto& device : devices->deviceinfos()) {
            if (device.deviceid() == record.receiverdeviceid()) {
                receiver = device;
                break;
            }
        }
    }
    // The previous status is read before the entry is replaced. An unlisted transfer counts as
    // UNKNOWN, so a first read of a completed record counts as a completion.
    const SendRecordState* current = core_.state().entry(transferId);
    const auto previousStatus = current != nullptr ? readEnum(current->sendRecord().status())
                                                   : core2app_entity::TRANSFER_STATUS_UNKNOWN;
    const auto status = readEnum(record.status());
    // Only an already listed entry keeps live progress, per liveProgressAfterRead; a newly added
    // entry starts with none.
    const auto live = current != nullptr ? liveProgressAfterRead(current->runtimeProgress(), record)
                                         : std::nullopt;
    core_.putEntry(transferId,
                   SendRecordSide::buildEntry(record, receiver).withRuntimeProgress(live));
    // Queues a preview re-check for just this transfer.
    core_.warmup({transferId});
    // Unlike the receive list, no completion handler runs here; only the ad controller hears of a
    // transition into COMPLETED, and only once per transition.
    if (status == core2app_entity::TRANSFER_STATUS_COMPLETED &&
        previousStatus != core2app_entity::TRANSFER_STATUS_COMPLETED && deps().ads != nullptr) {
        deps().ads->onTransferCompleted();
    }
    // Records the read's duration in microseconds; for example, 2500000 ns becomes 2500 µs.
    RecordListPerfMetrics::markRecordUpdate(
        std::chrono::microseconds(stopwatch.nsecsElapsed() / 1000));
    co_return std::nullopt;
}

void SendRecordListModel::applyRuntimeProgress(
    qint64 transferId, const core2app_entity::TransferringContext& progress) {
    const SendRecordState* entry = core_.state().entry(transferId);
    // Progress for an unlisted transfer, or progress arriving after close, is ignored.
    if (entry == nullptr || core_.closed()) {
        return;
    }
    SendRecordListState next = core_.state();
    // The copy keeps the record, receiver and preview pointers and replaces only the progress; it
    // is then published with just this id marked as changed.
    next.byId.insert(transferId, entry->withRuntimeProgress(progress));
    core_.publish(std::move(next), {transferId});
}

QVariant SendRecordListModel::entryData(qint64 transferId, int role) const {
    const SendRecordState* entry = core_.state().entry(transferId);
    if (entry == nullptr) {
        return {};
    }
    // An unknown id yields an empty QVariant. StateTextRole gives the debug text, and every other
    // role goes through valueOf.
    return role == StateTextRole ? QVariant(entry->toString()) : valueOf(*entry, role);
}

QVariant SendRecordListModel::valueOf(const SendRecordState& entry, int role) {
    // The pause-reason names are passed sender first, receiver second, the reverse of the receive
    // list.
    return record_roles::entryData(entry.sendRecord(), entry.remoteDeviceInfo(),
                                   entry.effectiveProgress(), *entry.previewData(), role,
                                   "TRANSFER_PAUSED_BY_SENDER", "TRANSFER_PAUSED_BY_RECEIVER");
}
