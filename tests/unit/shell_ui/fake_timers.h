/*
 * Timers register in timers_ when built and remove themselves when destroyed, so the timers of a
 * destroyed owner cannot fire. A callback may start, cancel or destroy timers, and advance picks
 * up any timer that becomes due before its end.
 */
#pragma once

#include "presentation/common/timing/one_shot_timer.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

// A hand-driven clock: timers made by factory() fire only inside advance(), in time order.
class FakeClock {
public:
    using ms = std::chrono::milliseconds;

    OneShotTimerFactory factory() {
        return [this] { return std::make_unique<Timer>(*this); };
    }

    ms now() const { return now_; }

    void advance(ms by) {
        const ms end = now_ + by;
        // The scan restarts after each callback because the callback may have changed timers_.
        // Example: from 0, advance(500ms) with a timer due at 400 that restarts itself for 300 ms.
        // It fires at 400, its new due time of 700 lies past 500, so the loop stops and now_
        // becomes 500.
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : timers_) {
                // On a tie, the timer found first in timers_ wins, because only a strictly smaller
                // due time replaces next.
                if (t->active && t->due <= end && (!next || t->due < next->due)) {
                    next = t;
                }
            }
            if (!next) {
                break;
            }
            now_ = next->due;
            next->active = false;
            // The callback is moved out and active is cleared before the call, so a timer can
            // restart itself from inside its own callback.
            auto callback = std::move(next->callback);
            callback();
        }
        now_ = end;
    }

private:
    struct Timer final : OneShotTimer {
        explicit Timer(FakeClock& c) : clock(c) { clock.timers_.push_back(this); }
        ~Timer() override { std::erase(clock.timers_, this); }
        void start(ms delay, std::function<void()> onTimeout) override {
            due = clock.now_ + delay;
            callback = std::move(onTimeout);
            active = true;
        }
        void cancel() override { active = false; }
        bool isActive() const override { return active; }

        FakeClock& clock;
        ms due{0};
        std::function<void()> callback;
        bool active = false;
    };

    ms now_{0};
    std::vector<Timer*> timers_;
};
