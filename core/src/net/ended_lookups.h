// Questions peers asked about transfers this network does not run, waiting
// for the store's answer: a few per peer, taken in turns, so that one peer's
// questions cost a bounded amount and never hold up another peer's.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "net/peer_types.h"

namespace plimo::net {

class EndedLookups {
public:
    struct Lookup {
        std::string peerId;
        uint64_t transferId = 0;
        Direction dir = Direction::Send;
        // The asker may have it either way: when `dir` knows nothing, the other is asked.
        bool eitherSide = false;
    };
    enum class Added { Queued, AlreadyQueued, Full };

    explicit EndedLookups(size_t perPeer) : perPeer_(perPeer) {}

    Added add(const Lookup& lookup);
    // The oldest lookup of the peer whose turn it is.
    std::optional<Lookup> next();
    void forget(const std::string& peerId);
    size_t queued(const std::string& peerId) const;

private:
    struct Question {
        uint64_t transferId;
        Direction dir;
        bool eitherSide;
    };
    const size_t perPeer_;
    std::unordered_map<std::string, std::deque<Question>> byPeer_;
    std::deque<std::string> turns_;  // each peer with questions queued, once
};

}  // namespace plimo::net
