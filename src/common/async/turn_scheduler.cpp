#include "common/async/turn_scheduler.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace {

// A zero timer, not a posted call: it runs after the input, frame and timer events already due,
// where a chain of posted calls can keep them waiting.
class EventLoopTurns final : public TurnScheduler {
public:
    void post(std::function<void()> next) override {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, next = std::move(next)] {
            timer->deleteLater();
            next();
        });
        timer->start(0);
    }
};

}  // namespace

TurnScheduler& TurnScheduler::eventLoop() {
    static EventLoopTurns turns;
    return turns;
}

QCoro::Task<bool> forEachBatch(qsizetype count, qsizetype batchSize, TurnScheduler& turns,
                               std::function<bool(qsizetype begin, qsizetype end)> step) {
    const qsizetype size = std::max<qsizetype>(batchSize, 1);
    for (qsizetype begin = 0; begin < count; begin += size) {
        if (begin > 0) {
            co_await nextTurn(turns);
        }
        if (!step(begin, std::min(begin + size, count))) {
            co_return false;
        }
    }
    co_return true;
}
