// The send pump on its own, popped as connections pop it, by one thread or by
// several at once (lanes), with the file's bytes in memory or not: the frames
// of one file, from its start, from a resume position or over a range, carry
// its bytes, end on digest chunk boundaries, and the last one carries the
// digest the receiver checks; a file that shrinks, grows or changes while it
// is read fails as modified and its last frame never goes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/chunked_digest.h"
#include "net/frame_codec.h"
#include "net/send_pump.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

constexpr uint32_t kFrame = 256u << 10;

struct Popped {
    std::vector<DataHeader> headers;  // by offset
    std::vector<std::string> payloads;
    std::optional<FailReason> failed;
    std::string detail;
};

// How the frames are popped.
struct Popping {
    const char* what;
    int threads;
    bool evicted;  // the file's bytes are dropped from memory first
};
const Popping kPoppings[] = {
    {"one popping thread", 1, false},
    {"one popping thread, bytes not in memory", 1, true},
    {"three popping threads", 3, false},
    {"three popping threads, bytes not in memory", 3, true},
};

// Drops the file's bytes from the page cache where the system allows it, so
// that they have to come from the disk.
void evict(const std::filesystem::path& path) {
#ifdef POSIX_FADV_DONTNEED
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
#else
    (void)path;
#endif
}

// Runs a pump over `path` (the only file of its manifest) from `offset`, to
// `end` when that is not 0, on two file threads, and pops its frames until
// the last one or a failure. `afterFirst` runs once the first frame is out.
Popped pumpOut(const std::filesystem::path& path, uint64_t offset, uint64_t end,
               const Popping& popping, const std::function<void()>& afterFirst = {}) {
    if (popping.evicted) {
        evict(path);
    }
    auto manifest = std::make_shared<const Manifest>(test::manifestOf({test::fileSource(path)}));
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&io] { io.run(); });
    }
    std::mutex mu;
    std::condition_variable cv;
    Popped out;
    struct Frame {
        DataHeader header;
        std::string payload;
    };
    std::vector<Frame> frames;
    uint64_t readyCount = 0;
    bool done = false;
    bool stalled = false;
    SendPump::Hooks hooks;
    hooks.ready = [&] {
        std::lock_guard lock(mu);
        ++readyCount;
        cv.notify_all();
    };
    hooks.failed = [&](FailReason reason, const std::string& detail, const std::string&) {
        std::lock_guard lock(mu);
        out.failed = reason;
        out.detail = detail;
        cv.notify_all();
    };
    auto pump = std::make_shared<SendPump>(io, manifest, 7, 1, 0, offset, kFrame, hooks, end);
    pump->start();
    // Each thread pops as one connection: its frames come in file order.
    auto popFrames = [&] {
        const int taker = 0;
        std::optional<uint64_t> lastOffset;
        for (;;) {
            uint64_t seen = 0;
            {
                std::lock_guard lock(mu);
                if (done || out.failed || stalled) {
                    return;
                }
                seen = readyCount;
            }
            OutChunk chunk;
            if (!pump->pop(chunk, &taker)) {
                std::unique_lock lock(mu);
                if (!cv.wait_for(lock, std::chrono::seconds(30), [&] {
                        return done || out.failed || stalled || readyCount != seen;
                    })) {
                    stalled = true;
                    cv.notify_all();
                }
                continue;
            }
            EXPECT_EQ(readLength(chunk.frame.data()), chunk.frame.size() - kLengthSize);
            size_t at = 0;
            const auto h = parseDataHeader(chunk.frame.data() + kLengthSize,
                                           chunk.frame.size() - kLengthSize, at);
            EXPECT_TRUE(h.has_value());
            std::lock_guard lock(mu);
            if (!h) {
                stalled = true;
                cv.notify_all();
                return;
            }
            at += kLengthSize;
            EXPECT_EQ(chunk.payload, chunk.frame.size() - at);
            EXPECT_TRUE(!lastOffset || h->offset > *lastOffset)
                << "frame at " << h->offset << " after the one at " << *lastOffset;
            lastOffset = h->offset;
            frames.push_back(
                {*h, std::string(reinterpret_cast<const char*>(chunk.frame.data()) + at,
                                 chunk.frame.size() - at)});
            if (h->last) {
                done = true;
                cv.notify_all();
            }
            if (frames.size() == 1 && afterFirst) {
                afterFirst();
            }
        }
    };
    std::vector<std::thread> poppers;
    for (int i = 0; i < popping.threads; ++i) {
        poppers.emplace_back(popFrames);
    }
    for (auto& t : poppers) {
        t.join();
    }
    EXPECT_FALSE(stalled) << "the pump stalled";
    pump->stop();
    work.reset();
    io.stop();
    for (auto& t : threads) {
        t.join();
    }
    std::sort(frames.begin(), frames.end(),
              [](const Frame& a, const Frame& b) { return a.header.offset < b.header.offset; });
    for (Frame& f : frames) {
        out.headers.push_back(f.header);
        out.payloads.push_back(std::move(f.payload));
    }
    return out;
}

