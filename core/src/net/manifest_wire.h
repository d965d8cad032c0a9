// Manifest <-> the Offer message, with the checks a receiver applies to an
// offer before anyone sees it.
#pragma once

#include <string>

#include "net/peer_network.h"
#include "peer.pb.h"

namespace plimo::net {

void manifestToOffer(const Manifest& manifest, uint64_t transferId, int64_t senderTimestampMs,
                     peer::Offer& out);

// False, with the reason, when the offer is unsafe or inconsistent: unsafe
// names, paths outside their folder, duplicate ids or paths, bad sizes.
bool offerToManifest(const peer::Offer& offer, Manifest& out, std::string& reason);

}  // namespace plimo::net
