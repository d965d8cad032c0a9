// Threads started by their first use: one set whoever asks first, none once
// stopping, and a stop that joins what was started, or nothing.
#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "net/on_demand_threads.h"

namespace plimo::net {
namespace {

constexpr unsigned kThreads = 3;
constexpr int kRounds = 50;

// Counts arrivals; each waits until `expected` arrived (or a timeout passed).
struct Meeting {
    std::mutex mu;
    std::condition_variable cv;
    std::set<std::thread::id> who;
    size_t expected;

    explicit Meeting(size_t n) : expected(n) {}
    bool arrive() {
        std::unique_lock lock(mu);
        who.insert(std::this_thread::get_id());
        cv.notify_all();
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return who.size() >= expected; });
    }
};

TEST(OnDemandThreads, NoneStartBeforeTheFirstUseNorAfterStop) {
    asio::io_context io;
    auto guard = asio::make_work_guard(io);
    std::atomic<bool> ran{false};
    {
        OnDemandThreads threads(io, "test-lazy", kThreads);
        asio::post(io, [&] { ran = true; });
        EXPECT_EQ(threads.started(), 0u);
        threads.stop();
        threads.get();  // during or after a shutdown
        EXPECT_EQ(threads.started(), 0u);
        threads.stop();
    }
    EXPECT_FALSE(ran);
}

// Callers racing for the first use start exactly one set of threads, and
// every one of those runs work.
TEST(OnDemandThreads, RacingFirstUsesStartOneSet) {
    for (int round = 0; round < kRounds; ++round) {
        asio::io_context io;
        auto guard = asio::make_work_guard(io);
        OnDemandThreads threads(io, "test-lazy", kThreads);
        std::atomic<bool> go{false};
        std::vector<std::thread> callers;
        for (int i = 0; i < 8; ++i) {
            callers.emplace_back([&] {
                while (!go) {
                    std::this_thread::yield();
                }
                threads.get();
            });
        }
        go = true;
        for (auto& c : callers) {
            c.join();
        }
        ASSERT_EQ(threads.started(), kThreads) << "round " << round;
        Meeting meeting(kThreads);
        std::atomic<int> met{0};
        std::atomic<int> done{0};
        for (unsigned i = 0; i < kThreads; ++i) {
            asio::post(threads.get(), [&] {
                met += meeting.arrive() ? 1 : 0;
                ++done;
            });
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done < int(kThreads) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        threads.stop();
        EXPECT_EQ(met, int(kThreads)) << "round " << round;
        EXPECT_EQ(meeting.who.size(), kThreads);
        EXPECT_EQ(threads.started(), kThreads);
    }
}

// A first use racing the stop either starts the threads, which the stop then
// joins, or starts none; work posted meanwhile runs only on a started thread.
TEST(OnDemandThreads, FirstUseRacingStopEndsJoined) {
    for (int round = 0; round < kRounds * 4; ++round) {
        asio::io_context io;
        auto guard = asio::make_work_guard(io);
        std::atomic<bool> ran{false};
        std::thread::id ranOn;
        OnDemandThreads threads(io, "test-lazy", kThreads);
        std::thread user([&] {
            asio::post(threads.get(), [&] {
                ranOn = std::this_thread::get_id();
                ran = true;
            });
        });
        threads.stop();
        user.join();
        threads.stop();
        const size_t started = threads.started();
        ASSERT_TRUE(started == 0 || started == kThreads) << started;
        if (ran) {
            EXPECT_EQ(started, kThreads);
            EXPECT_NE(ranOn, std::this_thread::get_id());
        }
    }
}

}  // namespace
}  // namespace plimo::net
