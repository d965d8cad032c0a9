// Live progress of running transfers: speed over a sliding window, time
// left, and how often a progress event may be posted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace plimo::events {

struct ProgressSnapshot {
    uint64_t transferredSize = 0;
    uint64_t totalSize = 0;
    uint64_t transferSpeed = 0;           // bytes per second
    uint64_t estimatedRemainingTime = 0;  // milliseconds
};

class ProgressTracker {
public:
    using Clock = std::function<int64_t()>;    // milliseconds, monotonic
    using Key = std::pair<int32_t, uint64_t>;  // direction, transfer id

    static constexpr int64_t kWindowMs = 3000;

    explicit ProgressTracker(Clock clock) : clock_(std::move(clock)) {}

    struct Update {
        ProgressSnapshot snapshot;
        bool publish = false;  // the throttle lets an event through now
        // When held back: in how many ms to call takeHeld(), so that the last
        // count is shown even when no further update comes. 0: nothing to do
        // (published, or a call is already due).
        int64_t takeHeldInMs = 0;
    };
    // `minIntervalMs`: least time between two published updates of one transfer.
    Update record(const Key& key, uint64_t transferred, uint64_t total, int64_t minIntervalMs);
    // The update held back since the last published one, now counted as
    // published; nothing when none was held back.
    std::optional<ProgressSnapshot> takeHeld(const Key& key);
    std::optional<ProgressSnapshot> current(const Key& key) const;
    void forget(const Key& key);

private:
    struct Sample {
        int64_t atMs;
        uint64_t bytes;
    };
    struct Entry {
        std::deque<Sample> samples;
        ProgressSnapshot snapshot;
        std::optional<int64_t> lastPublishedMs;
        bool held = false;         // the snapshot was not published
        bool takeHeldDue = false;  // a takeHeld() call is on its way
    };

    Clock clock_;
    std::map<Key, Entry> entries_;
};

}  // namespace plimo::events
