#pragma once

#include <QColor>
#include <QPoint>
#include <QSize>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The window operations the window set-up uses, in the order it uses them.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    // Throws std::runtime_error when there is no window to control.
    virtual QCoro::Task<void> ensureInitialized() = 0;
    virtual QCoro::Task<void> waitUntilReady() = 0;
    // The set-up goes: a waitUntilReady under way completes at once, styling nothing.
    virtual void abandon() {}
    // Hidden title bar with visible buttons; only where the platform has it.
    virtual void hideTitleBar() = 0;
    // Leaves full screen, unmaximises and restores from minimised.
    virtual void resetWindowState() = 0;
    virtual void setSize(QSize size) = 0;
    // Centres the window of `size` on the display under the pointer (primary as fallback).
    virtual void centre(QSize size) = 0;
    virtual void setMinimumSize(QSize size) = 0;
    virtual void setBackgroundColour(QColor colour) = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
};
