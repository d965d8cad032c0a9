// The frame buffer pool: the buffers a large transfer cycles through are
// handed out again rather than mapped anew, a socket read does not take
// the buffer a frame needs, and the frames of small files come back from
// the pool rather than from the C heap.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "net/byte_buffer.h"

namespace plimo::net {
namespace {

// What one connection's frames and socket reads ask for.
constexpr size_t kFrame = (1u << 20) + 34;
constexpr size_t kRead = 256u << 10;

class BufferPoolTest : public ::testing::Test {
protected:
    void SetUp() override { pool.trim(std::chrono::steady_clock::duration::zero()); }
    void TearDown() override { pool.trim(std::chrono::steady_clock::duration::zero()); }

    std::vector<Bytes> takeMany(size_t count, size_t size) {
        std::vector<Bytes> taken;
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(pool.take(size));
        }
        return taken;
    }
    void giveAll(std::vector<Bytes>& buffers) {
        for (auto& b : buffers) {
            pool.give(std::move(b));
        }
        buffers.clear();
    }

    BufferPool& pool = BufferPool::shared();
};

// Three lanes of a large transfer hold about this many frames at once
// (8 MiB waiting for the disk each, the frames being read, the read-ahead).
TEST_F(BufferPoolTest, TheFramesOfSeveralLanesAreKeptForTheNextOnes) {
    constexpr size_t kHeld = 40;
    auto frames = takeMany(kHeld, kFrame);
    const size_t mappedWhileHeld = buffer_memory::mappedBytes();
    giveAll(frames);
    EXPECT_EQ(buffer_memory::mappedBytes(), mappedWhileHeld) << "frames unmapped on their way back";

    frames = takeMany(kHeld, kFrame);
    EXPECT_EQ(buffer_memory::mappedBytes(), mappedWhileHeld) << "frames mapped anew";
    EXPECT_EQ(pool.pooledBytes(), 0u);
    giveAll(frames);
}

TEST_F(BufferPoolTest, EachRequestTakesTheSmallestBufferThatFits) {
    struct Case {
        const char* name;
        std::vector<size_t> givenInOrder;  // capacities of the pooled buffers
    };
    const Case cases[] = {
        {"frame given last", {kRead, kFrame}},
        {"read buffer given last", {kFrame, kRead}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> given;
        for (size_t size : c.givenInOrder) {
            given.push_back(pool.take(size));
        }
        giveAll(given);
        const size_t mapped = buffer_memory::mappedBytes();

        Bytes read = pool.take(kRead);
        Bytes frame = pool.take(kFrame);
        EXPECT_LT(read.capacity(), kFrame);
        EXPECT_GE(frame.capacity(), kFrame);
        EXPECT_EQ(buffer_memory::mappedBytes(), mapped) << "a buffer mapped beside pooled ones";
        EXPECT_EQ(pool.pooledBytes(), 0u);
        pool.give(std::move(read));
        pool.give(std::move(frame));
        pool.trim(std::chrono::steady_clock::duration::zero());
    }
}

TEST_F(BufferPoolTest, IdleBuffersGoBackToTheSystem) {
    auto frames = takeMany(8, kFrame);
    const size_t mappedWhileHeld = buffer_memory::mappedBytes();
    giveAll(frames);
    EXPECT_GE(pool.pooledBytes(), 8 * kFrame);

    pool.trim(std::chrono::hours(1));  // nothing idle that long
    EXPECT_EQ(buffer_memory::mappedBytes(), mappedWhileHeld);
    pool.trim(std::chrono::steady_clock::duration::zero());
    EXPECT_EQ(pool.pooledBytes(), 0u);
    EXPECT_LE(buffer_memory::mappedBytes() + 8 * kFrame, mappedWhileHeld);
}

// A transfer of small files holds many small frames at once, each taken on
// one thread and given back on another.
TEST_F(BufferPoolTest, SmallFramesAreHandedOutAgain) {
    struct Case {
        const char* name;
        size_t size;
    };
    const Case cases[] = {
        {"a message", 40},
        {"a file of 1 KiB", 1024 + 34},
        {"a file of 20 KiB", (20u << 10) + 34},
        {"a file just under the pooled sizes", (64u << 10) - 1},
    };
    constexpr size_t kHeld = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = takeMany(kHeld, c.size);
        std::set<const uint8_t*> held;
        for (const auto& f : frames) {
            EXPECT_EQ(f.size(), c.size);
            held.insert(f.data());
        }
        giveAll(frames);
        EXPECT_GE(pool.pooledBytes(), kHeld * c.size);

        frames = takeMany(kHeld, c.size);
        for (const auto& f : frames) {
            EXPECT_EQ(f.size(), c.size);
            EXPECT_EQ(held.count(f.data()), 1u) << "a small frame allocated anew";
        }
        EXPECT_EQ(pool.pooledBytes(), 0u);
        giveAll(frames);
        pool.trim(std::chrono::hours(1));  // nothing idle that long
        EXPECT_GE(pool.pooledBytes(), kHeld * c.size);
        pool.trim(std::chrono::steady_clock::duration::zero());
        EXPECT_EQ(pool.pooledBytes(), 0u);
    }
}

}  // namespace
}  // namespace plimo::net
