// Threads that run an io_context, started by the first call that needs them
// rather than with their owner: a network that never transfers a file never
// starts its file threads.
#pragma once

#include <asio/io_context.hpp>
#include <mutex>
#include <thread>
#include <vector>

namespace plimo::net {

class OnDemandThreads {
public:
    // `name` must outlive this object (a literal).
    OnDemandThreads(asio::io_context& io, const char* name, unsigned count);
    ~OnDemandThreads() { stop(); }
    OnDemandThreads(const OnDemandThreads&) = delete;
    OnDemandThreads& operator=(const OnDemandThreads&) = delete;

    // Starts the threads unless they run already; once stop() has begun it
    // starts none, and what is posted to the io_context then never runs.
    // Returns the io_context, for posting to it.
    asio::io_context& get();
    // Stops the io_context and joins the threads started; any number of times.
    void stop();
    // How many threads were ever started, for tests.
    size_t started() const;

private:
    asio::io_context& io_;
    const char* const name_;
    const unsigned count_;
    mutable std::mutex mutex_;
    bool stopped_ = false;
    size_t started_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace plimo::net