TEST(SendPump, FramesCarryTheBytesAndTheLastOneTheDigest) {
    test::TempDir dir;
    const auto path = dir.path() / "file.bin";
    const std::string content = test::patternBytes((3u << 20) + 5, 61);
    test::writeFile(path, content);
    struct Case {
        const char* what;
        uint64_t offset;
        uint64_t end;  // 0: to the end of the file
    };
    const uint64_t C = kDigestChunkSize;
    const Case cases[] = {
        {"whole file", 0, 0},
        {"resumed inside a digest chunk", 100'007, 0},
        {"resumed on a chunk boundary", 5 * C, 0},
        {"resumed at its end", content.size(), 0},
        {"range", 3 * C, 3 * C + 700'000},
        {"range to the end", 40 * C, content.size()},
    };
    for (const Popping& popping : kPoppings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + popping.what);
            const Popped p = pumpOut(path, c.offset, c.end, popping);
            ASSERT_FALSE(p.failed.has_value()) << p.detail;
            ASSERT_FALSE(p.headers.empty());
            const uint64_t stop = c.end != 0 ? c.end : content.size();
            uint64_t expected = c.offset;
            for (size_t i = 0; i < p.headers.size(); ++i) {
                const DataHeader& h = p.headers[i];
                EXPECT_EQ(h.offset, expected) << "frame " << i;
                EXPECT_EQ(h.last, i + 1 == p.headers.size()) << "frame " << i;
                if (i > 0) {
                    EXPECT_EQ(h.offset % C, 0u) << "frame " << i;
                }
                EXPECT_TRUE(p.payloads[i] == content.substr(h.offset, p.payloads[i].size()))
                    << "frame " << i;
                expected += p.payloads[i].size();
            }
            EXPECT_EQ(expected, stop);
            // A resume's digest covers the whole file, a range's the range alone.
            const std::string covered =
                c.end != 0 ? content.substr(c.offset, c.end - c.offset) : content;
            EXPECT_EQ(toHex(p.headers.back().digest),
                      toHex(ChunkedDigest::of(covered.data(), covered.size())));
        }
    }
}

// One byte written at `at`, in place (a rewrite would leave the file empty
// for a moment).
void writeAt(const std::filesystem::path& p, uint64_t at, char byte) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, &byte, 1, static_cast<off_t>(at)), 1);
    ::close(fd);
}

TEST(SendPump, AFileChangedWhileItIsReadFailsAsModified) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void(const fs::path&, const std::string&)> change;
        const char* detail;
    };
    const Case cases[] = {
        {"shortened",
         [](const fs::path& p, const std::string& content) {
             fs::resize_file(p, content.size() - 1);
         },
         "file shorter than offered"},
        {"grown",
         [](const fs::path& p, const std::string& content) { writeAt(p, content.size(), 'x'); },
         "file changed while it was sent"},
        // Written in place: its time is set apart, as two writes within one
        // tick of the file system's clock get the same one.
        {"rewritten at its end, same size",
         [](const fs::path& p, const std::string& content) {
             const auto time = fs::last_write_time(p);
             writeAt(p, content.size() - 1, static_cast<char>(content.back() ^ 0x5a));
             fs::last_write_time(p, time + std::chrono::seconds(2));
         },
         "file changed while it was sent"},
    };
    for (const Popping& popping : kPoppings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + popping.what);
            test::TempDir dir;
            const auto path = dir.path() / "file.bin";
            // Far more than the pump reads ahead of the first frame.
            const std::string content = test::patternBytes((6u << 20) + 3, 62);
            test::writeFile(path, content);
            const Popped p = pumpOut(path, 0, 0, popping, [&] { c.change(path, content); });
            ASSERT_TRUE(p.failed.has_value());
            EXPECT_EQ(*p.failed, FailReason::OriginalFileModified);
            EXPECT_NE(p.detail.find(c.detail), std::string::npos) << p.detail;
            for (size_t i = 0; i < p.headers.size(); ++i) {
                const DataHeader& h = p.headers[i];
                EXPECT_FALSE(h.last) << "frame at " << h.offset;
                EXPECT_TRUE(p.payloads[i] == content.substr(h.offset, p.payloads[i].size()))
                    << "frame at " << h.offset;
            }
        }
    }
}

}  // namespace
}  // namespace plimo::net
