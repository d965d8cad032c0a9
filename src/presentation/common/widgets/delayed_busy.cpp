/*
 * Drives DelayedBusy with two one-shot timers. setBusy(true) arms the show timer; when it fires,
 * showBusy is set and the minimum timer is armed. Going idle hides the indicator at once if the
 * minimum time has passed; otherwise onMinimumTimer hides it when it fires. The timers come from a
 * process-wide default factory, falling back to Qt's.
 */
#include "presentation/common/widgets/delayed_busy.h"

namespace {

OneShotTimerFactory& defaultTimers() {
    // Stays empty until setDefaultTimerFactory fills it; the delegating constructor checks whether
    // it is empty.
    static OneShotTimerFactory timers;
    return timers;
}

}  // namespace

void DelayedBusy::setDefaultTimerFactory(OneShotTimerFactory timers) {
    defaultTimers() = std::move(timers);
}

DelayedBusy::DelayedBusy(QObject* parent)
    : DelayedBusy(defaultTimers() ? defaultTimers() : qtOneShotTimerFactory(), parent) {}

DelayedBusy::DelayedBusy(OneShotTimerFactory timers, QObject* parent)
    : QObject(parent), showTimer_(timers()), minimumTimer_(timers()) {}

DelayedBusy::~DelayedBusy() {
    // Cancels both timers before they are destroyed, dropping their callbacks, which capture this.
    showTimer_->cancel();
    minimumTimer_->cancel();
}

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
    showTimer_->cancel();
    // When the indicator is shown and still within its minimum time, it stays up, and
    // onMinimumTimer hides it when that timer fires.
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
    showTimer_->cancel();
    // showDelayMs_ is read at each start, so a changed delay applies from the next busy period.
    showTimer_->start(std::chrono::milliseconds(showDelayMs_), [this] { onShowTimer(); });
}

void DelayedBusy::onShowTimer() {
    if (!busy_) {
        return;
    }
    showBusy_ = true;
    minimumElapsed_ = false;
    emit showBusyChanged();
    minimumTimer_->start(std::chrono::milliseconds(minimumVisibleMs_),
                         [this] { onMinimumTimer(); });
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
    minimumTimer_->cancel();
    minimumElapsed_ = false;
    if (showBusy_) {
        showBusy_ = false;
        emit showBusyChanged();
    }
}
