// What peers may cost this device: how many connections are let in, what
// the covers of an offer nobody has accepted yet may take, and the frame
// buffers kept after a burst.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "net/peer_network.h"

namespace plimo::net {

// Live connections, counted apart for those peers opened (in total and by
// remote address) and those this device dialled. Devices with a completed or
// accepted transfer ("known") have room of their own that strangers cannot
// take: an incoming connection is let in before its peer is known, up to the
// caps plus that room, and settles once authenticated (a stranger over the
// cap is then refused, a known peer leaves the count); a dial to a known peer
// may use the room too. A connection whose peer has not said who it is
// within `grace` gives its place up to a newcomer when all are taken, so that
// connections that never say hello cannot keep a known device out.
class ConnectionQuota {
public:
    using Clock = std::chrono::steady_clock;
    ConnectionQuota(uint32_t maxIncoming, uint32_t maxIncomingPerAddress, uint32_t maxOutgoing,
                    uint32_t knownRoom, std::chrono::milliseconds grace = std::chrono::seconds(2))
        : maxIncoming_(maxIncoming),
          maxPerAddress_(maxIncomingPerAddress),
          maxOutgoing_(maxOutgoing),
          knownRoom_(knownRoom),
          grace_(grace) {}

    // False when the connection must be refused; otherwise it counts until
    // release(). `gaveWay` (when given) is set to the connection that gave
    // its place up for it: no longer counted, the caller closes it.
    bool admitIncoming(uint64_t connectionId, const std::string& address,
                       Clock::time_point now = {}, std::optional<uint64_t>* gaveWay = nullptr);
    // The peer of an admitted incoming connection is authenticated; false refuses it.
    bool settleIncoming(uint64_t connectionId, bool known);
    bool admitOutgoing(uint64_t connectionId, bool known);
    void release(uint64_t connectionId);

private:
    struct Entry {
        bool incoming = false;
        bool known = false;
        bool settled = false;
        std::string address;
        Clock::time_point since{};
    };
    // The oldest incoming connection still unidentified after the grace.
    std::optional<uint64_t> silentSince(Clock::time_point now) const;

    const uint32_t maxIncoming_;
    const uint32_t maxPerAddress_;
    const uint32_t maxOutgoing_;
    const uint32_t knownRoom_;
    const std::chrono::milliseconds grace_;
    uint32_t incomingOpen_ = 0;       // incoming, not of a known peer (also unauthenticated)
    uint32_t incomingStrangers_ = 0;  // incoming, authenticated, not known
    uint32_t outgoing_ = 0;
    uint32_t outgoingStrangers_ = 0;
    std::unordered_map<uint64_t, Entry> live_;
    std::unordered_map<std::string, uint32_t> byAddress_;  // of incomingOpen_
};

// What offers a peer may make over time, whatever they end in: a count, the
// bytes they make this device keep (the offer's list and the covers and
// previews taken before an accept) and their entries, per peer in windows of
// a fixed length, tighter for strangers, and for all strangers together. A
// known peer is also held to an allowance over a longer window, so that its
// offers cannot make this device keep without end however they are spread.
struct OfferAllowance {
    uint32_t offers = 0;
    uint64_t bytes = 0;
    uint64_t entries = UINT64_MAX;
};

class OfferLedger {
public:
    using Clock = std::chrono::steady_clock;
    OfferLedger(std::chrono::milliseconds window, OfferAllowance stranger, OfferAllowance known,
                OfferAllowance strangersInAll,
                std::chrono::milliseconds longWindow = std::chrono::hours(24),
                OfferAllowance knownLong = {UINT32_MAX, UINT64_MAX, UINT64_MAX})
        : window_(window),
          longWindow_(longWindow),
          stranger_(stranger),
          known_(known),
          strangersInAll_(strangersInAll),
          knownLong_(knownLong) {}

    // Charges `offers`, `bytes` and `entries` to the peer; false (and nothing
    // charged) when that would go over what it may spend in the current windows.
    bool charge(const std::string& peerId, bool known, uint32_t offers, uint64_t bytes,
                Clock::time_point now, uint64_t entries = 0);

private:
    struct Spent {
        Clock::time_point since{};
        uint32_t offers = 0;
        uint64_t bytes = 0;
        uint64_t entries = 0;
    };
    static void roll(Spent& spent, Clock::time_point now, std::chrono::milliseconds window);
    static bool fits(const Spent& spent, const OfferAllowance& allowance, uint32_t offers,
                     uint64_t bytes, uint64_t entries);
    static void add(Spent& spent, uint32_t offers, uint64_t bytes, uint64_t entries);

    const std::chrono::milliseconds window_;
    const std::chrono::milliseconds longWindow_;
    const OfferAllowance stranger_;
    const OfferAllowance known_;
    const OfferAllowance strangersInAll_;
    const OfferAllowance knownLong_;
    std::unordered_map<std::string, Spent> byPeer_;
    std::unordered_map<std::string, Spent> knownOverLongWindow_;  // known peers only
    Spent strangers_;
};

// Keeps the covers of an incoming offer, in item order, while they fit in
// `budget` bytes together and number at most `count`; drops the rest.
// Returns the bytes kept.
uint64_t keepCoversWithin(Manifest& manifest, uint64_t budget, uint32_t count);

// Gives the frame buffers that sat unused for `idle` back to the system,
// checking every `period` while the io_context runs.
class BufferTrimmer {
public:
    BufferTrimmer(asio::io_context& io, std::chrono::milliseconds period,
                  std::chrono::milliseconds idle)
        : timer_(io), period_(period), idle_(idle) {}
    void start();

private:
    asio::steady_timer timer_;
    const std::chrono::milliseconds period_;
    const std::chrono::milliseconds idle_;
};

}  // namespace plimo::net
