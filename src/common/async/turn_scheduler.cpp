#include "common/async/turn_scheduler.h"

#include <QTimer>

#include <algorithm>

namespace {

class EventLoopTurns final : public TurnScheduler {
public:
    void post(std::function<void()> next) override { QTimer::singleShot(0, std::move(next)); }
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
