#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/async/turn_scheduler.h"

namespace {

// Turns that run only when the test says so.
class ManualTurns : public TurnScheduler {
public:
    void post(std::function<void()> next) override { pending.push_back(std::move(next)); }
    bool runOne() {
        if (pending.empty()) {
            return false;
        }
        auto next = std::move(pending.front());
        pending.pop_front();
        next();
        return true;
    }
    std::deque<std::function<void()>> pending;
};

using Runs = std::vector<std::pair<qsizetype, qsizetype>>;

QCoro::Task<void> collect(qsizetype count, qsizetype batchSize, TurnScheduler& turns,
                          std::function<bool(qsizetype, qsizetype)> step,
                          std::optional<bool>& result) {
    result = co_await forEachBatch(count, batchSize, turns, std::move(step));
}

// Each turn takes one run of at most the batch size, in order, until all of [0, count) is taken.
TEST(ForEachBatch, OneRunPerTurn) {
    struct Case {
        qsizetype count;
        qsizetype batchSize;
        Runs runs;
    };
    const std::vector<Case> cases = {
        {0, 3, {}},
        {2, 3, {{0, 2}}},
        {3, 3, {{0, 3}}},
        {7, 3, {{0, 3}, {3, 6}, {6, 7}}},
        {2, 0, {{0, 1}, {1, 2}}},  // a batch is at least one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " by " << c.batchSize);
        ManualTurns turns;
        Runs runs;
        std::vector<size_t> runsAtTurn;
        std::optional<bool> result;
        collect(
            c.count, c.batchSize, turns,
            [&](qsizetype begin, qsizetype end) {
                runs.emplace_back(begin, end);
                return true;
            },
            result);
        runsAtTurn.push_back(runs.size());
        while (turns.runOne()) {
            runsAtTurn.push_back(runs.size());
        }
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(result, std::optional<bool>(true));
        // The first run at once, then one more per turn.
        for (size_t turn = 0; turn < runsAtTurn.size(); ++turn) {
            EXPECT_EQ(runsAtTurn[turn], std::min(turn + 1, c.runs.size()));
        }
    }
}

TEST(ForEachBatch, AStepThatAnswersFalseEndsIt) {
    ManualTurns turns;
    Runs runs;
    std::optional<bool> result;
    collect(
        10, 2, turns,
        [&](qsizetype begin, qsizetype end) {
            runs.emplace_back(begin, end);
            return begin < 2;
        },
        result);
    while (turns.runOne()) {
    }
    EXPECT_EQ(runs, (Runs{{0, 2}, {2, 4}}));
    EXPECT_EQ(result, std::optional<bool>(false));
}

// A timer that falls due during a turn runs before the next turn: a chain of turns leaves
// room for timers (and with them frames).
TEST(EventLoopTurns, ATimerDueDuringATurnRunsBeforeTheNext) {
    TurnScheduler& turns = TurnScheduler::eventLoop();
    std::vector<std::string> order;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { order.push_back("timer"); });
    turns.post([&] {
        order.push_back("turn 1");
        timer.start(0);
        turns.post([&] {
            order.push_back("turn 2");
            loop.quit();
        });
    });
    loop.exec();
    EXPECT_EQ(order, (std::vector<std::string>{"turn 1", "timer", "turn 2"}));
}

}  // namespace
