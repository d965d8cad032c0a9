/*
 * Enforces what peers may cost this device. ConnectionQuota keeps each live connection in live_
 * and holds running totals that admit, settle and release keep in step. OfferLedger charges offers
 * to fixed windows: per peer, over a long window per known peer, and for all strangers together.
 * keepCoversWithin trims an offer's covers to a byte and count budget, and BufferTrimmer hands
 * idle frame buffers back on a repeating timer. An incoming connection is admitted, then settled
 * once its peer is authenticated, then released; releasing an id not in live_ does nothing.
 */
#include "net/peer_limits.h"

#include "net/byte_buffer.h"

#include <algorithm>
#include <iterator>

namespace plimo::net {

// Picks the earliest-admitted incoming connection that is unsettled and at least grace_ old; on
// equal times the first met in map order stays. Returns nullopt when none qualifies, e.g. every
// unsettled connection is under 2 s old with a 2 s grace.
std::optional<uint64_t> ConnectionQuota::silentSince(Clock::time_point now) const {
    std::optional<uint64_t> oldest;
    Clock::time_point since{};
    for (const auto& [id, e] : live_) {
        if (e.incoming && !e.settled && now - e.since >= grace_ && (!oldest || e.since < since)) {
            oldest = id;
            since = e.since;
        }
    }
    return oldest;
}

bool ConnectionQuota::admitIncoming(uint64_t connectionId, const std::string& address,
                                    Clock::time_point now, std::optional<uint64_t>* gaveWay) {
    // The per-address cap is checked before the total cap, so a silent connection never gives way
    // to an address already at its cap; byAddress_ no longer counts connections settled as known.
    if (auto a = byAddress_.find(address); a != byAddress_.end() && a->second >= maxPerAddress_) {
        return false;
    }
    // With maxIncoming 32 and knownRoom 8, 40 such connections fit; the 41st is refused unless the
    // caller passed gaveWay and a silent one exists.
    if (incomingOpen_ >= maxIncoming_ + knownRoom_) {
        const auto silent = gaveWay ? silentSince(now) : std::nullopt;
        if (!silent) {
            return false;
        }
        // The silent connection's counts are dropped before the newcomer's are added, so the total
        // never exceeds the cap.
        release(*silent);
        *gaveWay = silent;
    }
    ++byAddress_[address];
    ++incomingOpen_;
    live_[connectionId] = {true, false, false, address, now};
    return true;
}

bool ConnectionQuota::settleIncoming(uint64_t connectionId, bool known) {
    auto it = live_.find(connectionId);
    if (it == live_.end() || !it->second.incoming || it->second.settled) {
        return true;  // not counted here, or counted already
    }
    Entry& e = it->second;
    // Settled strangers are capped at maxIncoming_ without the known room; a refused connection
    // stays counted until the caller releases it.
    if (!known) {
        if (incomingStrangers_ >= maxIncoming_) {
            return false;
        }
        ++incomingStrangers_;
        e.settled = true;
        return true;
    }
    // A known peer's connection leaves the room strangers share.
    --incomingOpen_;
    auto a = byAddress_.find(e.address);
    if (a != byAddress_.end() && --a->second == 0) {
        byAddress_.erase(a);
    }
    // Setting known makes release() skip the counts already dropped above.
    e.settled = true;
    e.known = true;
    return true;
}

bool ConnectionQuota::admitOutgoing(uint64_t connectionId, bool known) {
    // With maxOutgoing 32 and knownRoom 8, the 33rd stranger dial is refused while dials to known
    // peers pass up to 40.
    if (outgoing_ >= maxOutgoing_ + knownRoom_ || (!known && outgoingStrangers_ >= maxOutgoing_)) {
        return false;
    }
    ++outgoing_;
    outgoingStrangers_ += known ? 0 : 1;
    // Outgoing entries start settled and carry no address, since only incoming connections are
    // counted by address.
    live_[connectionId] = {false, known, true, {}};
    return true;
}

void ConnectionQuota::release(uint64_t connectionId) {
    auto it = live_.find(connectionId);
    if (it == live_.end()) {
        return;
    }
    const Entry& e = it->second;
    // Known incoming connections left the counts in settleIncoming, so only their entry is erased;
    // incomingStrangers_ counts only settled strangers.
    if (!e.incoming) {
        --outgoing_;
        outgoingStrangers_ -= e.known ? 0 : 1;
    } else if (!e.known) {
        --incomingOpen_;
        incomingStrangers_ -= e.settled ? 1 : 0;
        auto a = byAddress_.find(e.address);
        if (a != byAddress_.end() && --a->second == 0) {
            byAddress_.erase(a);
        }
    }
    live_.erase(it);
}

void OfferLedger::roll(Spent& spent, Clock::time_point now, std::chrono::milliseconds window) {
    // A zero `since` marks a record never charged. Windows are fixed, not sliding: each starts at
    // the first charge after the last one ended, with every sum back at zero.
    if (spent.since == Clock::time_point{} || now - spent.since >= window) {
        spent = {now, 0, 0, 0};
    }
}

bool OfferLedger::fits(const Spent& spent, const OfferAllowance& allowance, uint32_t offers,
                       uint64_t bytes, uint64_t entries) {
    // The offer sum is taken in 64 bits so it cannot wrap, and min keeps each room from going
    // below zero. Example: 24 MiB allowed, 20 MiB spent, 5 MiB asked leaves 4 MiB of room and
    // refuses.
    return spent.offers + uint64_t{offers} <= allowance.offers &&
           bytes <= allowance.bytes - std::min(allowance.bytes, spent.bytes) &&
           spent.bytes <= allowance.bytes &&
           entries <= allowance.entries - std::min(allowance.entries, spent.entries);
}

void OfferLedger::add(Spent& spent, uint32_t offers, uint64_t bytes, uint64_t entries) {
    spent.offers += offers;
    spent.bytes += bytes;
    spent.entries += entries;
}

bool OfferLedger::charge(const std::string& peerId, bool known, uint32_t offers, uint64_t bytes,
                         Clock::time_point now, uint64_t entries) {
    roll(strangers_, now, window_);
    if (!known && !fits(strangers_, strangersInAll_, offers, bytes, entries)) {
        return false;
    }
    // Pruning runs only past four times the strangers' total offer count (128 gives 512 peers) and
    // erases only ended windows, which roll() would reset anyway.
    if (byPeer_.size() > 4 * size_t{strangersInAll_.offers}) {
        // Throw-away identities: forget the windows that are over.
        for (auto it = byPeer_.begin(); it != byPeer_.end();) {
            it = now - it->second.since >= window_ ? byPeer_.erase(it) : std::next(it);
        }
    }
    Spent spent;
    if (auto it = byPeer_.find(peerId); it != byPeer_.end()) {
        spent = it->second;
    }
    roll(spent, now, window_);
    if (!fits(spent, known ? known_ : stranger_, offers, bytes, entries)) {
        return false;
    }
    Spent overLong;
    // Every check comes before any add, so a refusal leaves all windows unchanged.
    if (known) {
        if (auto it = knownOverLongWindow_.find(peerId); it != knownOverLongWindow_.end()) {
            overLong = it->second;
        }
        roll(overLong, now, longWindow_);
        if (!fits(overLong, knownLong_, offers, bytes, entries)) {
            return false;
        }
        add(overLong, offers, bytes, entries);
        knownOverLongWindow_[peerId] = overLong;
    }
    add(spent, offers, bytes, entries);
    byPeer_[peerId] = spent;
    if (!known) {
        add(strangers_, offers, bytes, entries);
    }
    return true;
}

// Items without a cover use neither count nor budget. kept never exceeds budget, so budget - kept
// cannot wrap. Example: budget 1000, count 4, covers 600, 500, 300 keeps 600, drops 500 (400
// left), keeps 300 and returns 900.
uint64_t keepCoversWithin(Manifest& manifest, uint64_t budget, uint32_t count) {
    uint64_t kept = 0;
    uint32_t covers = 0;
    for (auto& item : manifest.items) {
        if (item.coverBytes.empty()) {
            continue;
        }
        if (covers == count || item.coverBytes.size() > budget - kept) {
            // clear() alone keeps the capacity; shrink_to_fit asks for the memory back.
            item.coverBytes.clear();
            item.coverBytes.shrink_to_fit();
            continue;
        }
        kept += item.coverBytes.size();
        ++covers;
    }
    return kept;
}

// Rearms after each trim, and any wait error ends the cycle. The lambda holds this, so the trimmer
// must outlive its pending wait.
void BufferTrimmer::start() {
    timer_.expires_after(period_);
    timer_.async_wait([this](const asio::error_code& e) {
        if (e) {
            return;
        }
        BufferPool::shared().trim(idle_);
        start();
    });
}

}  // namespace plimo::net
