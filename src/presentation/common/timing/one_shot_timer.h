#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A restartable one-shot timer. Views' helpers take a factory of these so tests can drive
// time by hand.
class OneShotTimer {
public:
    virtual ~OneShotTimer() = default;
    // Cancels any pending run, then calls `onTimeout` once after `delay`.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

using OneShotTimerFactory = std::function<std::unique_ptr<OneShotTimer>()>;

// Timers of the Qt event loop.
OneShotTimerFactory qtOneShotTimerFactory();
