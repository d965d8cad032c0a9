// Refusals of one peer's frames, logged so that a flood of them cannot grow
// the log: the first of an interval in full, the others counted and summed up
// in one line when the peer's next refusal comes after the interval, or when
// the peer leaves. At most two lines per peer per interval.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plimo::net {

class RefusalLog {
public:
    using Time = std::chrono::steady_clock::time_point;

    explicit RefusalLog(std::chrono::milliseconds interval) : interval_(interval) {}

    // The lines to log for this refusal: none, the line, or a summary and the line.
    std::vector<std::string> note(const std::string& peerId, const std::string& line, Time now);
    // The summary still owed for the peer, if any; the peer is forgotten.
    std::optional<std::string> forget(const std::string& peerId);

private:
    struct Entry {
        Time since;
        uint64_t held = 0;
    };
    static std::string summary(const std::string& peerId, uint64_t held);

    const std::chrono::milliseconds interval_;
    std::unordered_map<std::string, Entry> byPeer_;
};

}  // namespace plimo::net
