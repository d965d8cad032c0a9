#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// Time as the app sees it: the wall clock, a monotonic clock and one-shot timers.
// Code takes a Clock (Clock::system() by default) so tests can move time by hand.
class Clock {
public:
    // A started one-shot timer. Destroying it cancels it; that is safe from its own callback.
    class Timer {
    public:
        virtual ~Timer() = default;
    };

    virtual ~Clock() = default;

    // Wall time, in UTC.
    virtual QDateTime now() const = 0;
    // Time that only moves forward, from an arbitrary origin.
    virtual std::chrono::microseconds monotonic() const = 0;
    // Calls `onTimeout` once after `delay`, unless the returned timer is destroyed first.
    virtual std::unique_ptr<Timer> start(std::chrono::milliseconds delay,
                                         std::function<void()> onTimeout) = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    qint64 monotonicMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic()).count();
    }

    // The clock of the running program (QDateTime, a steady clock, QTimer).
    static Clock& system();
};

// A restartable one-shot timer on a clock.
class OneShot {
public:
    explicit OneShot(Clock& clock = Clock::system()) : clock_(&clock) {}

    // Cancels any pending run, then calls `onTimeout` once after `delay`.
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout);
    void cancel() { timer_.reset(); }
    bool isActive() const { return timer_ != nullptr; }

private:
    Clock* clock_;
    std::unique_ptr<Clock::Timer> timer_;
};
