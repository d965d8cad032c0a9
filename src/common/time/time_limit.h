#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "common/async/completion.h"
#include "common/time/clock.h"

namespace time_limit_detail {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

template <class T>
QCoro::Task<void> forward(QCoro::Task<T> task, Completion<Outcome<T>> done) {
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    done.complete(std::move(outcome));
}

}  // namespace time_limit_detail

// Awaits `task`, or gives `timedOut` when it has not finished within `limit` on `clock`.
// A task that finishes later is left to run; its value is dropped. What the task throws in
// time is rethrown here.
template <class T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, Clock& clock, std::chrono::milliseconds limit,
                             T timedOut) {
    using Outcome = time_limit_detail::Outcome<T>;
    Completion<Outcome> done;
    std::unique_ptr<Clock::Timer> timer =
        clock.start(limit, [done, timedOut = std::move(timedOut)] {
            Outcome outcome;
            outcome.value = timedOut;
            done.complete(std::move(outcome));
        });
    time_limit_detail::forward<T>(std::move(task), done);
    Outcome outcome = co_await done.wait();
    // Safe even when the timer's own callback is running this continuation.
    timer.reset();
    if (outcome.failure) {
        std::rethrow_exception(outcome.failure);
    }
    co_return std::move(*outcome.value);
}

// Completes after `delay` on `clock`.
QCoro::Task<void> delayFor(Clock& clock, std::chrono::milliseconds delay);
