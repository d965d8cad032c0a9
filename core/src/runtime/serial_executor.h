// One worker thread running tasks in the order they were posted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace plimo::runtime {

class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Returns false once the executor is stopping; the task is then dropped.
    bool post(std::function<void()> task);
    // Posts `task` once `delay` has passed. Tasks still waiting when the
    // executor stops are dropped.
    bool postAfter(std::chrono::milliseconds delay, std::function<void()> task);
    // Runs what is queued, then ends the thread.
    void stop();
    bool onWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timed_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace plimo::runtime
