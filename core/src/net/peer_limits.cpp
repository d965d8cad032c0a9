#include "net/peer_limits.h"

#include "net/byte_buffer.h"

namespace plimo::net {

bool ConnectionQuota::admitIncoming(uint64_t connectionId, const std::string& address) {
    auto& fromAddress = byAddress_[address];
    if (incoming_ >= maxIncoming_ || fromAddress >= maxPerAddress_) {
        if (fromAddress == 0) {
            byAddress_.erase(address);
        }
        return false;
    }
    ++fromAddress;
    ++incoming_;
    live_[connectionId] = {true, address};
    return true;
}

bool ConnectionQuota::admitOutgoing(uint64_t connectionId) {
    if (outgoing_ >= maxOutgoing_) {
        return false;
    }
    ++outgoing_;
    live_[connectionId] = {false, {}};
    return true;
}

void ConnectionQuota::release(uint64_t connectionId) {
    auto it = live_.find(connectionId);
    if (it == live_.end()) {
        return;
    }
    if (it->second.incoming) {
        --incoming_;
        auto a = byAddress_.find(it->second.address);
        if (a != byAddress_.end() && --a->second == 0) {
            byAddress_.erase(a);
        }
    } else {
        --outgoing_;
    }
    live_.erase(it);
}

uint64_t keepCoversWithin(Manifest& manifest, uint64_t budget) {
    uint64_t kept = 0;
    for (auto& item : manifest.items) {
        if (item.coverBytes.empty()) {
            continue;
        }
        if (item.coverBytes.size() > budget - kept) {
            item.coverBytes.clear();
            item.coverBytes.shrink_to_fit();
            continue;
        }
        kept += item.coverBytes.size();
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
