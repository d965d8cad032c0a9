/*
 * Limits how many lines a flood of refusals can put in the log. It keeps one window per key and
 * one window shared by all keys. note decides what to log for each event: nothing, the line
 * itself, or owed summaries followed by the line. due and forget pay out per-key counts whose
 * window has ended. rollAll closes the shared window and reports the overall count. note runs
 * rollAll before its own checks and due runs it after its own summaries, so per-key summaries come
 * before the overall one.
 */
#include "net/refusal_log.h"

namespace plimo::net {

void RefusalLog::rollAll(Time now, std::vector<std::string>& lines) {
    // A default allSince_ means no window has started yet, so the first call starts one at once.
    if (allSince_ != Time{} && now - allSince_ < interval_) {
        return;
    }
    if (allHeld_ > 0) {
        lines.push_back(summary("other " + keys_, allHeld_));
    }
    allSince_ = now;
    allLines_ = 0;
    allHeld_ = 0;
}

std::vector<std::string> RefusalLog::note(const std::string& key, const std::string& line,
                                          Time now) {
    std::vector<std::string> lines;
    rollAll(now, lines);
    auto it = byKey_.find(key);
    // Inside the key's window the line is only counted. With a 1 s interval, lines at t=0 and
    // t=0.4 s give one full line and held=1.
    if (it != byKey_.end() && now - it->second.since < interval_) {
        ++it->second.held;
        return lines;
    }
    // The shared budget is spent. The key's own count moves into allHeld_ and its entry goes, so
    // each held line is summed in exactly one place.
    if (allLines_ >= linesPerInterval_) {
        // Many keys at once (a flood from many addresses or identities): one count for all.
        if (it != byKey_.end()) {
            allHeld_ += it->second.held;
            byKey_.erase(it);
        }
        ++allHeld_;
        return lines;
    }
    ++allLines_;
    // The key's previous window left lines uncounted in the log; their summary goes before the new
    // line.
    if (it != byKey_.end() && it->second.held > 0) {
        lines.push_back(summary(key, it->second.held));
    }
    // The map is pruned of expired keys once it reaches four times the budget: 80 entries with the
    // default of 20.
    if (byKey_.size() >= 4 * size_t{linesPerInterval_}) {
        for (auto& owed : due(now)) {
            lines.push_back(std::move(owed));
        }
    }
    // A key's window restarts only at a line logged in full, never at a counted one.
    byKey_[key] = {now, 0};
    lines.push_back(line);
    return lines;
}

std::optional<std::string> RefusalLog::forget(const std::string& key) {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) {
        return std::nullopt;
    }
    const uint64_t held = it->second.held;
    byKey_.erase(it);
    if (held == 0) {
        return std::nullopt;
    }
    return summary(key, held);
}

std::vector<std::string> RefusalLog::due(Time now) {
    std::vector<std::string> lines;
    for (auto it = byKey_.begin(); it != byKey_.end();) {
        // Keys still inside their window stay and keep their count.
        if (now - it->second.since < interval_) {
            ++it;
            continue;
        }
        if (it->second.held > 0) {
            lines.push_back(summary(it->first, it->second.held));
        }
        // Expired keys go whether or not they held anything, so the map does not keep idle keys.
        it = byKey_.erase(it);
    }
    rollAll(now, lines);
    return lines;
}

std::string RefusalLog::summary(const std::string& from, uint64_t held) const {
    return "[PeerNetwork] " + verb_ + " " + std::to_string(held) + " more " + things_ + " from " +
           from;
}

}  // namespace plimo::net
