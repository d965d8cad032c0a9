/*
 * Starts count_ threads that run io_ on the first get(), all under the mutex, and joins them in
 * stop(); stop() also marks the object stopped so that later get() calls start none.
 */
#include "net/on_demand_threads.h"

#include <algorithm>

#include "platform/thread_name.h"

namespace plimo::net {

// A count of 0 still gives one thread.
OnDemandThreads::OnDemandThreads(asio::io_context& io, const char* name, unsigned count)
    : io_(io), name_(name), count_(std::max(1u, count)) {}

asio::io_context& OnDemandThreads::get() {
    std::lock_guard lock(mutex_);
    if (!stopped_ && started_ == 0) {
        started_ = count_;
        threads_.reserve(count_);
        for (unsigned i = 0; i < count_; ++i) {
            threads_.emplace_back([this] {
                platform::nameThisThread(name_);
                io_.run();
            });
        }
    }
    return io_;
}

void OnDemandThreads::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        // The threads are taken out under the lock and joined outside it, so get() and started()
        // never wait on a join.
        threads.swap(threads_);
    }
    io_.stop();
    for (auto& t : threads) {
        t.join();
    }
}

size_t OnDemandThreads::started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

}  // namespace plimo::net
