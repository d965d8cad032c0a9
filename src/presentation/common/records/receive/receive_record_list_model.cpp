/*
 * Feeds the received-transfer list. The shared RecordListCore pages received records through
 * ReceiveRecordSide, and this model turns each state the core publishes into row updates plus a
 * stateChanged signal. Core events either refresh one record or patch its live progress straight
 * into the current state. A refresh re-reads the record and its sender under the sync support's
 * timeout. A re-read that sees a transfer newly reach COMPLETED notifies the receive-completed
 * handler and, when there is one, the ad controller.
 */
#include "presentation/common/records/receive/receive_record_list_model.h"

#include <QElapsedTimer>
#include <QPointer>

#include "core_ffi/proto_enum.h"
#include "domain/ads/ad_controller.h"
#include "media/preview/preview_facade.h"
#include "native/eventer/ffi_event_stream.h"
#include "presentation/common/records/hooks/receive_completed_handler.h"
#include "presentation/common/records/model/record_progress.h"
#include "presentation/common/records/model/record_role_data.h"

// Each page request goes straight to the gateway's paged pull of received records.
FFITask<ReceiveRecordSide::PageReply> ReceiveRecordSide::pullPage(IFFICaller& caller,
                                                                  PageRequest request) {
    return caller.pagePullReceiveRecords(std::move(request));
}

// Pairs a record with its sender and a preview built from the record; the entry starts with no
// live progress.
ReceiveRecordState ReceiveRecordSide::buildEntry(const Record& record,
                                                 const core2app_entity::DeviceInfo& device) {
    return ReceiveRecordState(
        record, device, std::make_shared<PreviewData>(PreviewFacade::buildForReceive(record)));
}

ReceiveRecordListModel::ReceiveRecordListModel(RecordListDependencies dependencies, QObject* parent)
    : TransferRecordListModel(QStringLiteral("receive"), std::move(dependencies), parent),
      sync_(*deps().caller, *deps().clock),
      previews_(new PreviewFacade(this)),
      core_(this, sync_, *previews_,
            [this](const ReceiveRecordListState& previous, const QSet<qint64>& changed) {
                // The core calls this with the state before its publish and the ids that publish
                // touched.
                onPublished(previous, changed);
            }) {
    // Hands the core to the base class, which pages through it from here on.
    usePages(core_);
}

void ReceiveRecordListModel::onPublished(const ReceiveRecordListState& previous,
                                         const QSet<qint64>& changedIds) {
    // Passes both states, the changed ids and the core's last error to the base class, with
    // valueOf as the way to read one role of an entry.
    showState(previous, core_.state(), changedIds, core_.lastError(),
              &ReceiveRecordListModel::valueOf);
    emit stateChanged();
}

QList<QMetaObject::Connection> ReceiveRecordListModel::follow(FFIEventStream& events) {
    const auto added = [this](const core2app::Event& event) {
        const auto id = static_cast<qint64>(event.newreceivedrecord().transferid());
        logger().debug(u"新接收记录事件, transferId: " + QString::number(id));
        // A new record is not in the list yet, so it is always refreshed in full.
        refreshRecord(id);
    };
    const auto changed = [this](const core2app::Event& event) {
        const auto& record = event.receivedrecordchanged();
        const auto id = static_cast<qint64>(record.transferid());
        // A change carrying live progress only patches the row, with no core call. Progress for a
        // transfer that is not listed is dropped by applyRuntimeProgress rather than read.
        if (record.has_runtimeprogress()) {
            applyRuntimeProgress(id, record.runtimeprogress());
        } else {
            refreshRecord(id);
        }
    };
    return {events.onNewReceivedRecord(this, added), events.onReceivedRecordChanged(this, changed)};
}

