#include "net/refusal_log.h"

namespace plimo::net {

std::vector<std::string> RefusalLog::note(const std::string& peerId, const std::string& line,
                                          Time now) {
    auto [it, first] = byPeer_.try_emplace(peerId, Entry{now, 0});
    Entry& entry = it->second;
    if (!first && now - entry.since < interval_) {
        ++entry.held;
        return {};
    }
    std::vector<std::string> lines;
    if (entry.held > 0) {
        lines.push_back(summary(peerId, entry.held));
    }
    entry = {now, 0};
    lines.push_back(line);
    return lines;
}

std::optional<std::string> RefusalLog::forget(const std::string& peerId) {
    auto it = byPeer_.find(peerId);
    if (it == byPeer_.end()) {
        return std::nullopt;
    }
    const uint64_t held = it->second.held;
    byPeer_.erase(it);
    if (held == 0) {
        return std::nullopt;
    }
    return summary(peerId, held);
}

std::string RefusalLog::summary(const std::string& peerId, uint64_t held) {
    return "[PeerNetwork] refused " + std::to_string(held) + " more frames from " + peerId;
}

}  // namespace plimo::net
