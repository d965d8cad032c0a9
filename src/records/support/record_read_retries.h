#pragma once

#include <QtGlobal>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/time/clock.h"

// The waits before the reads that follow a failed record read, per record: 0.5 s, 1 s and 2 s
// after the first, second and third failure in a row; after the fourth the record is left as it
// is. The owner reads and says how each read ended; this keeps the failures and the timers.
class RecordReadRetries {
public:
    static constexpr std::array<std::chrono::milliseconds, 3> kDelays{
        std::chrono::milliseconds(500), std::chrono::milliseconds(1000),
        std::chrono::milliseconds(2000)};

    // `read` is called with a record's id when its wait ends; `clock` must outlive this.
    RecordReadRetries(Clock& clock, std::function<void(qint64 id)> read);
    RecordReadRetries(const RecordReadRetries&) = delete;
    RecordReadRetries& operator=(const RecordReadRetries&) = delete;

    // The read of `id` failed: waits before the next one, unless this was the last failure
    // allowed or the retries ended; whether it waits.
    bool failed(qint64 id);
    // A read of `id` starts that stands for the next one: a wait ends without a read, the
    // failures so far still count.
    void readStarts(qint64 id);
    // Forgets the failures of `id` and drops its wait: it was read, or something newer came.
    void forget(qint64 id);
    // The retries of `id` end; with `reading`, the read that runs is not tried again when it
    // fails.
    void end(qint64 id, bool reading);
    // Forgets every record; no wait is left.
    void clear() { entries_.clear(); }

    // Whether `id` failed since it was last forgotten, or its retries ended while it is read.
    bool contains(qint64 id) const { return entries_.count(id) != 0; }
    std::vector<qint64> ids() const;

private:
    struct Entry {
        int failures = 0;
        // The read that runs answers for a record whose retries ended.
        bool ended = false;
        std::unique_ptr<Clock::Timer> timer;
    };

    Clock& clock_;
    std::function<void(qint64)> read_;
    std::unordered_map<qint64, Entry> entries_;
};
