#include "transfer_rate_throttle.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "support/fake_clock.h"

namespace {

using std::chrono::milliseconds;

class TransferRateThrottleTest : public ::testing::Test {
protected:
    // One progress event: both inputs move, then the event loop turns.
    void feed(double speed, const char* remaining) {
        throttle.setSpeed(speed);
        throttle.setRemainingText(QString::fromLatin1(remaining));
        clock.advance(milliseconds(0));
    }
    void expectShown(double speed, const char* remaining) {
        EXPECT_EQ(throttle.shownSpeed(), speed);
        EXPECT_EQ(throttle.shownRemainingText(), QString::fromLatin1(remaining));
    }

    FakeClock clock;
    TransferRateThrottle throttle{clock};
    QSignalSpy shown{&throttle, &TransferRateThrottle::shownChanged};
};

TEST_F(TransferRateThrottleTest, TextsChangeAtMostOnceASecondAndEndOnTheLatestValue) {
    feed(100, "10s");
    expectShown(100, "10s");
    const int first = shown.count();
    EXPECT_EQ(first, 1);
    // Ten progress events in the next second: nothing moves until it ends.
    for (int i = 1; i <= 9; ++i) {
        clock.advance(milliseconds(100));
        feed(100 + i, "9s");
        expectShown(100, "10s");
    }
    EXPECT_EQ(shown.count(), first);
    clock.advance(milliseconds(100));
    expectShown(109, "9s");
    EXPECT_EQ(shown.count(), first + 1);
    // A value that came back to the shown one announces nothing.
    feed(200, "9s");
    feed(109, "9s");
    clock.advance(milliseconds(1000));
    EXPECT_EQ(shown.count(), first + 1);
    EXPECT_EQ(clock.pendingTimers(), 0);
    // After a quiet second a change shows at once.
    clock.advance(milliseconds(5000));
    feed(300, "1s");
    expectShown(300, "1s");
    EXPECT_EQ(shown.count(), first + 2);
}

TEST_F(TransferRateThrottleTest, RemainingTimeGoesAtOnceWhenTheTransferStopsMoving) {
    // Paused just after a shown progress event, and paused after a change still waiting.
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "a change waiting" : "nothing waiting");
        clock.advance(milliseconds(5000));
        feed(100, "10s");
        clock.advance(milliseconds(100));
        if (waiting) {
            feed(120, "9s");
            expectShown(100, "10s");
        }
        feed(0, "");
        expectShown(0, "");
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(TransferRateThrottleTest, ValuesBoundWhileBuildingShowTogetherWhenComplete) {
    throttle.classBegin();
    throttle.setSpeed(100);
    throttle.setRemainingText(QStringLiteral("10s"));
    throttle.componentComplete();
    expectShown(100, "10s");
    EXPECT_EQ(clock.pendingTimers(), 0);
}

}  // namespace
