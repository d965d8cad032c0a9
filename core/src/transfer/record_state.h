// The life of a record: pending, transferring, paused, then completed,
// cancelled or failed, each with its state context.
#pragma once

#include <optional>

#include "events/progress_tracker.h"
#include "net/peer_network.h"
#include "transfer/transfer_builder.h"

namespace plimo::transfer {

inline constexpr const char* kPausedBySender = "TRANSFER_PAUSED_BY_SENDER";
inline constexpr const char* kPausedByReceiver = "TRANSFER_PAUSED_BY_RECEIVER";

bool isActive(int32_t status);
bool isFinished(int32_t status);

// Applies one state change reported by the network. Returns false, leaving the
// record untouched, when the record has already finished (a late report
// never brings a finished record back).
bool applyStateChange(RecordFields& record, const net::StateChange& change);

// A transfer the network no longer knows (the core was restarted while it ran).
void markInterrupted(RecordFields& record);

// Copies live progress into the record's transferring context.
void applyProgress(RecordFields& record, const events::ProgressSnapshot& progress);

// The bytes of a paused transfer, as both sides settle on them (no speed).
void setPausedBytes(RecordFields& record, uint64_t done, uint64_t total);

}  // namespace plimo::transfer
