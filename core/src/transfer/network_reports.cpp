/*
 * Turns each report from the peer network into writes to the devices table, the record store and
 * the previews folder, and into events for the application. Peer reports become device rows
 * through toRow. Offers become pending receive records built from the manifest, with cover
 * previews written first. Progress ticks pass through the shared progress tracker, which throttles
 * what gets announced. State changes are applied to the parsed record fields by applyStateChange
 * and then written back. All functions work through the CoreContext they are given.
 */
#include "transfer/network_reports.h"

#include <chrono>

#include "net/peer_text.h"
#include "transfer/record_state.h"
#include "transfer/record_view.h"
#include "transfer/restart_recovery.h"
#include "transfer/transfer_builder.h"
#include "transfer/unaccepted_offers.h"
#include "util/preview_files.h"

namespace plimo::transfer {

namespace entity = core2app_entity;
using store::Direction;

namespace {

// Wall-clock milliseconds since the Unix epoch, used as connection and disconnection timestamps;
// system_clock can step, so these values are not meant for measuring durations.
int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Any network direction other than Send maps to Receive.
Direction toStore(net::Direction direction) {
    return direction == net::Direction::Send ? Direction::Send : Direction::Receive;
}

// Every row built here is marked connected and stamped with the current time, so the same row
// serves both a new connection and an info update. The platform is copied as is, while the three
// free-form texts go through peerText.
store::DeviceRow toRow(const net::PeerInfo& peer) {
    store::DeviceRow row;
    row.deviceId = peer.deviceId;
    row.peerId = peer.peerId;
    // Stored texts end up in replies: they must be valid UTF-8.
    row.deviceName = net::peerText(peer.deviceName);
    row.userName = net::peerText(peer.userName);
    row.platform = peer.platform;
    row.appVersion = net::peerText(peer.appVersion);
    row.connected = true;
    row.lastConnectedMs = nowMs();
    return row;
}

// Announces a record change without live counts, on the sent or received channel picked by
// direction.
void announce(CoreContext& context, Direction direction, uint64_t transferId) {
    if (direction == Direction::Send) {
        context.events.sentRecordChanged(transferId);
    } else {
        context.events.receivedRecordChanged(transferId);
    }
}

// Unlike announce, attaches the tracker's snapshot as a transferring context, so speed and
// remaining time reach the card without the stored record being rewritten.
void announceProgress(CoreContext& context, Direction direction, uint64_t transferId,
                      const events::ProgressSnapshot& snapshot) {
    entity::TransferringContext live;
    live.set_transferredsize(snapshot.transferredSize);
    live.set_totalsize(snapshot.totalSize);
    live.set_transferspeed(snapshot.transferSpeed);
    live.set_estimatedremainingtime(snapshot.estimatedRemainingTime);
    if (direction == Direction::Send) {
        context.events.sentRecordChanged(transferId, &live);
    } else {
        context.events.receivedRecordChanged(transferId, &live);
    }
}

}  // namespace

void onPeerConnected(CoreContext& context, const net::PeerInfo& peer) {
    // The row is saved before connectedDeviceChanged fires, so a listener that reads the devices
    // table on that event finds the new device.
    context.devices.saveConnected(toRow(peer));
    context.log.write(events::LogLevel::Info,
                      "peer connected: device " + peer.deviceId + " (" + peer.deviceName + ")",
                      "devices");
    context.events.connectedDeviceChanged();
}

void onPeerInfoChanged(CoreContext& context, const net::PeerInfo& peer) {
    // Whether an event goes out depends only on updateInfo's result; a false result raises none.
    if (context.devices.updateInfo(toRow(peer))) {
        context.events.deviceInfoChanged(peer.deviceId);
    }
}

void onPeerDisconnected(CoreContext& context, const std::string& peerId) {
    // An empty result, such as for a peerId the table does not know, skips the log, the pruning
    // and the event alike.
    if (auto deviceId = context.devices.markDisconnected(peerId, nowMs())) {
        context.log.write(events::LogLevel::Info, "peer disconnected: device " + *deviceId,
                          "devices");
        // Identities cost a peer nothing to make: of the devices that came
        // and went without a transfer, only the latest few are kept.
        context.devices.forgetOfflineWithoutRecordsBeyond(kOfflineDevicesWithoutRecordsKept);
        context.events.connectedDeviceChanged();
    }
}

bool onIncomingOffer(CoreContext& context, const std::string& peerId, uint64_t transferId,
                     const net::Manifest& manifest, int64_t senderTimestampMs) {
    // Both refusals happen before anything is written. Id 0 is never accepted, and an id already
    // held by a receive record is refused.
    if (transferId == 0 || context.records.find(Direction::Receive, transferId)) {
        context.log.write(events::LogLevel::Warn,
                          "refused offer " + std::to_string(transferId) + ": id already used",
                          "receive");
        return false;
    }
    const auto device = context.devices.findByPeer(peerId);
    if (!device) {
        context.log.write(events::LogLevel::Warn,
                          "refused offer " + std::to_string(transferId) + " from unknown peer",
                          "receive");
        return false;
    }
    BuiltTransfer built = buildTransfer(manifest, transferId, {});
    // A timestamp of zero or below is stored as 0 instead of being cast to a huge unsigned value;
    // for example, -5 becomes 0.
    built.record.mutable_pendingcontext()->set_sendersendtimestamp(
        static_cast<uint64_t>(senderTimestampMs > 0 ? senderTimestampMs : 0));

    const auto direction = static_cast<int32_t>(Direction::Receive);
    // built.files lists the manifest's files in the same order.
    const std::vector<size_t> previewFiles = previewFilesOf(manifest);
    for (uint32_t index = 0; index < manifest.items.size(); ++index) {
        const auto& cover = manifest.items[index].coverBytes;
        if (cover.empty() || previewFiles[index] == kNoPreviewFile) {
            continue;
        }
        const net::ManifestFile& target = manifest.files[previewFiles[index]];
        // A failed preview write only leaves that file without a preview; the offer still goes
        // ahead.
        if (auto path = util::writePreview(context.previewDir, direction, transferId, target.fileId,
                                           cover)) {
            built.files[previewFiles[index]].previewPath = *path;
        }
    }

    store::RecordRow row;
    row.direction = Direction::Receive;
    row.transferId = transferId;
    row.peerDeviceId = device->deviceId;
    row.status = entity::TRANSFER_STATUS_PENDING;
    // The fields are kept as serialized bytes next to the status column; parseFields later takes
    // transferId and status from the columns, not from these bytes.
    row.recordBytes = built.record.SerializeAsString();
    try {
        context.records.insert(row, built.entries, built.files);
    } catch (const std::exception& error) {
        // Previews were written before the insert, so a failed insert must delete them again, or
        // they would stay behind for a transfer that does not exist.
        util::removePreviews(context.previewDir, direction, transferId);
        context.log.write(events::LogLevel::Error,
                          "cannot store offer " + std::to_string(transferId) + ": " + error.what(),
                          "receive");
        return false;
    }
    context.log.write(events::LogLevel::Info,
                      "incoming transfer " + std::to_string(transferId) + " from " +
                          device->deviceId + ": " + std::to_string(manifest.files.size()) +
                          " files, " + std::to_string(manifest.totalSize()) + " bytes",
                      "receive");
    // The application hears of the offer only after its record is stored, so it can read the
    // record at once.
    context.events.newReceivedRecord(transferId);
    return true;
}

void onPreviewReceived(CoreContext& context, uint64_t transferId, uint64_t fileId,
                       const std::string& image) {
    // A preview for an unknown transfer or file is dropped before anything is written to the
    // previews folder.
    if (!context.records.find(Direction::Receive, transferId) ||
        !context.records.file(Direction::Receive, transferId, fileId)) {
        return;
    }
    const auto path = util::writePreview(
        context.previewDir, static_cast<int32_t>(Direction::Receive), transferId, fileId, image);
    if (!path) {
        context.log.write(events::LogLevel::Warn,
                          "cannot store the preview of file " + std::to_string(fileId) +
                              " of transfer " + std::to_string(transferId),
                          "receive");
        return;
    }
    context.records.setFilePreview(Direction::Receive, transferId, fileId, *path);
    context.events.receivedRecordChanged(transferId);
}

void onClipboardReceived(CoreContext& context, const std::string& peerId, const std::string& text,
                         int64_t timestampMs) {
    const auto device = context.devices.findByPeer(peerId);
    // Text from a peer missing from the devices table is still delivered, with an empty device id
    // and name.
    context.events.clipboardTextReceived(device ? device->deviceId : std::string(),
                                         device ? device->deviceName : std::string(), text,
                                         timestampMs);
}

void onProgress(CoreContext& context, const net::Progress& progress) {
    const Direction direction = toStore(progress.direction);
    // A tick of a running transfer reads its status only: a record's fields
    // grow with its top-level items.
    const auto status = context.records.status(direction, progress.transferId);
    if (status == entity::TRANSFER_STATUS_PAUSED) {
        const auto row = context.records.find(direction, progress.transferId);
        if (!row) {
            return;
        }
        // Data on its way when the transfer paused lands later: the paused
        // card shows the count the two sides settle on.
        RecordFields fields = parseFields(*row);
        // Equal counts leave nothing to settle, so no write and no event follow.
        if (fields.transferringcontext().transferredsize() == progress.bytesDone) {
            return;
        }
        setPausedBytes(fields, progress.bytesDone, progress.bytesTotal);
        context.records.update(direction, progress.transferId, fields.status(),
                               fields.SerializeAsString());
        announce(context, direction, progress.transferId);
        return;
    }
    // Pending and finished records ignore ticks, so a late tick never brings a finished transfer
    // back to life.
    if (status != entity::TRANSFER_STATUS_TRANSFERRING) {
        return;
    }
    const bool sending = direction == Direction::Send;
    const auto key = progressKey(direction, progress.transferId);
    // The tracker throttles per key: receive ticks can publish every 100 ms, send ticks every 250
    // ms.
    const auto update =
        context.progress.record(key, progress.bytesDone, progress.bytesTotal,
                                sending ? kSendProgressIntervalMs : kReceiveProgressIntervalMs);
    if (update.publish) {
        announceProgress(context, direction, progress.transferId, update.snapshot);
        return;
    }
    // The last count of a burst is shown too, once the throttle lets it,
    // even when the data then stops for a while.
    if (update.takeHeldInMs > 0 && context.later) {
        const uint64_t transferId = progress.transferId;
        // The lambda keeps a reference to context, so the context has to outlive any pending
        // timer. The record is read again because the transfer may have paused or ended in the
        // meantime.
        context.later(update.takeHeldInMs, [&context, direction, transferId, key] {
            const auto held = context.progress.takeHeld(key);
            const auto row = context.records.find(direction, transferId);
            if (held && row && row->status == entity::TRANSFER_STATUS_TRANSFERRING) {
                announceProgress(context, direction, transferId, *held);
            }
        });
    }
}

void keepRunningCounts(CoreContext& context) {
    for (const auto& row : context.records.active()) {
        // Only running transfers with a tracker entry are rewritten, and no event is raised: the
        // write exists only for the stored record.
        if (row.status != entity::TRANSFER_STATUS_TRANSFERRING) {
            continue;
        }
        const auto live = context.progress.current(progressKey(row.direction, row.transferId));
        if (!live) {
            continue;
        }
        RecordFields fields = parseFields(row);
        applyProgress(fields, *live);
        context.records.update(row.direction, row.transferId, fields.status(),
                               fields.SerializeAsString());
    }
}

void onStateChanged(CoreContext& context, const net::StateChange& change) {
    const Direction direction = toStore(change.direction);
    const auto row = context.records.find(direction, change.transferId);
    if (!row) {
        return;
    }
    RecordFields fields = parseFields(*row);
    // Read before applyStateChange replaces the status, because the cleanup below depends on the
    // status the record had before this report.
    const bool wasPending = fields.status() == entity::TRANSFER_STATUS_PENDING;
    const auto key = progressKey(direction, change.transferId);
    net::StateChange reported = change;
    // A zero total means the report carries no counts of its own. The tracker's latest counts are
    // used instead, or else the stored transferring context; for example, a pause reported as 0/0
    // while the tracker holds 40/100 is stored as 40/100.
    if (reported.bytesTotal == 0) {
        if (const auto live = context.progress.current(key)) {
            reported.bytesDone = live->transferredSize;
            reported.bytesTotal = live->totalSize;
        } else if (fields.has_transferringcontext()) {
            reported.bytesDone = fields.transferringcontext().transferredsize();
            reported.bytesTotal = fields.transferringcontext().totalsize();
        }
    }
    // False means the record had already finished, so nothing is written, logged or announced.
    if (!applyStateChange(fields, reported)) {
        return;
    }
    if (isFinished(fields.status())) {
        // A finished transfer drops its tracker entry, so no counts for it stay in the tracker.
        context.progress.forget(key);
    }
    const bool ended =
        change.state == net::TransferState::Cancelled || change.state == net::TransferState::Failed;
    // This branch makes no records.update call here. endUnacceptedOffer receives the changed
    // fields and the peer's device id instead.
    if (direction == Direction::Receive && ended && wasPending) {
        // An offer never accepted wrote no partial files.
        endUnacceptedOffer(context, change.transferId, fields, row->peerDeviceId);
    } else {
        context.records.update(direction, change.transferId, fields.status(),
                               fields.SerializeAsString());
        // A receive that was accepted and then cancelled or failed removes its partial files and
        // the folders it made; files already received under their names keep their bytes.
        if (direction == Direction::Receive && ended) {
            clearIncompleteReceive(context, change.transferId);
        }
    }
    context.log.write(change.state == net::TransferState::Failed ? events::LogLevel::Warn
                                                                 : events::LogLevel::Info,
                      std::string(direction == Direction::Send ? "send" : "receive") +
                          " transfer " + std::to_string(change.transferId) + " is now " +
                          entity::TransferStatus_Name(fields.status()) +
                          (change.detail.empty() ? "" : " (" + change.detail + ")"),
                      "transfer");
    announce(context, direction, change.transferId);
}

void onDirectoriesCreated(CoreContext& context,
                          const std::vector<store::RecordStore::FolderPath>& folders) {
    context.records.setFolderPaths(Direction::Receive, folders);
}

void onFilesCompleted(CoreContext& context, const std::vector<FileCompletion>& completions) {
    std::vector<store::RecordStore::Completion> sent;
    std::vector<store::RecordStore::Completion> received;
    for (const auto& completion : completions) {
        // Completions are split by direction, so the store gets one completeFiles call per
        // direction, made even when that list is empty.
        auto& side = completion.direction == net::Direction::Send ? sent : received;
        side.push_back({completion.transferId, completion.fileId, completion.localPath});
    }
    context.records.completeFiles(Direction::Send, sent);
    context.records.completeFiles(Direction::Receive, received);
}

}  // namespace plimo::transfer
