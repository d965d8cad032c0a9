#include "common/time/clock.h"

#include <QTimer>

namespace {

// A timer destroyed from its own callback is released with deleteLater: Qt is still emitting
// its signal.
class QtTimer final : public Clock::Timer {
public:
    QtTimer(std::chrono::milliseconds delay, std::function<void()> onTimeout) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        // Delays are exact: a coarse timer may be 5 % off either way.
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout, timer_,
                         [firing = firing_, onTimeout = std::move(onTimeout)] {
                             *firing = true;
                             onTimeout();
                             *firing = false;
                         });
        timer_->start(delay);
    }
    ~QtTimer() override {
        if (*firing_) {
            timer_->stop();
            timer_->disconnect();
            timer_->deleteLater();
        } else {
            delete timer_;
        }
    }

private:
    std::shared_ptr<bool> firing_ = std::make_shared<bool>(false);
    QTimer* timer_;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

    std::chrono::microseconds monotonic() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }

    std::unique_ptr<Timer> start(std::chrono::milliseconds delay,
                                 std::function<void()> onTimeout) override {
        return std::make_unique<QtTimer>(delay, std::move(onTimeout));
    }
};

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

void OneShot::start(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    timer_.reset();
    timer_ = clock_->start(delay, [this, onTimeout = std::move(onTimeout)] {
        // The callback may restart or destroy this timer: it runs from a copy, after the
        // timer is marked done.
        auto callback = onTimeout;
        auto fired = std::move(timer_);
        callback();
    });
}
