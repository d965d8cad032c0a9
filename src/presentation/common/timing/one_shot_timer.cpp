/*
 * Backs OneShotTimer with a single-shot QTimer and offers a factory that makes a new timer on each
 * call. A restart replaces the stored callback, so only the latest callback runs, and it runs
 * once.
 */
#include "presentation/common/timing/one_shot_timer.h"

#include <QTimer>

namespace {

class QtOneShotTimer final : public OneShotTimer {
public:
    QtOneShotTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may restart or destroy this timer; move it out first.
            auto callback = std::move(callback_);
            // A moved-from std::function is only valid but unspecified, so it is emptied
            // explicitly.
            callback_ = nullptr;
            if (callback) {
                callback();
            }
        });
    }

    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
        callback_ = std::move(onTimeout);
        timer_.start(delay);
    }

    void cancel() override {
        timer_.stop();
        callback_ = nullptr;
    }

    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> callback_;
};

}  // namespace

OneShotTimerFactory qtOneShotTimerFactory() {
    return [] { return std::make_unique<QtOneShotTimer>(); };
}
