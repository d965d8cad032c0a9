/*
 * Runs one timer contract against two clocks: the process-wide system clock, reached through a
 * view that does not own it, and FakeClock, whose time moves only when the test advances it.
 * passUntil hides that difference. On the fake it steps 10 ms at a time, for at most 1000 steps,
 * and otherwise it spins the Qt event loop for up to 5 s. The parameterized tests cover due order,
 * cancelling a timer by destroying it, a timer destroyed from its own callback, OneShot restarts,
 * and time moving forward. Separate tests drive withTimeLimit over coroutines on a FakeClock and
 * check FakeClock's wall-time and read-step controls.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/time/clock.h"
#include "common/time/time_limit.h"
#include "support/fake_clock.h"

using namespace std::chrono_literals;

namespace {

// One clock under test and a way to let its time pass.
struct ClockUnderTest {
    // Becomes the suffix of each test's name, through the naming lambda of
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Called once per test, so each test gets a clock with no timers left over from another test.
    std::function<std::unique_ptr<Clock>()> make;
};

// Lets time pass on `clock` until `done` holds: by hand on the fake, on the event loop otherwise.
bool passUntil(Clock& clock, const std::function<bool()>& done) {
    // Only a FakeClock takes the manual path; any other clock needs real events to fire its
    // timers.
    if (auto* fake = dynamic_cast<FakeClock*>(&clock)) {
        // The limit is 1000 steps of 10 ms, which is 10 s of fake time. `done` is checked before
        // each step, so the clock stops at the first step where the condition holds.
        for (int step = 0; step < 1000 && !done(); ++step) {
            fake->advance(10ms);
        }
        // Asked again because the loop may also end by reaching its step limit.
        return done();
    }
    // qWaitFor processes events until `done` is true or 5000 ms pass, and returns the last answer.
    return QTest::qWaitFor(done, 5000);
}

// The system clock is a process-wide object; this hands it out without owning it.
class SystemClockView final : public Clock {
public:
    // Every member forwards to Clock::system(), so destroying this view leaves the shared clock
    // and its timers alone.
    QDateTime now() const override { return Clock::system().now(); }
    std::chrono::microseconds monotonic() const override { return Clock::system().monotonic(); }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay,
                                 std::function<void()> onTimeout) override {
        return Clock::system().start(delay, std::move(onTimeout));
    }
};

class ClockContract : public ::testing::TestWithParam<ClockUnderTest> {
protected:
    // GetParam is valid in a TEST_P fixture's constructor, so the clock already exists when the
    // test body runs.
    std::unique_ptr<Clock> clock = GetParam().make();
};

TEST_P(ClockContract, TimersFireInDueOrderAndADestroyedOneNever) {
    std::vector<std::string> fired;
    // The timers are started out of due order, so the order they fire in shows sorting by due time
    // rather than by start.
    auto late = clock->start(60ms, [&] { fired.push_back("late"); });
    auto cancelled = clock->start(20ms, [&] { fired.push_back("cancelled"); });
    auto early = clock->start(10ms, [&] { fired.push_back("early"); });
    // This timer is destroyed before its 20 ms are up, so "cancelled" must never appear, even
    // between the other two.
    cancelled.reset();
    ASSERT_TRUE(passUntil(*clock, [&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "late"}));
}

TEST_P(ClockContract, ATimerMayBeDestroyedByItsOwnCallback) {
    // Declared before start() so that the callback can reset the very timer that is running it.
    std::unique_ptr<Clock::Timer> self;
    int runs = 0;
    self = clock->start(10ms, [&] {
        ++runs;
        self.reset();
    });
    ASSERT_TRUE(passUntil(*clock, [&] { return runs == 1; }));
    // An empty pointer shows that the reset inside the callback took effect, and runs == 1 shows
    // the callback ran exactly once.
    EXPECT_FALSE(self);
}

TEST_P(ClockContract, OneShotRestartsAndItsCallbackMayRestartOrEndIt) {
    struct Case {
        const char* what;
        int restartsFromCallback;
        bool destroyedByCallback;
    };
    for (const Case& c :
         {Case{"restarted by its callback", 2, false}, Case{"ended by its callback", 0, true}}) {
        SCOPED_TRACE(c.what);
        // Held in a unique_ptr so that the second case's callback can destroy it through reset().
        auto timer = std::make_unique<OneShot>(*clock);
        std::vector<std::string> fired;
        timer->start(10ms, [&] { fired.push_back("replaced"); });
        // The lambda captures itself by reference so that it can hand itself to a restart.
        std::function<void()> onTimeout = [&] {
            fired.push_back("run");
            // Trace for 2 restarts: fired sizes 1 and 2 restart the timer and size 3 falls
            // through. That gives three runs, with the timer left alive and inactive.
            if (static_cast<int>(fired.size()) <= c.restartsFromCallback) {
                timer->start(10ms, onTimeout);
            } else if (c.destroyedByCallback) {
                timer.reset();
            }
        };
        timer->start(20ms, onTimeout);  // replaces the first run
        EXPECT_TRUE(timer->isActive());
        // 3 runs for the restarting case, 1 for the case that ends the timer.
        const std::size_t runs = c.restartsFromCallback + 1;
        ASSERT_TRUE(passUntil(*clock, [&] { return fired.size() >= runs; }));
        EXPECT_EQ(fired, std::vector<std::string>(runs, "run"));
        EXPECT_EQ(timer == nullptr, c.destroyedByCallback);
        if (timer) {
            EXPECT_FALSE(timer->isActive());
        }
    }
}

TEST_P(ClockContract, TimeMovesForwardWithTheTimers) {
    const auto startedAt = clock->monotonic();
    const QDateTime wallAt = clock->now();
    bool fired = false;
    auto timer = clock->start(50ms, [&] { fired = true; });
    ASSERT_TRUE(passUntil(*clock, [&] { return fired; }));
    // On the fake clock, five 10 ms steps reach the 50 ms timer, so the monotonic difference is
    // exactly 50 ms there.
    EXPECT_GE(clock->monotonic() - startedAt, 50ms);
    EXPECT_GE(wallAt.msecsTo(clock->now()), 40);  // the wall clock may be coarser
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockContract,
    ::testing::Values(ClockUnderTest{"system", [] { return std::make_unique<SystemClockView>(); }},
                      ClockUnderTest{"fake", [] { return std::make_unique<FakeClock>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Suspends on the clock's delay and then gives `value`, so how long it takes depends only on that
// clock.
QCoro::Task<int> valueAfter(Clock& clock, std::chrono::milliseconds delay, int value) {
    co_await delayFor(clock, delay);
    co_return value;
}

QCoro::Task<int> failureAfter(Clock& clock, std::chrono::milliseconds delay) {
    co_await delayFor(clock, delay);
    // Thrown after the delay, so the failure reaches whoever awaits the task at that time.
    throw std::runtime_error("step failed");
}

// Both fields empty means no answer yet; each outcome sets exactly one of them.
struct Awaited {
    std::optional<int> value;
    std::optional<std::string> failure;
};

// Turns the task's outcome into data that the test can inspect. `out` is shared between this
// coroutine and the test.
QCoro::Task<void> awaitInto(QCoro::Task<int> task, std::shared_ptr<Awaited> out) {
    try {
        out->value = co_await std::move(task);
    } catch (const std::exception& error) {
        out->failure = error.what();
    }
}

TEST(TimeLimit, GivesTheValueInTimeOrTheTimedOutOneAtTheLimit) {
    struct Case {
        const char* what;
        std::chrono::milliseconds taskTakes;
        bool taskFails;
        std::chrono::milliseconds settlesAt;  // when the limited task has its answer
        std::optional<int> value;
        std::optional<std::string> failure;
    };
    // Each case runs under a 200 ms limit with -1 as the timed-out value. A 199 ms task still
    // gives 7, while a 500 ms task settles at 200 ms with -1.
    const Case cases[] = {
        {"in time", 100ms, false, 100ms, 7, std::nullopt},
        {"just in time", 199ms, false, 199ms, 7, std::nullopt},
        {"too late", 500ms, false, 200ms, -1, std::nullopt},
        {"a failure in time is passed on", 50ms, true, 50ms, std::nullopt, "step failed"},
        {"a failure after the limit is dropped", 300ms, true, 200ms, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        auto task =
            c.taskFails ? failureAfter(clock, c.taskTakes) : valueAfter(clock, c.taskTakes, 7);
        auto out = std::make_shared<Awaited>();
        awaitInto(withTimeLimit<int>(std::move(task), clock, 200ms, -1), out);

        // Stopping 1 ms short shows that nothing settled early; the next millisecond must bring
        // the answer.
        clock.advance(c.settlesAt - 1ms);
        EXPECT_FALSE(out->value || out->failure);
        clock.advance(1ms);
        EXPECT_EQ(out->value, c.value);
        EXPECT_EQ(out->failure, c.failure);
        // The limit's timer is gone once the answer is in; a late task still runs to its end.
        clock.advance(1s);
        // After one more second, even the 500 ms task has ended, so neither the limit's timer nor
        // the task's delay is left.
        EXPECT_EQ(clock.pendingTimers(), 0);
        // A late task finishing does not overwrite the -1 already given.
        EXPECT_EQ(out->value, c.value);
    }
}

// 40 ms before setNow and 59 ms after it leave the 100 ms timer 1 ms short. That shows setNow
// moved neither the monotonic time nor the timer.
TEST(FakeClock, WallTimeCanBeSetWithoutMovingTheMonotonicTimeOrTheTimers) {
    FakeClock clock(QDateTime(QDate(2026, 3, 4), QTime(5, 6), QTimeZone::utc()));
    bool fired = false;
    auto timer = clock.start(100ms, [&] { fired = true; });
    clock.advance(40ms);
    clock.setNow(QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()));  // back
    EXPECT_EQ(clock.now(), QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()));
    EXPECT_EQ(clock.monotonic(), 40ms);
    clock.advance(59ms);
    EXPECT_FALSE(fired);
    clock.advance(1ms);
    EXPECT_TRUE(fired);
    // The wall clock is the value that was set plus the 60 ms advanced since.
    EXPECT_EQ(clock.now(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0, 60), QTimeZone::utc()));
}

TEST(FakeClock, AReadStepMovesTimeOnEveryRead) {
    FakeClock clock(QDateTime::fromMSecsSinceEpoch(1000, QTimeZone::utc()));
    // Each read returns the current value and then moves time 1 ms: 1000, then 1001, then
    // monotonic 2 after two steps from 0.
    clock.setReadStep(1ms);
    EXPECT_EQ(clock.nowMs(), 1000);
    EXPECT_EQ(clock.nowMs(), 1001);
    EXPECT_EQ(clock.monotonicMs(), 2);
    // Three reads have stepped the clock, so elapsed shows 3 ms.
    EXPECT_EQ(clock.elapsed(), 3ms);  // looking at the elapsed time moves nothing
    EXPECT_EQ(clock.elapsed(), 3ms);
}

}  // namespace
