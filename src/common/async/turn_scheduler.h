#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <functional>

// Hands a callback to a later turn of the event loop, so that input and frames are served in
// between. Tests pass one that they count or step by hand.
class TurnScheduler {
public:
    virtual ~TurnScheduler() = default;
    virtual void post(std::function<void()> next) = 0;

    // The event loop of the running program.
    static TurnScheduler& eventLoop();
};

// `co_await nextTurn(turns)` resumes in a later turn.
struct NextTurn {
    TurnScheduler& turns;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        turns.post([handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

inline NextTurn nextTurn(TurnScheduler& turns) {
    return NextTurn{turns};
}

// Calls `step(begin, end)` for the consecutive runs of [0, count), each at most `batchSize`
// long (at least 1), the first at once and each further one in a later turn. Stops when a step
// answers false; completes with whether every run was taken.
QCoro::Task<bool> forEachBatch(qsizetype count, qsizetype batchSize, TurnScheduler& turns,
                               std::function<bool(qsizetype begin, qsizetype end)> step);
