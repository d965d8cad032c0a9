/*
 * Checks the desktop window helpers. Centring picks a display and computes a top-left point, and
 * off-screen detection tests overlap. The content width and the sidebar width are clamped. The
 * coordinator runs window set-up through a WindowControl. A fake control logs each call as text,
 * which lets the tests assert the exact order of set-up steps. They also check that a failure in
 * initialisation reaches the caller, while a failure after it goes to the uncaught-error handler.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "monitoring/uncaught_error_hook.h"
#include "run_task.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "shell/window/window_centring.h"
#include "shell/window/window_control.h"
#include "ui/desktop_adaptive_content_width.h"

#include <QCoro/QCoroTimer>

using namespace Qt::StringLiterals;

namespace {

// The window size used in every centring case: 900 by 700.
const QSize kWindow(900, 700);

// The window is centred in the display's visible area when it has one, else its full rectangle. On
// the laptop that gives x = (1440 - 900) / 2 = 270 and y = 25 + (900 - 700) / 2 = 125. On the
// monitor it gives 1440 + 830 = 2270 and (1440 - 700) / 2 = 370.
TEST(WindowCentringTest, CentresOnTheDisplayUnderThePointerElseThePrimary) {
    const ScreenArea laptop{QRect(0, 0, 1440, 925), QRect(0, 25, 1440, 900)};
    const ScreenArea monitor{QRect(1440, 0, 2560, 1440), QRect(1440, 0, 2560, 1440)};
    const ScreenArea noVisibleArea{QRect(0, 0, 1920, 1080), std::nullopt};
    struct Case {
        const char* what;
        std::vector<ScreenArea> screens;
        int primary;
        QPoint pointer;
        std::optional<QPoint> expected;
    };
    // A pointer over no display uses the primary one, a primary index out of range uses the first
    // display, and an empty display list gives no position.
    const std::vector<Case> cases = {
        {"pointer on the only display", {laptop}, 0, QPoint(10, 500), QPoint(270, 125)},
        {"pointer on the second display",
         {laptop, monitor},
         0,
         QPoint(2000, 10),
         QPoint(2270, 370)},
        {"display without a visible area", {noVisibleArea}, 0, QPoint(5, 5), QPoint(510, 190)},
        // The pointer where a display used to be: centred on the primary one.
        {"pointer on a display that went away",
         {laptop, monitor},
         1,
         QPoint(-1000, 300),
         QPoint(2270, 370)},
        {"bad primary index falls back to the first",
         {laptop},
         5,
         QPoint(-1000, 300),
         QPoint(270, 125)},
        {"no display at all", {}, 0, QPoint(0, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(centredWindowPosition(c.screens, c.primary, c.pointer, kWindow), c.expected);
    }
}

// Without a visible area the full rectangle counts. A window from x 2500 misses 0 to 1920, one
// from 1800 overlaps it by 120, and with no displays any window is off-screen.
TEST(WindowCentringTest, AWindowOnNoPresentDisplayIsOffScreen) {
    const std::vector<ScreenArea> screens = {{QRect(0, 0, 1920, 1080), std::nullopt}};
    EXPECT_TRUE(isOffAllScreens(screens, QRect(2500, 100, 900, 700)));
    EXPECT_FALSE(isOffAllScreens(screens, QRect(1800, 100, 900, 700)));
    EXPECT_TRUE(isOffAllScreens({}, QRect(0, 0, 900, 700)));
}

// Finite widths are clamped into 0 to 860, so 1200 gives 860 and -5 gives 0, while infinities and
// NaN give 860.
TEST(WindowCentringTest, ContentWidthRule) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, double>> cases = {
        {1200, 860}, {500, 500}, {860, 860},  {0, 0},
        {-5, 0},     {inf, 860}, {-inf, 860}, {std::nan(""), 860}};
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(resolveDesktopAdaptiveContentWidth(input), expected);
    }
}

// A drag adds its delta to the current width and clamps the result to 160 to 320; a signal fires
// only when the width actually changes. So 180 + 500 is clamped to 320 and notifies, and +10 stays
// at 320 and does not. Then -1000 gives 160, and +25.5 gives 185.5.
TEST(SidebarWidthTest, DragIsClampedAndOnlyChangesNotify) {
    DesktopWindowStyleCoordinator coordinator;
    QSignalSpy changed(&coordinator, &DesktopWindowStyleCoordinator::sidebarWidthChanged);
    EXPECT_EQ(coordinator.sidebarWidth(), 180);
    coordinator.dragSidebar(0);
    EXPECT_EQ(changed.count(), 0);
    coordinator.dragSidebar(500);
    EXPECT_EQ(coordinator.sidebarWidth(), 320);
    coordinator.dragSidebar(10);
    EXPECT_EQ(changed.count(), 1);
    coordinator.dragSidebar(-1000);
    EXPECT_EQ(coordinator.sidebarWidth(), 160);
    coordinator.dragSidebar(25.5);
    EXPECT_EQ(coordinator.sidebarWidth(), 185.5);
    EXPECT_EQ(changed.count(), 3);
    // Every start begins at 180 again.
    EXPECT_EQ(DesktopWindowStyleCoordinator().sidebarWidth(), 180);
}

// Logs each WindowControl call in order as a short string; the two flags make initialisation or
// the ready wait throw.
class FakeWindowControl : public WindowControl {
public:
    std::vector<QString> calls;
    bool failInit = false;
    bool failReady = false;
    QString title;

    QCoro::Task<void> ensureInitialized() override {
        calls.push_back(u"init"_s);
        // This throws before the coroutine's first suspension, so the error comes out of the
        // awaited configureDesktopWindow.
        if (failInit) {
            throw std::runtime_error("no window");
        }
        co_return;
    }
    QCoro::Task<void> waitUntilReady() override {
        // The zero-length sleep still suspends, so the ready steps run only once the event loop
        // turns again.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        calls.push_back(u"ready"_s);
        if (failReady) {
            throw std::runtime_error("native window failed");
        }
    }
    void hideTitleBar() override { calls.push_back(u"titleBar"_s); }
    void resetWindowState() override { calls.push_back(u"resetState"_s); }
    void setSize(QSize size) override {
        calls.push_back(u"size %1x%2"_s.arg(size.width()).arg(size.height()));
    }
    void centre(QSize) override { calls.push_back(u"centre"_s); }
    void setMinimumSize(QSize size) override {
        calls.push_back(u"min %1x%2"_s.arg(size.width()).arg(size.height()));
    }
    void setBackgroundColour(QColor colour) override {
        calls.push_back(u"background alpha %1"_s.arg(colour.alpha()));
    }
    void setTitle(const QString& text) override {
        title = text;
        calls.push_back(u"title "_s + text);
    }
    void show() override { calls.push_back(u"show"_s); }
    void focus() override { calls.push_back(u"focus"_s); }
};

// configureDesktopWindow finishes after initialisation; the rest waits on readiness. The window
// gets its size and minimum of 900 by 700 and a transparent background. It gets the default title
// before it is shown, and the provider's title last.
TEST(WindowSetUpTest, ConfiguresInOrderWithoutWaitingForTheWindow) {
    DesktopWindowStyleCoordinator coordinator;
    auto control = std::make_shared<FakeWindowControl>();
    ASSERT_TRUE(shell_test::run(
        coordinator.configureDesktopWindow(control, [] { return u"Plimo Transfer"_s; })));
    // Window control is initialised; styling has not run yet.
    EXPECT_EQ(control->calls, std::vector<QString>{u"init"_s});
    ASSERT_TRUE(shell_test::runUntil([&] { return coordinator.isWindowReady(); }));
    EXPECT_EQ(control->calls,
              (std::vector<QString>{u"init"_s, u"ready"_s, u"titleBar"_s, u"resetState"_s,
                                    u"size 900x700"_s, u"centre"_s, u"min 900x700"_s,
                                    u"background alpha 0"_s, u"title Plimo"_s, u"show"_s,
                                    u"focus"_s, u"title Plimo Transfer"_s}));

    // Once the window is ready, setTitle passes the text straight to the control.
    ASSERT_TRUE(shell_test::run(coordinator.setTitle(u"Plimo Übertragung"_s)));
    EXPECT_EQ(control->title, u"Plimo Übertragung"_s);
}

// An empty provider title leaves the default title in place.
TEST(WindowSetUpTest, EmptyTitleFromTheProviderKeepsPlimo) {
    DesktopWindowStyleCoordinator coordinator;
    auto control = std::make_shared<FakeWindowControl>();
    ASSERT_TRUE(
        shell_test::run(coordinator.configureDesktopWindow(control, [] { return QString(); })));
    ASSERT_TRUE(shell_test::runUntil([&] { return coordinator.isWindowReady(); }));
    EXPECT_EQ(control->title, u"Plimo"_s);
}

// An initialisation failure makes the awaited set-up throw. A ready-wait failure surfaces only
// through the uncaught-error handler, as a WindowSetupError, with no styling step run and the
// window never ready.
TEST(WindowSetUpTest, FailuresOfInitialisationFailTheStepButLaterOnesDoNot) {
    DesktopWindowStyleCoordinator coordinator;
    auto broken = std::make_shared<FakeWindowControl>();
    broken->failInit = true;
    // Returns true only if the set-up threw runtime_error, so run yields true when the failure
    // reached the caller.
    auto failing = [&]() -> QCoro::Task<bool> {
        try {
            co_await coordinator.configureDesktopWindow(broken, {});
        } catch (const std::runtime_error&) {
            co_return true;
        }
        co_return false;
    };
    EXPECT_EQ(shell_test::run(failing()), true);

    // Nobody waits for the ready sequence: its failure goes to the uncaught-error handler.
    QStringList uncaught;
    setUncaughtErrorHandler([&](const QString& type, const QString& message, const QString&) {
        uncaught << type + u": "_s + message;
    });
    auto lateFailure = std::make_shared<FakeWindowControl>();
    lateFailure->failReady = true;
    ASSERT_TRUE(shell_test::run(coordinator.configureDesktopWindow(lateFailure, {})));
    // Lets the suspended ready wait resume and fail.
    shell_test::drain();
    // The handler captures a local list by reference, so it is cleared before this test ends and
    // later errors cannot reach it.
    setUncaughtErrorHandler({});
    EXPECT_FALSE(coordinator.isWindowReady());
    EXPECT_EQ(lateFailure->calls, (std::vector<QString>{u"init"_s, u"ready"_s}));
    ASSERT_EQ(uncaught.size(), 1);
    EXPECT_TRUE(uncaught.first().startsWith(u"WindowSetupError: "_s))
        << uncaught.first().toStdString();
}

}  // namespace
