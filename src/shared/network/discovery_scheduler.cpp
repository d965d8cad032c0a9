/*
 * Puts discovery's timers on QTimer and its clock on std::chrono::steady_clock, and builds two
 * awaitable helpers on that interface. Each helper holds its timer handle as a coroutine local, so
 * the timer lives only as long as the wait and is cancelled when the coroutine ends or is
 * destroyed. withTimeLimit races a step against a timer, both feeding one Completion.
 */
#include "shared/network/discovery_scheduler.h"

#include <QTimer>

#include "common/async/completion.h"

namespace {

// The timer is released with deleteLater: a callback may end the owner of
// its handle while the timer is still emitting.
class QtTimerHandle : public DiscoveryScheduler::TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, std::function<void()> callback)
        : timer_(new QTimer) {
        timer_->setSingleShot(true);
        // Discovery's delays are exact: a coarse timer may be 5 % off either way.
        timer_->setTimerType(Qt::PreciseTimer);
        // Using the timer as context makes the callback run on the timer's thread and ties the
        // connection's life to the timer.
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(callback));
        timer_->start(delay);
    }
    ~QtTimerHandle() override {
        // Stopping and disconnecting keep the callback from running once the handle is destroyed,
        // even if the timer was already due.
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class QtScheduler : public DiscoveryScheduler {
public:
    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                            std::function<void()> callback) override {
        return std::make_unique<QtTimerHandle>(delay, std::move(callback));
    }

    std::chrono::microseconds now() const override {
        // Microseconds since the steady clock's own epoch: monotonic, and only meaningful as
        // differences.
        return std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

QCoro::Task<void> forwardResult(QCoro::Task<MaybeFailure> step, Completion<MaybeFailure> done) {
    done.complete(co_await std::move(step));
}

}  // namespace

DiscoveryScheduler& DiscoveryScheduler::system() {
    static QtScheduler scheduler;
    return scheduler;
}

QCoro::Task<void> delayFor(DiscoveryScheduler& scheduler, std::chrono::milliseconds delay) {
    Completion<bool> fired;
    // The handle must stay alive across the await; dropping it would cancel the timer, and the
    // wait would never end.
    auto timer = scheduler.singleShot(delay, [fired] { fired.complete(true); });
    co_await fired.wait();
}

QCoro::Task<MaybeFailure> withTimeLimit(DiscoveryScheduler& scheduler,
                                        QCoro::Task<MaybeFailure> step,
                                        std::chrono::milliseconds limit, QString what) {
    Completion<MaybeFailure> done;
    auto timer = scheduler.singleShot(limit, [done, what, limit] {
        done.complete(DiscoveryFailure::timeout(
            what + QStringLiteral(" timed out after ") +
            QString::number(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
            QStringLiteral(" s")));
    });
    // Started without being awaited, so the step and the timer race to complete done.
    forwardResult(std::move(step), done);
    co_return co_await done.wait();
}
