#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "shared/network/discovery_failure.h"

// Time as discovery sees it: one-shot timers and a monotonic clock.
// Tests replace it with a manual one.
class DiscoveryScheduler {
public:
    // Destroying the handle cancels the timer.
    class TimerHandle {
    public:
        virtual ~TimerHandle() = default;
    };

    virtual ~DiscoveryScheduler() = default;

    virtual std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                                    std::function<void()> callback) = 0;
    virtual std::chrono::microseconds now() const = 0;

    // The scheduler of the running program (QTimer, steady clock).
    static DiscoveryScheduler& system();
};

// Completes after `delay`.
QCoro::Task<void> delayFor(DiscoveryScheduler& scheduler, std::chrono::milliseconds delay);

// Awaits `step`; fails with a time-out when it has not finished within `limit`.
// A step that finishes after the limit is left to run; its result is dropped.
QCoro::Task<MaybeFailure> withTimeLimit(DiscoveryScheduler& scheduler,
                                        QCoro::Task<MaybeFailure> step,
                                        std::chrono::milliseconds limit, QString what);
