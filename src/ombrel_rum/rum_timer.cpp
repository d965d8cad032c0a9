/*
 * Implements the client's restartable countdown on a single-shot QTimer, keeping only the latest
 * callback, so a restart replaces the one pending.
 */
#include "ombrel_rum/rum_timer.h"

#include <QTimer>

namespace ombrel {

namespace {

class QtRumTimer : public RumTimer {
public:
    QtRumTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The callback may restart or destroy this timer.
            auto fire = fire_;
            if (fire) {
                fire();
            }
        });
    }
    void start(int ms, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(ms);
    }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

}  // namespace

std::unique_ptr<RumTimer> makeQtRumTimer() {
    return std::make_unique<QtRumTimer>();
}

}  // namespace ombrel
