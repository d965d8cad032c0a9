/*
 * Suspends the caller until a timer started on the given clock fires.
 */
#include "common/time/time_limit.h"

QCoro::Task<void> delayFor(Clock& clock, std::chrono::milliseconds delay) {
    Completion<bool> fired;
    auto timer = clock.start(delay, [fired] { fired.complete(true); });
    co_await fired.wait();
}
