/*
 * Drives the desktop window's start-up styling through a WindowControl and holds the frame's
 * sidebar width. configureDesktopWindow stores the control, awaits its initialisation, then starts
 * styleAndShow without awaiting it. That task waits until the window is ready, applies the default
 * options, shows and focuses the window, and finally sets windowReady. The destructor sets
 * closing_ and abandons the control, so a pending wait ends without styling.
 */
#include "shell/window/desktop_window_style_coordinator.h"

#include "common/process/process_service.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <exception>

#include "monitoring/uncaught_error_hook.h"
#include "shell/window/window_centring.h"
#include "shell/window/window_control.h"

Q_LOGGING_CATEGORY(lcWindowStyle, "plimo.window")

DesktopWindowStyleCoordinator::DesktopWindowStyleCoordinator(QObject* parent) : QObject(parent) {}

DesktopWindowStyleCoordinator::~DesktopWindowStyleCoordinator() {
    // A set-up still waiting for the event loop ends now, styling nothing.
    closing_ = true;
    if (control_) {
        control_->abandon();
    }
}

DesktopWindowStyleCoordinator& DesktopWindowStyleCoordinator::instance() {
    return ProcessService<DesktopWindowStyleCoordinator>::current();
}

QCoro::Task<void> DesktopWindowStyleCoordinator::configureDesktopWindow(
    std::shared_ptr<WindowControl> control, TitleProvider titleProvider) {
    // Stored before the await so that setTitle and the destructor can reach the control while
    // initialisation is still pending.
    control_ = control;
    co_await control->ensureInitialized();
    // Not awaited: the window shows up while the rest of start-up runs.
    styleAndShow(std::move(control), std::move(titleProvider));
}

QCoro::Task<void> DesktopWindowStyleCoordinator::styleAndShow(
    std::shared_ptr<WindowControl> control, TitleProvider titleProvider) {
    // The coroutine can outlive the coordinator across co_await; the QPointer turns null once the
    // coordinator is destroyed, so self is checked after resuming.
    QPointer<DesktopWindowStyleCoordinator> self(this);
    const DesktopWindowOptions options = windowOptions();
    try {
        co_await control->waitUntilReady();
        // When the destructor ran, abandon resumed the wait early; the sequence returns here
        // without styling.
        if (!self || self->closing_) {
            co_return;
        }
        control->hideTitleBar();
        control->resetWindowState();
        control->setSize(options.size);
        if (options.centre) {
            control->centre(options.size);
        }
        control->setMinimumSize(options.minimumSize);
        control->setBackgroundColour(options.backgroundColour);
        // The default title goes on before showing and is replaced after showing by the provider's
        // title when that is not empty.
        control->setTitle(options.title);

        control->show();
        control->focus();
        const QString title = titleProvider ? titleProvider() : QString();
        if (!title.isEmpty()) {
            control->setTitle(title);
        }
    } catch (const std::exception& error) {
        // Nobody waits for this sequence: say why the window may stay hidden or unstyled.
        qCCritical(lcWindowStyle) << "window set-up failed:" << error.what();
        reportUncaughtError(QStringLiteral("WindowSetupError"), QString::fromUtf8(error.what()));
        co_return;
    }
    // Only a sequence that got through every step marks the window ready.
    if (self) {
        self->windowReady_ = true;
        emit self->windowReadyChanged();
    }
}

QCoro::Task<void> DesktopWindowStyleCoordinator::setTitle(const QString& title) {
    if (control_) {
        control_->setTitle(title);
    }
    co_return;
}

void DesktopWindowStyleCoordinator::setSidebarWidth(qreal width) {
    // Example: 400 becomes 320 and 100 becomes 160; a width that clamps to the current value emits
    // nothing.
    const qreal clamped = std::clamp(width, minSidebarWidth(), maxSidebarWidth());
    if (clamped == sidebarWidth_) {
        return;
    }
    sidebarWidth_ = clamped;
    emit sidebarWidthChanged();
}

void DesktopWindowStyleCoordinator::dragSidebar(qreal dx) {
    // Each delta is added to the already clamped width, so after dragging past a limit, reversing
    // direction changes the width at once from that limit.
    setSidebarWidth(sidebarWidth_ + dx);
}
