#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

class QQuickWindow;

// Completes once `window` has shown its next frame, or after `limit` when no frame comes (the
// window is hidden or minimised), or when the window goes away. Null: at once.
QCoro::Task<void> nextFrameOf(QQuickWindow* window, std::chrono::milliseconds limit);
