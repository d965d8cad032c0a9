/*
 * Keeps a failure count and a retry timer per record: failed arms a timer whose delay grows with
 * the count, while readStarts, forget and end cancel or close that retry. Each timer is owned by
 * its entry, so erasing the entry drops the wait.
 */
#include "records/support/record_read_retries.h"

RecordReadRetries::RecordReadRetries(Clock& clock, std::function<void(qint64 id)> read)
    : clock_(clock), read_(std::move(read)) {}

bool RecordReadRetries::failed(qint64 id) {
    auto it = entries_.find(id);
    // A first failure makes 1 and waits kDelays[0], 500 ms; a fourth makes 4, which exceeds 3, so
    // it gives up and erases the entry.
    const int failures = it == entries_.end() ? 1 : it->second.failures + 1;
    const bool ended = it != entries_.end() && it->second.ended;
    if (ended || failures > static_cast<int>(kDelays.size())) {
        if (it != entries_.end()) {
            entries_.erase(it);
        }
        return false;
    }
    Entry& entry = entries_[id];
    entry.failures = failures;
    entry.ended = false;
    // The callback looks the id up again instead of holding the entry, since the entry may have
    // been erased by then.
    entry.timer = clock_.start(kDelays.at(static_cast<size_t>(failures - 1)), [this, id] {
        auto waiting = entries_.find(id);
        if (waiting == entries_.end()) {
            return;
        }
        // The timer is dropped but the entry stays, so the failure count carries into the next
        // failure.
        waiting->second.timer.reset();
        read_(id);
    });
    return true;
}

void RecordReadRetries::readStarts(qint64 id) {
    if (auto it = entries_.find(id); it != entries_.end()) {
        it->second.timer.reset();
    }
}

void RecordReadRetries::forget(qint64 id) {
    entries_.erase(id);
}

void RecordReadRetries::end(qint64 id, bool reading) {
    if (!reading) {
        entries_.erase(id);
        return;
    }
    Entry& entry = entries_[id];
    // The entry is kept so that a failure of the running read finds ended and is not retried.
    entry.ended = true;
    entry.timer.reset();
}

std::vector<qint64> RecordReadRetries::ids() const {
    std::vector<qint64> ids;
    ids.reserve(entries_.size());
    for (const auto& [id, entry] : entries_) {
        ids.push_back(id);
    }
    return ids;
}
