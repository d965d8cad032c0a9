/*
 * Checks DelayedBusy against a FakeClock: the indicator appears only once busy has lasted 400 ms,
 * and once shown it stays for at least 300 ms. runBusyFor records the fake time of each
 * showBusyChanged edge, and the table compares those times for each busy duration.
 */
#include "ui/delayed_busy.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Runs one busy period of `busyFor` and records when the indicator was visible.
struct Shown {
    std::optional<FakeClock::ms> from;
    std::optional<FakeClock::ms> until;
};

Shown runBusyFor(FakeClock::ms busyFor) {
    FakeClock clock;
    DelayedBusy rule(clock);
    Shown shown;
    QObject::connect(&rule, &DelayedBusy::showBusyChanged,
                     [&] { (rule.showBusy() ? shown.from : shown.until) = clock.elapsed(); });
    rule.setBusy(true);
    clock.advance(busyFor);
    rule.setBusy(false);
    // The extra 2 s lets a pending minimum-show timer fire after busy has ended.
    clock.advance(2s);
    return shown;
}

}  // namespace

TEST(DelayedBusy, ShowsOnlyAfterTheDelayAndForTheMinimumTime) {
    struct Case {
        FakeClock::ms busyFor;
        std::optional<FakeClock::ms> from, until;
    };
    // Traced: 350 ms ends before the 400 ms delay, so nothing shows. 450 ms shows at 400 and is
    // held until 400 + 300 = 700. 900 ms shows at 400 and hides at 900, since the minimum has
    // already passed.
    const Case cases[] = {
        {350ms, std::nullopt, std::nullopt},
        {450ms, 400ms, 700ms},
        {900ms, 400ms, 900ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.busyFor.count());
        const Shown shown = runBusyFor(c.busyFor);
        EXPECT_EQ(shown.from, c.from);
        EXPECT_EQ(shown.until, c.until);
    }
}

TEST(DelayedBusy, BusyAgainWhileShownStaysShownWithoutANewDelay) {
    FakeClock clock;
    DelayedBusy rule(clock);
    QSignalSpy changes(&rule, &DelayedBusy::showBusyChanged);
    rule.setBusy(true);
    clock.advance(500ms);
    ASSERT_TRUE(rule.showBusy());
    rule.setBusy(false);
    clock.advance(100ms);  // 600 ms: the minimum (until 700 ms) still runs
    rule.setBusy(true);
    clock.advance(1s);
    EXPECT_TRUE(rule.showBusy());
    // Exactly one change: the indicator went on at 400 ms and never went off, because busy
    // returned before the 700 ms minimum ended.
    EXPECT_EQ(changes.count(), 1);
    rule.setBusy(false);
    // The minimum is long past, so clearing busy hides the indicator at once, with no clock
    // advance.
    EXPECT_FALSE(rule.showBusy());
}

TEST(DelayedBusy, CreatedBusyStartsTheDelayAndDestructionCancelsTimers) {
    FakeClock clock;
    {
        DelayedBusy rule(clock);
        rule.setBusy(true);
        clock.advance(399ms);
        EXPECT_FALSE(rule.showBusy());
        // The delay timer fires exactly at 400 ms, because advance runs the timers due at or
        // before its end.
        clock.advance(1ms);
        EXPECT_TRUE(rule.showBusy());
    }
    clock.advance(1s);  // no timer of the destroyed rule fires
}
