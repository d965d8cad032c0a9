/*
 * Checks the toast controller against a FakeClock. Only one toast shows at a time: a new one
 * replaces the current one and restarts the time, while the same toast shown again while visible
 * only extends it. changed fires on show and on hide, and a toast that has timed out keeps its
 * state.
 */
#include "ui/toast/toast_controller.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace std::chrono_literals;

TEST(ToastController, ShowsOneToastAtATimeForItsDuration) {
    FakeClock clock;
    ToastController toasts(clock);
    EXPECT_FALSE(toasts.hasToast());

    // The first toast would be visible from 0 to 2 s.
    toasts.show(QStringLiteral("first"), AppToastKind::success, 2s);
    EXPECT_TRUE(toasts.isVisible());
    clock.advance(1s);
    toasts.show(QStringLiteral("second"), AppToastKind::error, 2s);
    EXPECT_EQ(toasts.message(), QStringLiteral("second"));
    EXPECT_EQ(toasts.kindName(), QStringLiteral("error"));

    // The second was shown at 1 s for 2 s, so it is visible at 2.999 s and hidden at 3 s.
    clock.advance(1999ms);  // 2 s after the second, not after the first
    EXPECT_TRUE(toasts.isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(toasts.isVisible());
    // The hidden toast stays so the view can animate it out.
    ASSERT_TRUE(toasts.state().has_value());
    // The kept state holds the message, kind and duration, with its visible flag false.
    EXPECT_EQ(*toasts.state(),
              (ToastState{QStringLiteral("second"), AppToastKind::error, 2000ms, false}));
}

TEST(ToastController, SameToastAgainExtendsItsTimeWithoutANewEntrance) {
    FakeClock clock;
    ToastController toasts(clock);
    toasts.show(QStringLiteral("saved"), AppToastKind::info, 2s);
    // The generation marks an entrance; a repeat while the toast is visible leaves it unchanged.
    const int generation = toasts.generation();
    clock.advance(1s);
    toasts.show(QStringLiteral("saved"), AppToastKind::info, 2s);
    EXPECT_EQ(toasts.generation(), generation);
    // The repeat at 1 s restarts the 2 s, so the toast lasts until 3 s: visible at 2.5 s, gone at
    // 3 s.
    clock.advance(1500ms);
    EXPECT_TRUE(toasts.isVisible());
    clock.advance(500ms);
    EXPECT_FALSE(toasts.isVisible());

    // Shown again after it was hidden: a new entrance.
    toasts.show(QStringLiteral("saved"), AppToastKind::info, 2s);
    EXPECT_NE(toasts.generation(), generation);
}

TEST(ToastController, NotifiesOnShowAndOnHide) {
    FakeClock clock;
    ToastController toasts(clock);
    QSignalSpy changed(&toasts, &ToastController::changed);
    // showToast takes the kind as text; with no duration given, the toast is hidden by 2 s, which
    // is the second change.
    toasts.showToast(QStringLiteral("x"), QStringLiteral("warning"));
    EXPECT_EQ(toasts.kindName(), QStringLiteral("warning"));
    clock.advance(2s);
    EXPECT_EQ(changed.count(), 2);
    toasts.showToast(QStringLiteral("y"), QStringLiteral("no such kind"));
    // An unknown kind name falls back to info.
    EXPECT_EQ(toasts.kindName(), QStringLiteral("info"));
}

TEST(ToastKind, TextForms) {
    // The text form is the enum's name prefixed with 'AppToastKind.'.
    EXPECT_EQ(toastKindText(AppToastKind::success), QStringLiteral("AppToastKind.success"));
    EXPECT_EQ(toastKindText(AppToastKind::warning), QStringLiteral("AppToastKind.warning"));
}
