/*
 * Implements WindowControl over a QWindow held by a QPointer; window() throws std::runtime_error
 * once the window is gone, and the styling sequence catches it. waitUntilReady creates the
 * platform window, then suspends for one event-loop turn through the Turn awaiter, which abandon
 * can end early by resuming the stored handle. When a screen is removed, a deferred check centres
 * the visible window again if its frame meets no remaining screen.
 */
#include "shell/window/qt_window_control.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <stdexcept>
#include <utility>

QtWindowControl::QtWindowControl(QWindow* window, QObject* parent)
    : QObject(parent), window_(window) {
    connect(qGuiApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &QtWindowControl::onScreenRemoved); });
}

QWindow& QtWindowControl::window() {
    if (window_.isNull()) {
        // A destroyed window becomes an exception that the set-up's catch handles.
        throw std::runtime_error("the window is gone");
    }
    return *window_;
}

QCoro::Task<void> QtWindowControl::ensureInitialized() {
    if (window_.isNull()) {
        // A missing window fails here, at initialisation, before any styling is started.
        throw std::runtime_error("there is no window to control");
    }
    co_return;
}

QCoro::Task<void> QtWindowControl::waitUntilReady() {
    window().create();
    // One turn of the event loop, so the platform window exists before it is styled.
    co_await Turn{*this};
    // window() is called only for its throw when the window vanished during the turn; after an
    // abandon the set-up returns anyway.
    if (!abandoned_) {
        window();
    }
}

void QtWindowControl::Turn::await_suspend(std::coroutine_handle<> waiting) {
    // The handle is stored so either the timer or abandon can resume it; endTurn clears it before
    // resuming, so the coroutine resumes only once.
    control.turnWaiting_ = waiting;
    QTimer::singleShot(0, &control, [self = &control] { self->endTurn(); });
}

void QtWindowControl::endTurn() {
    // exchange empties the handle first, so a second endTurn, such as the timer firing after an
    // abandon, finds nothing to resume.
    if (auto waiting = std::exchange(turnWaiting_, {})) {
        waiting.resume();
    }
}

void QtWindowControl::abandon() {
    abandoned_ = true;
    endTurn();
}

void QtWindowControl::hideTitleBar() {
    // Linux keeps a normal decorated window; the hidden title bar is the macOS host's.
}

void QtWindowControl::resetWindowState() {
    window().setWindowStates(Qt::WindowNoState);
}

void QtWindowControl::setSize(QSize size) {
    window().resize(size);
}

std::vector<ScreenArea> QtWindowControl::screenAreas(int* primaryIndex) {
    std::vector<ScreenArea> areas;
    const QList<QScreen*> screens = QGuiApplication::screens();
    *primaryIndex = 0;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i] == QGuiApplication::primaryScreen()) {
            *primaryIndex = static_cast<int>(i);
        }
        areas.push_back({screens[i]->geometry(), screens[i]->availableGeometry()});
    }
    return areas;
}

void QtWindowControl::centre(QSize size) {
    int primary = 0;
    const auto position =
        centredWindowPosition(screenAreas(&primary), primary, QCursor::pos(), size);
    // No position comes back when there are no screens; the window then stays where it is.
    if (position) {
        window().setPosition(*position);
    }
}

void QtWindowControl::setMinimumSize(QSize size) {
    window().setMinimumSize(size);
}

void QtWindowControl::setBackgroundColour(QColor colour) {
#ifdef Q_OS_MACOS
    // qobject_cast gives null when the window is gone or is not a QQuickWindow; the colour is then
    // ignored.
    if (auto* quickWindow = qobject_cast<QQuickWindow*>(window_.data())) {
        quickWindow->setColor(colour);
    }
#else
    // An opaque window on Linux: a transparent one needs a compositor and shows garbage without.
    Q_UNUSED(colour);
#endif
}

void QtWindowControl::setTitle(const QString& title) {
    window().setTitle(title);
}

void QtWindowControl::show() {
    window().show();
}

void QtWindowControl::focus() {
    window().requestActivate();
}

void QtWindowControl::onScreenRemoved() {
    // Only a live, shown window is moved; a hidden one is left where it is.
    if (window_.isNull() || !window_->isVisible()) {
        return;
    }
    int primary = 0;
    const auto areas = screenAreas(&primary);
    // Example: a frame at x 3000 after the display spanning 1920 to 3840 goes no longer intersects
    // any screen and is centred again.
    if (isOffAllScreens(areas, window_->frameGeometry())) {
        centre(window_->size());
    }
}
