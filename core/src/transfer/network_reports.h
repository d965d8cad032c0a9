// What the core does with each report of its peer network: device table
// updates, new incoming records, state changes, progress, file locations.
// Runs on the core's worker thread.
#pragma once

#include "net/peer_network.h"
#include "runtime/core_context.h"

namespace plimo::transfer {

using runtime::CoreContext;

inline constexpr int64_t kReceiveProgressIntervalMs = 100;  // at most 10 per second
inline constexpr int64_t kSendProgressIntervalMs = 250;     // at most 4 per second
// Offline devices without any transfer record kept while the core runs (all
// of them go at the next start).
inline constexpr uint32_t kOfflineDevicesWithoutRecordsKept = 32;

void onPeerConnected(CoreContext& context, const net::PeerInfo& peer);
void onPeerInfoChanged(CoreContext& context, const net::PeerInfo& peer);
void onPeerDisconnected(CoreContext& context, const std::string& peerId);
// False refuses the offer (its id is already used here, or it cannot be stored).
bool onIncomingOffer(CoreContext& context, const std::string& peerId, uint64_t transferId,
                     const net::Manifest& manifest, int64_t senderTimestampMs);
// The sender's preview of one file of a received transfer: kept under our own
// name in the previews folder and shown on the record's card.
void onPreviewReceived(CoreContext& context, uint64_t transferId, uint64_t fileId,
                       const std::string& image);
void onClipboardReceived(CoreContext& context, const std::string& peerId, const std::string& text,
                         int64_t timestampMs);
void onProgress(CoreContext& context, const net::Progress& progress);
void onStateChanged(CoreContext& context, const net::StateChange& change);
// Writes the live counts of running transfers into their records, which
// otherwise hold those of their last change of state: called as the core
// stops, so that the transfers taken up at its next start show them.
void keepRunningCounts(CoreContext& context);
// A burst of folders made for received transfers, written in one go.
void onDirectoriesCreated(CoreContext& context,
                          const std::vector<store::RecordStore::FolderPath>& folders);
struct FileCompletion {
    uint64_t transferId = 0;
    net::Direction direction = net::Direction::Receive;
    uint64_t fileId = 0;
    std::string localPath;
};
// A burst of completed files, written in one go.
void onFilesCompleted(CoreContext& context, const std::vector<FileCompletion>& completions);

}  // namespace plimo::transfer
