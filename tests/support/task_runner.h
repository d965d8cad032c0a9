#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

// Runs the Qt event loop until a coroutine finishes (or the limit passes),
// so tests can drive QCoro tasks from plain test bodies.
namespace task_runner {

template <class T>
struct Outcome {
    std::optional<T> value;
    QEventLoop* loop = nullptr;
};

template <class T>
QCoro::Task<> finishInto(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    outcome->value = co_await std::move(task);
    if (outcome->loop != nullptr) {
        outcome->loop->quit();
    }
}

// The task's value; none when it has not finished within `limit`.
template <class T>
std::optional<T> run(QCoro::Task<T> task,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    auto outcome = std::make_shared<Outcome<T>>();
    finishInto(std::move(task), outcome);
    if (!outcome->value) {
        QEventLoop loop;
        outcome->loop = &loop;
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        outcome->loop = nullptr;
    }
    return std::move(outcome->value);
}

namespace detail {
inline QCoro::Task<bool> finished(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
}
}  // namespace detail

// Whether a void task finished within `limit`.
inline bool run(QCoro::Task<void> task,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    return run(detail::finished(std::move(task)), limit).has_value();
}

// Starts a task without waiting; its value lands in the returned holder when it finishes.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    finishInto(std::move(task), outcome);
    return outcome;
}

// Processes events until `done()` holds or the limit passes; whether it holds.
template <class Predicate>
bool runUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    return QTest::qWaitFor([&] { return bool(done()); }, int(limit.count()));
}

// Lets every message already queued for this thread be delivered.
inline void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace task_runner
