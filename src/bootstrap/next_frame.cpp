#include "bootstrap/next_frame.h"

#include <QQuickWindow>
#include <QTimer>

#include "common/async/completion.h"

QCoro::Task<void> nextFrameOf(QQuickWindow* window, std::chrono::milliseconds limit) {
    if (window == nullptr) {
        co_return;
    }
    const Completion<bool> ended;
    const auto end = [ended] { ended.complete(true); };
    // Times out at the limit; the frame cuts it short.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &timer, end);
    // With the threaded render loop the frame is swapped on the render thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &timer, [&timer] { timer.start(0); },
        Qt::QueuedConnection);
    // The window's end ends the wait at once: the event loop may have ended with it.
    QObject::connect(window, &QObject::destroyed, &timer, end);
    timer.start(limit);
    window->update();
    co_await ended.wait();
}
