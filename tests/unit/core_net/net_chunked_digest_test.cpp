// The chunked file digest: its definition (for both chunk sizes), the hashing
// of several chunks at once, and the parallel hasher giving the same digest
// whatever the pieces and wherever a resume starts.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "net/chunk_hasher.h"
#include "net/chunked_digest.h"
#include "net/sha256_many.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

const uint64_t kChunkSizes[] = {kDigestChunkSize, kLegacyDigestChunkSize};

// The digest spelled out: SHA-256 of the chunk digests and the size.
Sha256::Digest byDefinition(const std::string& bytes, uint64_t C) {
    Sha256 outer;
    for (size_t at = 0; at < bytes.size(); at += C) {
        const auto chunk = Sha256::of(bytes.data() + at, std::min<size_t>(C, bytes.size() - at));
        outer.update(chunk.data(), chunk.size());
    }
    uint8_t size[8];
    for (int i = 0; i < 8; ++i) {
        size[i] = static_cast<uint8_t>(static_cast<uint64_t>(bytes.size()) >> (56 - 8 * i));
    }
    outer.update(size, sizeof size);
    return outer.finish();
}

// Groups of 8 to 16 go through the vector lanes (spare lanes carry copies),
// fewer one by one; the sizes cover every way the padding can fall.
TEST(Sha256Many, GivesEachMessageItsOwnDigest) {
    const std::string all = test::patternBytes(40 * 4099 + 1, 7);
    for (size_t count : {1, 7, 8, 9, 15, 16, 17, 40}) {
        for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 120, 4099}) {
            std::vector<const uint8_t*> messages;
            for (size_t i = 0; i < count; ++i) {
                // Odd offsets: nothing is aligned.
                messages.push_back(reinterpret_cast<const uint8_t*>(all.data()) + 1 + i * size);
            }
            std::vector<Sha256::Digest> digests(count);
            sha256Many(messages.data(), count, size, digests.data());
            for (size_t i = 0; i < count; ++i) {
                EXPECT_EQ(digests[i], Sha256::of(messages[i], size))
                    << count << " messages of " << size << " bytes, #" << i
                    << (sha256ManyIsVectorised() ? " (vector lanes)" : "");
            }
        }
    }
}

TEST(ChunkedDigest, FollowsItsDefinitionWhateverTheFeedSizes) {
    for (const uint64_t C : kChunkSizes) {
        const std::string all = test::patternBytes(17 * C + 3, 1);
        for (size_t size : {size_t{0}, size_t{1}, size_t(C - 1), size_t(C), size_t(C + 1),
                            size_t(2 * C), size_t(2 * C + 5), size_t(17 * C + 3)}) {
            const std::string bytes = all.substr(0, size);
            const auto expected = byDefinition(bytes, C);
            EXPECT_EQ(ChunkedDigest::of(bytes.data(), bytes.size(), C), expected) << size;
            for (size_t piece :
                 {size_t{1000}, size_t(C / 3), size_t(C), size_t(C + 7), size_t(17 * C)}) {
                ChunkedDigest d(C);
                for (size_t at = 0; at < size; at += piece) {
                    d.update(bytes.data() + at, std::min(piece, size - at));
                }
                EXPECT_EQ(d.size(), size);
                EXPECT_EQ(d.finish(), expected)
                    << size << " in pieces of " << piece << ", chunks of " << C;
            }
        }
    }
    // The size is part of the digest: a file and the same file with a zero
    // byte more differ even where the chunk digests would not tell.
    EXPECT_NE(ChunkedDigest::of("", 0), ChunkedDigest::of("\0", 1));
    // The chunk size is too, beyond one chunk.
    const std::string twoChunks = test::patternBytes(2 * kDigestChunkSize, 4);
    EXPECT_NE(ChunkedDigest::of(twoChunks.data(), twoChunks.size(), kDigestChunkSize),
              ChunkedDigest::of(twoChunks.data(), twoChunks.size(), kLegacyDigestChunkSize));
}

class ChunkHasherTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([this] { io.run(); });
        }
    }
    void TearDown() override {
        guard.reset();
        for (auto& t : threads) {
            t.join();
        }
    }

    // Hashes `bytes` as a resumed file: the first `prefix` bytes in line,
    // the rest added in pieces of `piece` bytes.
    Sha256::Digest hash(const std::string& bytes, size_t prefix, size_t piece,
                        uint64_t C = kDigestChunkSize) {
        auto hasher = std::make_shared<ChunkHasher>(io, bytes.size(), C);
        hasher->prefix().update(bytes.data(), prefix);
        std::atomic<int> hashed{0};
        int pieces = 0;
        for (size_t at = prefix; at < bytes.size(); at += piece) {
            ++pieces;
            hasher->add(reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                        std::min(piece, bytes.size() - at), nullptr, [&hashed] { ++hashed; });
        }
        std::promise<Sha256::Digest> digest;
        hasher->finish([&digest](const Sha256::Digest& d) { digest.set_value(d); });
        auto result = digest.get_future().get();
        EXPECT_EQ(hashed.load(), pieces);
        return result;
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    std::vector<std::thread> threads;
};

TEST_F(ChunkHasherTest, GivesTheDigestOfTheWholeFileWhateverThePiecesAndResumePoint) {
    struct Case {
        uint64_t size;
        uint64_t prefix;  // bytes already on disk before a resume
        uint64_t piece;   // frame size
    };
    for (const uint64_t C : kChunkSizes) {
        const std::vector<Case> cases = {
            {0, 0, C},                    // empty file
            {1, 0, C},                    // one byte
            {3 * C, 0, C},                // whole chunks, one per frame
            {3 * C, 0, 2 * C},            // frames of two chunks
            {3 * C + 5, 0, C},            // a short last chunk
            {3 * C + 5, 0, 64 << 10},     // frames of 64 KiB
            {3 * C + 5, 0, 100001},       // frames across chunk boundaries
            {3 * C, C / 2 + 3, C},        // resume inside a chunk
            {3 * C, C, C},                // resume on a chunk boundary
            {3 * C + 5, 2 * C + 9, C},    // resume inside the short last chunk
            {2 * C, 2 * C, C},            // everything was on disk already
            {C + 1, C + 1, C},            // the same, ending inside a chunk
            {40 * C + 5, 0, 40 * C + 5},  // more chunks in one frame than hash at once
            {40 * C, C / 3, 20 * C},      // the same after a resume inside a chunk
        };
        const std::string all = test::patternBytes(40 * C + 5, 2);
        for (const auto& c : cases) {
            const std::string bytes = all.substr(0, c.size);
            EXPECT_EQ(hash(bytes, c.prefix, c.piece, C), byDefinition(bytes, C))
                << "size " << c.size << " prefix " << c.prefix << " piece " << c.piece
                << " chunks of " << C;
        }
    }
}

TEST_F(ChunkHasherTest, AChangedByteChangesTheDigest) {
    const uint64_t C = kDigestChunkSize;
    std::string bytes = test::patternBytes(3 * C, 3);
    const auto before = hash(bytes, 0, C);
    for (uint64_t at : {uint64_t{0}, C + 17, 3 * C - 1}) {
        std::string changed = bytes;
        changed[at] = static_cast<char>(changed[at] ^ 0x01);
        EXPECT_NE(hash(changed, 0, C), before) << at;
        EXPECT_NE(hash(changed, C / 2, C), before) << at;
    }
}

}  // namespace
}  // namespace plimo::net
