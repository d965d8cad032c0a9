// Lines a peer can cause (refusals of its frames, its connections closed),
// logged so that a flood of them cannot grow the log: per key (a peer, an
// address) the first line of an interval in full, the others counted and
// summed up in one line once the interval is over (at the key's next line,
// at due(), or when the key is forgotten). Across all keys at most
// `linesPerInterval` lines go in full per interval; the others are counted
// in one line for all of them. Keys whose interval is over are dropped.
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

    // Summaries read "[PeerNetwork] <verb> <n> more <things> from <key>", and
    // "... from other <keys>" for the overall count.
    explicit RefusalLog(std::chrono::milliseconds interval, std::string verb = "refused",
                        std::string things = "frames", std::string keys = "peers",
                        uint32_t linesPerInterval = 20)
        : interval_(interval),
          verb_(std::move(verb)),
          things_(std::move(things)),
          keys_(std::move(keys)),
          linesPerInterval_(linesPerInterval) {}

    // The lines to log for this one: none, the line, or summaries and the line.
    std::vector<std::string> note(const std::string& key, const std::string& line, Time now);
    // The summary still owed for the key, if any; the key is forgotten.
    std::optional<std::string> forget(const std::string& key);
    // The summaries owed for intervals that are over.
    std::vector<std::string> due(Time now);

private:
    struct Entry {
        Time since;
        uint64_t held = 0;
    };
    std::string summary(const std::string& from, uint64_t held) const;
    void rollAll(Time now, std::vector<std::string>& lines);

    const std::chrono::milliseconds interval_;
    const std::string verb_;
    const std::string things_;
    const std::string keys_;
    const uint32_t linesPerInterval_;
    std::unordered_map<std::string, Entry> byKey_;
    Time allSince_{};
    uint32_t allLines_ = 0;  // in full, this interval
    uint64_t allHeld_ = 0;   // counted for no key of their own
};

}  // namespace plimo::net
