#include "records/card/transfer_rate_throttle.h"

#include <algorithm>

TransferRateThrottle::TransferRateThrottle(QObject* parent)
    : TransferRateThrottle(Clock::system(), parent) {}

TransferRateThrottle::TransferRateThrottle(Clock& clock, QObject* parent)
    : QObject(parent), clock_(clock), pending_(clock) {}

void TransferRateThrottle::setSpeed(double speed) {
    if (speed_ == speed) {
        return;
    }
    speed_ = speed;
    emit inputChanged();
    inputMoved();
}

void TransferRateThrottle::setRemainingText(const QString& text) {
    if (remainingText_ == text) {
        return;
    }
    remainingText_ = text;
    emit inputChanged();
    inputMoved();
}

void TransferRateThrottle::componentComplete() {
    building_ = false;
    show();
}

void TransferRateThrottle::inputMoved() {
    // A remaining time that goes away (the transfer stopped moving) goes at once: a paused or
    // ended card never reads time left.
    const bool cleared = remainingText_.isEmpty() && !shownRemainingText_.isEmpty();
    if (building_ || (pending_.isActive() && !cleared)) {
        return;  // the pending show takes the latest values
    }
    // Even when due now the show waits for the event loop, so that the speed and the remaining
    // text of one progress event change together.
    const qint64 now = clock_.monotonicMs();
    const qint64 due = lastShownMs_ && !cleared ? *lastShownMs_ + kInterval.count() : now;
    pending_.start(std::chrono::milliseconds(std::max<qint64>(0, due - now)), [this] { show(); });
}

void TransferRateThrottle::show() {
    pending_.cancel();
    lastShownMs_ = clock_.monotonicMs();
    if (shownSpeed_ == speed_ && shownRemainingText_ == remainingText_) {
        return;
    }
    shownSpeed_ = speed_;
    shownRemainingText_ = remainingText_;
    emit shownChanged();
}
