#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bridge/core_error.h"
#include "common/async/completion.h"
#include "common/error/result.h"
#include "core2app/ffi.pb.h"

// One waiting call: completed at most once, with the reply or the client's error.
using PendingCall = Completion<CoreResult<core2app::FFIResponse>>;

// Waiting calls by request id, remembering the order in which they were added.
class PendingCallTable {
public:
    bool contains(const std::string& id) const { return calls_.contains(id); }
    bool empty() const { return calls_.empty(); }
    std::size_t size() const { return calls_.size(); }

    void insert(const std::string& id, PendingCall call) {
        calls_.emplace(id, Entry{nextSequence_++, std::move(call)});
    }

    // Removes and returns the call of `id`, or none.
    std::optional<PendingCall> take(const std::string& id) {
        const auto found = calls_.find(id);
        if (found == calls_.end()) {
            return std::nullopt;
        }
        auto call = std::move(found->second.call);
        calls_.erase(found);
        return call;
    }

    // Removes `id` only while it still maps to `call`.
    void remove(const std::string& id, const PendingCall& call) {
        const auto found = calls_.find(id);
        if (found != calls_.end() && found->second.call == call) {
            calls_.erase(found);
        }
    }

    // Empties the table; the calls in insertion order.
    std::vector<PendingCall> takeAll() {
        std::vector<std::pair<uint64_t, PendingCall>> ordered;
        ordered.reserve(calls_.size());
        for (auto& [id, entry] : calls_) {
            ordered.emplace_back(entry.sequence, std::move(entry.call));
        }
        calls_.clear();
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<PendingCall> calls;
        calls.reserve(ordered.size());
        for (auto& [sequence, call] : ordered) {
            calls.push_back(std::move(call));
        }
        return calls;
    }

private:
    struct Entry {
        uint64_t sequence;
        PendingCall call;
    };
    std::unordered_map<std::string, Entry> calls_;
    uint64_t nextSequence_ = 0;
};
