#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Drives QCoro tasks from plain test bodies by running the event loop.
namespace shell_test {

template <class T>
struct Holder {
    std::optional<T> value;
    bool done = false;
};

template <class T>
QCoro::Task<> into(QCoro::Task<T> task, std::shared_ptr<Holder<T>> holder) {
    holder->value = co_await std::move(task);
    holder->done = true;
}

inline QCoro::Task<> intoVoid(QCoro::Task<void> task, std::shared_ptr<Holder<bool>> holder) {
    co_await std::move(task);
    holder->value = true;
    holder->done = true;
}

// Processes events until `done()` holds or two seconds pass; whether it holds.
template <class Predicate>
bool runUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The task's value once it finished; none when it did not finish in time.
template <class T>
std::optional<T> run(QCoro::Task<T> task) {
    auto holder = std::make_shared<Holder<T>>();
    into(std::move(task), holder);
    runUntil([&] { return holder->done; });
    return holder->value;
}

// Whether a void task finished in time.
inline bool run(QCoro::Task<void> task) {
    auto holder = std::make_shared<Holder<bool>>();
    intoVoid(std::move(task), holder);
    return runUntil([&] { return holder->done; });
}

// Lets queued events and zero timers run.
inline void drain() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace shell_test
