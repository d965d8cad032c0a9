// Transfers across a restart of the core: unfinished ones are taken up again
// by the peer network, and no partial file outlives its transfer.
#pragma once

#include <optional>
#include <string>

#include "net/peer_network.h"
#include "runtime/core_context.h"

namespace plimo::transfer {

using runtime::CoreContext;

// At start, before the network listens: pending, running and paused
// transfers go on once their peer is back (running ones show paused until
// then); those that cannot go on fail.
void resumeInterruptedTransfers(CoreContext& context);

// Removes, in the download folders, the partial files of received transfers
// that are not unfinished.
void removeOrphanPartials(CoreContext& context);

// Removes the partial files of a received transfer.
void removePartialFiles(CoreContext& context, uint64_t transferId);

// Once a received transfer ended cancelled or failed: its partial files go,
// and so do the folders it made that nothing arrived in (a folder that holds
// anything stays).
void clearIncompleteReceive(CoreContext& context, uint64_t transferId);

// How a finished transfer with that peer ended, for the peer that asks;
// nullopt when there is no such finished record.
std::optional<net::StateChange> recordedEnd(CoreContext& context, const std::string& peerId,
                                            uint64_t transferId, net::Direction direction);

}  // namespace plimo::transfer
