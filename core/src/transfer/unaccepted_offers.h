// What an offer that ended without an accept leaves in the store: its record
// with the items a card lists, nothing else; and of devices never accepted
// from, only the newest such records.
#pragma once

#include <cstdint>

#include "runtime/core_context.h"
#include "transfer/transfer_builder.h"

namespace plimo::transfer {

using runtime::CoreContext;

// Such records kept of one device never accepted from, and of all of them.
inline constexpr uint32_t kUnacceptedPerDevice = 16;
inline constexpr uint32_t kUnacceptedInAll = 64;
// Free pages given back to the file system per turn of the worker.
inline constexpr int kReclaimedPagesPerTurn = 256;

// `fields`: the record as it ended (pending before). Stores it without its
// entries, files, previews and restart data, and drops records of devices
// never accepted from beyond the bounds.
void endUnacceptedOffer(CoreContext& context, uint64_t transferId, RecordFields& fields,
                        const std::string& peerDeviceId);

// Gives the store's free pages back a few at a time, between the worker's
// other tasks (all at once where there is no worker).
void reclaimSpaceLater(CoreContext& context);

}  // namespace plimo::transfer
