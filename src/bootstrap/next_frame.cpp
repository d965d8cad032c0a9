#include "bootstrap/next_frame.h"

#include <QCoro/QCoroTimer>
#include <QQuickWindow>
#include <QTimer>

QCoro::Task<void> nextFrameOf(QQuickWindow* window, std::chrono::milliseconds limit) {
    if (window == nullptr) {
        co_return;
    }
    // Times out at the limit; the frame or the window's end cut it short.
    QTimer ended;
    ended.setSingleShot(true);
    const auto endNow = [&ended] { ended.start(0); };
    // With the threaded render loop the frame is swapped on the render thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, &ended, endNow, Qt::QueuedConnection);
    QObject::connect(window, &QObject::destroyed, &ended, endNow);
    ended.start(limit);
    window->update();
    co_await ended;
}
