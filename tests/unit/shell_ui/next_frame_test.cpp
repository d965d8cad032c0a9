// Waiting for a window's next frame ends with the frame, with the window's end or at the limit.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "bootstrap/next_frame.h"

using namespace std::chrono_literals;

namespace {

enum class Window { shown, hidden, destroyedWhileWaiting, none };

struct Case {
    const char* name;
    Window window;
    std::chrono::milliseconds limit;
};

class NextFrameTest : public ::testing::TestWithParam<Case> {};

TEST_P(NextFrameTest, Ends) {
    const Case& c = GetParam();
    auto window = std::make_unique<QQuickWindow>();
    window->resize(200, 100);
    if (c.window == Window::shown || c.window == Window::destroyedWhileWaiting) {
        window->show();
    }
    bool ended = false;
    auto wait = [&]() -> QCoro::Task<void> {
        co_await nextFrameOf(c.window == Window::none ? nullptr : window.get(), c.limit);
        ended = true;
    };
    auto task = wait();
    if (c.window == Window::destroyedWhileWaiting) {
        window.reset();
        // At once: the window's end may come after the event loop's.
        EXPECT_TRUE(ended);
    }
    QElapsedTimer waited;
    waited.start();
    // Far below the limits of the cases that must not reach them.
    while (!ended && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_TRUE(ended);
}

// The shown and destroyed windows have limits no run reaches: only the frame or the window's end
// can end their wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextFrameTest,
    ::testing::Values(Case{"frameOfAShownWindow", Window::shown, 3600s},
                      Case{"limitOfAHiddenWindow", Window::hidden, 20ms},
                      Case{"windowDestroyed", Window::destroyedWhileWaiting, 3600s},
                      Case{"noWindow", Window::none, 3600s}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
