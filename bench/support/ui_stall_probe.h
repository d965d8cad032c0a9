#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Watches the UI thread with a 1 ms timer: the longest stretch it left the timer unserved between
// start() and stop() (or now, when not stopped), less the timer's own millisecond.
class UiStallProbe {
public:
    UiStallProbe() {
        ticker_.setInterval(1);
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { noteGap(); });
    }

    void start() {
        sinceTick_.start();
        ticker_.start();
    }
    // Stops watching; the stretch since the last tick counts too.
    void stop() {
        ticker_.stop();
        noteGap();
    }
    double stallMs() const { return std::max(0.0, longestGapNs_ / 1e6 - 1.0); }

private:
    void noteGap() {
        longestGapNs_ = std::max(longestGapNs_, sinceTick_.nsecsElapsed());
        sinceTick_.restart();
    }

    QElapsedTimer sinceTick_;
    qint64 longestGapNs_ = 0;
    QTimer ticker_;
};