QCoro::Task<std::optional<AppError>> ReceiveRecordListModel::readRecord(qint64 transferId) {
    // Detects the model being destroyed while the coroutine is suspended. Each resume checks this
    // guard and whether the core was closed, and gives up with no error.
    QPointer<ReceiveRecordListModel> self(this);
    QElapsedTimer stopwatch;
    stopwatch.start();
    core2app::Request_GetReceiveRecord request;
    request.set_transferid(static_cast<quint64>(transferId));
    IFFICaller& caller = *deps().caller;
    // The request is captured by value and the caller by reference. withTimeout runs the call once
    // and yields a timeout error carrying this text if no reply arrives in time.
    auto reply = co_await sync_.withTimeout<core2app::Response_GetReceiveRecord>(
        [&caller, request] { return caller.getReceiveRecord(request); },
        lookupText(u"errors.fetchRecordDetailTimeout"));
    if (!self || core_.closed()) {
        co_return std::nullopt;
    }
    // A failed or timed-out read is handed back as the error, and the list is left untouched.
    if (!reply) {
        co_return reply.error();
    }
    // The device list is fetched on every read; if it fails, the sender simply stays an empty
    // DeviceInfo.
    auto devices = co_await sync_.fetchDeviceInfos();
    if (!self || core_.closed()) {
        co_return std::nullopt;
    }
    const core2app_entity::ReceiveRecord& record = reply->receiverecord();
    core2app_entity::DeviceInfo sender;
    if (devices) {
        for (const auto& device : devices->deviceinfos()) {
            if (device.deviceid() == record.senderdeviceid()) {
                sender = device;
                break;
            }
        }
    }
    // The previous status is taken before the entry is replaced. A transfer not yet listed counts
    // as UNKNOWN, so a first read of an already completed record still counts as a completion.
    const ReceiveRecordState* current = core_.state().entry(transferId);
    const auto previousStatus = current != nullptr ? readEnum(current->receiveRecord().status())
                                                   : core2app_entity::TRANSFER_STATUS_UNKNOWN;
    const auto status = readEnum(record.status());
    // Only an already listed entry keeps live progress, as liveProgressAfterRead decides against
    // the fresh record; a newly added entry starts with none.
    const auto live = current != nullptr ? liveProgressAfterRead(current->runtimeProgress(), record)
                                         : std::nullopt;
    core_.putEntry(transferId,
                   ReceiveRecordSide::buildEntry(record, sender).withRuntimeProgress(live));
    // Queues a preview re-check for just this transfer.
    core_.warmup({transferId});
    // Fires once per transition into COMPLETED. Any other status followed by COMPLETED notifies; a
    // second read that is still COMPLETED does not.
    if (status == core2app_entity::TRANSFER_STATUS_COMPLETED &&
        previousStatus != core2app_entity::TRANSFER_STATUS_COMPLETED) {
        ReceiveCompletedHandler::instance().onReceiveCompleted(transferId);
        if (deps().ads != nullptr) {
            deps().ads->onTransferCompleted();
        }
    }
    // Records the read's duration in microseconds; for example, 2500000 ns elapsed becomes 2500
    // µs.
    RecordListPerfMetrics::markRecordUpdate(
        std::chrono::microseconds(stopwatch.nsecsElapsed() / 1000));
    co_return std::nullopt;
}

void ReceiveRecordListModel::applyRuntimeProgress(
    qint64 transferId, const core2app_entity::TransferringContext& progress) {
    const ReceiveRecordState* entry = core_.state().entry(transferId);
    // Progress for an unlisted transfer, or progress arriving after close, is ignored.
    if (entry == nullptr || core_.closed()) {
        return;
    }
    // The whole state is copied, one entry is replaced, and the result is published with only this
    // id marked as changed.
    ReceiveRecordListState next = core_.state();
    next.byId.insert(transferId, applyReceiveRuntimeProgress(*entry, progress));
    core_.publish(std::move(next), {transferId});
}

QVariant ReceiveRecordListModel::entryData(qint64 transferId, int role) const {
    const ReceiveRecordState* entry = core_.state().entry(transferId);
    if (entry == nullptr) {
        return {};
    }
    // An unknown id yields an empty QVariant. StateTextRole shows the entry's debug text, and
    // every other role goes through valueOf.
    return role == StateTextRole ? QVariant(entry->toString()) : valueOf(*entry, role);
}

QVariant ReceiveRecordListModel::valueOf(const ReceiveRecordState& entry, int role) {
    // The pause-reason names are passed receiver first, sender second; the send list passes them
    // in the opposite order.
    return record_roles::entryData(entry.receiveRecord(), entry.remoteDeviceInfo(),
                                   entry.effectiveProgress(), *entry.previewData(), role,
                                   "TRANSFER_PAUSED_BY_RECEIVER", "TRANSFER_PAUSED_BY_SENDER");
}
