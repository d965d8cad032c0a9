/*
 * Runs posted tasks one at a time on a single thread started in the constructor. post appends to a
 * FIFO deque; postAfter files the task in a multimap keyed by steady-clock deadline, and the
 * worker moves due entries onto the deque before taking its front. One mutex guards both queues
 * and the stopping flag, and one condition variable wakes the worker for new work, a new deadline
 * or shutdown.
 */
#include "runtime/serial_executor.h"

#include "platform/thread_name.h"

namespace plimo::runtime {

// thread_ is declared last, so the mutex, queues and flag already exist when run starts on the new
// thread.
SerialExecutor::SerialExecutor() : thread_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    stop();
}

bool SerialExecutor::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

bool SerialExecutor::postAfter(std::chrono::milliseconds delay, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
        timed_.emplace(std::chrono::steady_clock::now() + delay, std::move(task));
    }
    wake_.notify_one();
    return true;
}

void SerialExecutor::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A thread cannot join itself, so a stop called from inside a task only sets the flag and lets
    // run return.
    if (thread_.joinable() && !onWorkerThread()) {
        thread_.join();
    }
}

void SerialExecutor::run() {
    platform::nameThisThread("plimo-core");
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                // Timed tasks that are due join the queue in deadline order.
                const auto now = std::chrono::steady_clock::now();
                // Once stopping is set, no timed task is moved over, even one already due, so
                // delayed work is dropped while the plain queue drains.
                while (!stopping_ && !timed_.empty() && timed_.begin()->first <= now) {
                    tasks_.push_back(std::move(timed_.begin()->second));
                    timed_.erase(timed_.begin());
                }
                if (stopping_ || !tasks_.empty()) {
                    break;
                }
                if (timed_.empty()) {
                    wake_.wait(lock);
                } else {
                    // Sleeps until the earliest deadline; postAfter notifies, so a newly added
                    // earlier deadline makes the loop recompute the wait.
                    wake_.wait_until(lock, timed_.begin()->first);
                }
            }
            // Reached only when stopping and the queue is empty, so each task posted before stop
            // has run.
            if (tasks_.empty()) {
                return;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs outside the lock, so a task may post more work without deadlocking.
        task();
    }
}

}  // namespace plimo::runtime
