#pragma once

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "common/time/clock.h"

// Time that moves only when the test advances it. Timers fire inside advance(), in the order
// they fall due (ties in the order they were started). Reading the time is safe from any
// thread; timers and advance() belong to the test's thread.
class FakeClock final : public Clock {
public:
    using ms = std::chrono::milliseconds;

    FakeClock() : FakeClock(QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc())) {}
    explicit FakeClock(QDateTime wallStart) : wallStart_(std::move(wallStart)) {}
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    QDateTime now() const override {
        std::lock_guard lock(mutex_);
        const QDateTime wall =
            wallStart_.addMSecs(std::chrono::duration_cast<ms>(state_->now - wallSetAt_).count());
        state_->now += readStep_;
        return wall;
    }
    std::chrono::microseconds monotonic() const override {
        std::lock_guard lock(mutex_);
        const auto time = state_->now;
        state_->now += readStep_;
        return time;
    }

    std::unique_ptr<Timer> start(ms delay, std::function<void()> onTimeout) override {
        const Key key{current() + std::chrono::microseconds(delay), state_->nextId++};
        state_->timers.emplace(key, std::move(onTimeout));
        return std::make_unique<Handle>(state_, key);
    }

    // Time moved on since the clock was made.
    ms elapsed() const { return std::chrono::duration_cast<ms>(current()); }

    // From now on every read of the time moves it on by `step` once read (a clock that is
    // never read twice at the same instant). Reads fire no timers.
    void setReadStep(ms step) {
        std::lock_guard lock(mutex_);
        readStep_ = step;
    }

    // Sets the wall time from now on, without moving the monotonic time or firing timers.
    void setNow(QDateTime wall) {
        std::lock_guard lock(mutex_);
        wallStart_ = std::move(wall);
        wallSetAt_ = state_->now;
    }

    // Moves time forward, firing every timer that falls due on the way.
    void advance(ms by) {
        const auto end = current() + std::chrono::microseconds(by);
        auto& timers = state_->timers;
        while (!timers.empty() && timers.begin()->first.first <= end) {
            auto first = timers.begin();
            moveTo(first->first.first);
            // A fired timer leaves the table; its handle's later erase finds nothing.
            auto callback = std::move(first->second);
            timers.erase(first);
            callback();
        }
        moveTo(end);
    }

    int pendingTimers() const { return static_cast<int>(state_->timers.size()); }

private:
    using Key = std::pair<std::chrono::microseconds, quint64>;
    struct State {
        std::chrono::microseconds now{0};
        quint64 nextId = 0;
        std::map<Key, std::function<void()>> timers;
    };

    // May outlive the clock: a timer kept after the clock is gone cancels nothing.
    class Handle final : public Timer {
    public:
        Handle(std::weak_ptr<State> state, Key key) : state_(std::move(state)), key_(key) {}
        ~Handle() override {
            if (auto state = state_.lock()) {
                state->timers.erase(key_);
            }
        }

    private:
        std::weak_ptr<State> state_;
        Key key_;
    };

    std::chrono::microseconds current() const {
        std::lock_guard lock(mutex_);
        return state_->now;
    }
    // Never back: reads may have moved time past a timer's due time.
    void moveTo(std::chrono::microseconds time) {
        std::lock_guard lock(mutex_);
        state_->now = std::max(state_->now, time);
    }

    mutable std::mutex mutex_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    QDateTime wallStart_;
    std::chrono::microseconds wallSetAt_{0};
    std::chrono::microseconds readStep_{0};
};
