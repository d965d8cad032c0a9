/*
 * Keeps a deque of recent (time, bytes) samples for each transfer key, and record() derives speed
 * and time left from them. It also throttles events: record() either lets one through now, or
 * marks the snapshot held and, once per hold, returns a delay after which the caller should call
 * takeHeld(). current() reads the last snapshot without touching the throttle, and forget() drops
 * a finished transfer's entry.
 */
#include "events/progress_tracker.h"

#include <algorithm>

namespace plimo::events {

ProgressTracker::Update ProgressTracker::record(const Key& key, uint64_t transferred,
                                                uint64_t total, int64_t minIntervalMs) {
    const int64_t now = clock_();
    Entry& entry = entries_[key];
    // Bytes can go back when a file restarts; the window starts over then.
    if (!entry.samples.empty() && transferred < entry.samples.back().bytes) {
        entry.samples.clear();
    }
    entry.samples.push_back({now, transferred});
    // At least two samples are kept even when they are older than the window, so a speed can still
    // be computed after a long gap; samples at 0 and 5000 ms both stay.
    while (entry.samples.size() > 2 && now - entry.samples.front().atMs > kWindowMs) {
        entry.samples.pop_front();
    }

    ProgressSnapshot& snapshot = entry.snapshot;
    snapshot.transferredSize = transferred;
    snapshot.totalSize = total;
    const Sample& oldest = entry.samples.front();
    const int64_t spanMs = now - oldest.atMs;
    // A single sample (first update, or just after a restart) gives a zero span and keeps the
    // previous speed. For example, 3,000,000 more bytes over 1500 ms give 2,000,000 bytes per
    // second.
    if (spanMs > 0) {
        snapshot.transferSpeed =
            (transferred - oldest.bytes) * 1000 / static_cast<uint64_t>(spanMs);
    }
    const uint64_t remaining = total > transferred ? total - transferred : 0;
    snapshot.estimatedRemainingTime =
        snapshot.transferSpeed > 0 ? remaining * 1000 / snapshot.transferSpeed : 0;

    Update update{snapshot, false, 0};
    if (!entry.lastPublishedMs || now - *entry.lastPublishedMs >= minIntervalMs) {
        entry.lastPublishedMs = now;
        entry.held = false;
        update.publish = true;
        return update;
    }
    entry.held = true;
    if (!entry.takeHeldDue) {
        entry.takeHeldDue = true;
        // Example: last published at 1000 ms with a 500 ms interval and now 1200 ms gives 300 ms.
        // The floor of 1 keeps the delay from being 0, which means nothing to do.
        update.takeHeldInMs = std::max<int64_t>(1, *entry.lastPublishedMs + minIntervalMs - now);
    }
    return update;
}

std::optional<ProgressSnapshot> ProgressTracker::takeHeld(const Key& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    Entry& entry = found->second;
    entry.takeHeldDue = false;
    if (!entry.held) {
        return std::nullopt;
    }
    entry.held = false;
    // Counting the held snapshot as published restarts the interval, so a record() within
    // minIntervalMs after this is held again.
    entry.lastPublishedMs = clock_();
    return entry.snapshot;
}

std::optional<ProgressSnapshot> ProgressTracker::current(const Key& key) const {
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
        return std::nullopt;
    }
    return found->second.snapshot;
}

void ProgressTracker::forget(const Key& key) {
    entries_.erase(key);
}

}  // namespace plimo::events
