#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A value that arrives once and can be awaited by any number of coroutines.
// Single-threaded: complete() resumes the waiters synchronously, in order.
template <class T>
class Completion {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    bool isDone() const { return state_->value.has_value(); }

    // Returns false when a value was already set (the new one is dropped).
    bool complete(T value) const {
        if (state_->value) {
            return false;
        }
        state_->value = std::move(value);
        auto keep = state_;
        auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto handle : waiters) {
            handle.resume();
        }
        return true;
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };

    Awaiter wait() const { return Awaiter{state_}; }

    // The same completion (a copy of this one), not an equal value.
    bool operator==(const Completion& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
