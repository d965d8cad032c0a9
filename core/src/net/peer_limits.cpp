#include "net/peer_limits.h"

#include "net/byte_buffer.h"

#include <algorithm>
#include <iterator>

namespace plimo::net {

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
    if (auto a = byAddress_.find(address); a != byAddress_.end() && a->second >= maxPerAddress_) {
        return false;
    }
    if (incomingOpen_ >= maxIncoming_ + knownRoom_) {
        const auto silent = gaveWay ? silentSince(now) : std::nullopt;
        if (!silent) {
            return false;
        }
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
    e.settled = true;
    e.known = true;
    return true;
}

bool ConnectionQuota::admitOutgoing(uint64_t connectionId, bool known) {
    if (outgoing_ >= maxOutgoing_ + knownRoom_ || (!known && outgoingStrangers_ >= maxOutgoing_)) {
        return false;
    }
    ++outgoing_;
    outgoingStrangers_ += known ? 0 : 1;
    live_[connectionId] = {false, known, true, {}};
    return true;
}

void ConnectionQuota::release(uint64_t connectionId) {
    auto it = live_.find(connectionId);
    if (it == live_.end()) {
        return;
    }
    const Entry& e = it->second;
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

void OfferLedger::roll(Spent& spent, Clock::time_point now) const {
    if (spent.since == Clock::time_point{} || now - spent.since >= window_) {
        spent = {now, 0, 0};
    }
}

bool OfferLedger::fits(const Spent& spent, const OfferAllowance& allowance, uint32_t offers,
                       uint64_t bytes) {
    return spent.offers + uint64_t{offers} <= allowance.offers &&
           bytes <= allowance.bytes - std::min(allowance.bytes, spent.bytes) &&
           spent.bytes <= allowance.bytes;
}

bool OfferLedger::charge(const std::string& peerId, bool known, uint32_t offers, uint64_t bytes,
                         Clock::time_point now) {
    roll(strangers_, now);
    if (!known && !fits(strangers_, strangersInAll_, offers, bytes)) {
        return false;
    }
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
    roll(spent, now);
    if (!fits(spent, known ? known_ : stranger_, offers, bytes)) {
        return false;
    }
    spent.offers += offers;
    spent.bytes += bytes;
    byPeer_[peerId] = spent;
    if (!known) {
        strangers_.offers += offers;
        strangers_.bytes += bytes;
    }
    return true;
}

uint64_t keepCoversWithin(Manifest& manifest, uint64_t budget, uint32_t count) {
    uint64_t kept = 0;
    uint32_t covers = 0;
    for (auto& item : manifest.items) {
        if (item.coverBytes.empty()) {
            continue;
        }
        if (covers == count || item.coverBytes.size() > budget - kept) {
            item.coverBytes.clear();
            item.coverBytes.shrink_to_fit();
            continue;
        }
        kept += item.coverBytes.size();
        ++covers;
    }
    return kept;
}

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
