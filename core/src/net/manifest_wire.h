// Manifest <-> the Offer message, with the checks a receiver applies to an
// offer before anyone sees it.
#pragma once

#include <string>

#include "net/byte_buffer.h"
#include "net/peer_network.h"
#include "peer.pb.h"

namespace plimo::net {

void manifestToOffer(const Manifest& manifest, uint64_t transferId, int64_t senderTimestampMs,
                     peer::Offer& out);

// The Offer manifestToOffer makes, serialised straight from the manifest:
// the same bytes without the message built first. Without covers, the
// items' covers are left out. The manifest must outlive it.
class OfferEncoding {
public:
    OfferEncoding(const Manifest& manifest, uint64_t transferId, int64_t senderTimestampMs,
                  bool withCovers);
    size_t size() const { return size_; }
    // Writes size() bytes; returns the end.
    uint8_t* write(uint8_t* at) const;

private:
    size_t itemSize(const ManifestItem& item) const;

    const Manifest& manifest_;
    uint64_t transferId_;
    int64_t senderTimestampMs_;
    bool withCovers_;
    size_t size_ = 0;
};

// The frame encodeMessage makes of a Frame holding that offer, covers and all.
Bytes encodeOfferFrame(const Manifest& manifest, uint64_t transferId, int64_t senderTimestampMs);

// False, with the reason, when the offer is unsafe or inconsistent: unsafe
// names, paths outside their folder, duplicate ids or paths, bad sizes.
bool offerToManifest(const peer::Offer& offer, Manifest& out, std::string& reason);
// The same, taking the offer's names and paths over rather than copying them.
bool offerToManifest(peer::Offer&& offer, Manifest& out, std::string& reason);

}  // namespace plimo::net
