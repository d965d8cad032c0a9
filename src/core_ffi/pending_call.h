#pragma once

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core2app/ffi.pb.h"
#include "core_ffi/core_ffi_error.h"

// What one core call ends with: exactly one of the two is present.
struct CoreFfiCallResult {
    std::optional<core2app::FFIResponse> response;
    std::optional<CoreFfiError> error;
};

// The promise of one waiting call. It is fulfilled at most once; the
// coroutine that waits on it is resumed when it is.
class PendingCall {
public:
    bool isFulfilled() const { return result_.has_value(); }

    // Does nothing when already fulfilled.
    void fulfil(CoreFfiCallResult result) {
        if (result_) {
            return;
        }
        result_ = std::move(result);
        if (auto waiter = std::exchange(waiter_, {})) {
            waiter.resume();  // may release this object; nothing is touched afterwards
        }
    }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}
        bool await_ready() const noexcept { return call_->isFulfilled(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { call_->waiter_ = waiter; }
        CoreFfiCallResult await_resume() { return std::move(*call_->result_); }

    private:
        std::shared_ptr<PendingCall> call_;
    };

private:
    std::optional<CoreFfiCallResult> result_;
    std::coroutine_handle<> waiter_;
};

// Waiting calls by request id, remembering the order in which they were added.
class PendingCallTable {
public:
    bool contains(const std::string& id) const { return calls_.contains(id); }
    bool empty() const { return calls_.empty(); }
    std::size_t size() const { return calls_.size(); }

    void insert(const std::string& id, std::shared_ptr<PendingCall> call) {
        calls_.emplace(id, Entry{nextSequence_++, std::move(call)});
    }

    // Removes and returns the call of `id`, or null.
    std::shared_ptr<PendingCall> take(const std::string& id) {
        const auto found = calls_.find(id);
        if (found == calls_.end()) {
            return nullptr;
        }
        auto call = std::move(found->second.call);
        calls_.erase(found);
        return call;
    }

    // Removes `id` only while it still maps to `call`.
    void remove(const std::string& id, const PendingCall* call) {
        const auto found = calls_.find(id);
        if (found != calls_.end() && found->second.call.get() == call) {
            calls_.erase(found);
        }
    }

    // Empties the table; the calls in insertion order.
    std::vector<std::shared_ptr<PendingCall>> takeAll() {
        std::vector<std::pair<uint64_t, std::shared_ptr<PendingCall>>> ordered;
        ordered.reserve(calls_.size());
        for (auto& [id, entry] : calls_) {
            ordered.emplace_back(entry.sequence, std::move(entry.call));
        }
        calls_.clear();
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::shared_ptr<PendingCall>> calls;
        calls.reserve(ordered.size());
        for (auto& [sequence, call] : ordered) {
            calls.push_back(std::move(call));
        }
        return calls;
    }

private:
    struct Entry {
        uint64_t sequence;
        std::shared_ptr<PendingCall> call;
    };
    std::unordered_map<std::string, Entry> calls_;
    uint64_t nextSequence_ = 0;
};
