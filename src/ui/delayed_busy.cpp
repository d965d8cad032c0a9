/*
 * Delays and holds a busy indicator with two one-shot timers on an injectable clock. With the
 * defaults, busy from 0 to 500 ms shows the indicator at 400 ms and keeps it until 700 ms. Busy
 * from 0 to 200 ms never shows it.
 */
#include "ui/delayed_busy.h"

namespace {

Clock*& defaultClock() {
    static Clock* clock = nullptr;
    return clock;
}

}  // namespace

void DelayedBusy::setDefaultClock(Clock* clock) {
    // Read only by constructors, so it applies to instances made afterwards.
    defaultClock() = clock;
}

DelayedBusy::DelayedBusy(QObject* parent)
    : DelayedBusy(defaultClock() != nullptr ? *defaultClock() : Clock::system(), parent) {}

DelayedBusy::DelayedBusy(Clock& clock, QObject* parent)
    : QObject(parent), showTimer_(clock), minimumTimer_(clock) {}

DelayedBusy::~DelayedBusy() = default;

void DelayedBusy::setBusy(bool busy) {
    if (busy == busy_) {
        return;
    }
    busy_ = busy;
    emit busyChanged();
    if (busy_) {
        // Busy again while shown: stays shown, no new delay.
        if (!showBusy_) {
            startShowTimer();
        }
        return;
    }
    // A pending show is dropped. While the minimum time is still running, onMinimumTimer hides the
    // indicator instead.
    showTimer_.cancel();
    if (showBusy_ && minimumElapsed_) {
        hide();
    }
}

void DelayedBusy::setShowDelay(int ms) {
    if (ms != showDelayMs_) {
        showDelayMs_ = ms;
        emit timingChanged();
    }
}

void DelayedBusy::setMinimumVisible(int ms) {
    if (ms != minimumVisibleMs_) {
        minimumVisibleMs_ = ms;
        emit timingChanged();
    }
}

void DelayedBusy::startShowTimer() {
    // A delay changed with setShowDelay takes effect on the next start, not on a timer that is
    // already running.
    showTimer_.cancel();
    showTimer_.start(std::chrono::milliseconds(showDelayMs_), [this] { onShowTimer(); });
}

void DelayedBusy::onShowTimer() {
    if (!busy_) {
        return;
    }
    showBusy_ = true;
    minimumElapsed_ = false;
    emit showBusyChanged();
    minimumTimer_.start(std::chrono::milliseconds(minimumVisibleMs_), [this] { onMinimumTimer(); });
}

void DelayedBusy::onMinimumTimer() {
    minimumElapsed_ = true;
    if (!busy_) {
        hide();
    }
}

void DelayedBusy::hide() {
    if (busy_) {
        return;
    }
    minimumTimer_.cancel();
    minimumElapsed_ = false;
    if (showBusy_) {
        showBusy_ = false;
        emit showBusyChanged();
    }
}
