// The chunked file digest: the hash against published answers, the digest's
// definition (for the chunk size in use and a larger one, fed as bytes or,
// after a start fed as bytes, as chunk digests hashed elsewhere), and the parallel
// hasher giving the same digest whatever the pieces and wherever a resume starts;
// the chunk lists a partial file is mended with.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <asio.hpp>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "net/chunk_hasher.h"
#include "net/chunk_repair.h"
#include "net/chunked_digest.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

const uint64_t kLargeChunkSize = 1u << 20;
const uint64_t kChunkSizes[] = {kDigestChunkSize, kLargeChunkSize};

// The digest spelled out: XXH3-128 of the chunk digests and the size.
FileDigest byDefinition(const std::string& bytes, uint64_t C) {
    std::string outer;
    for (size_t at = 0; at < bytes.size(); at += C) {
        const auto chunk = Xxh128::of(bytes.data() + at, std::min<size_t>(C, bytes.size() - at));
        outer.append(chunk.begin(), chunk.end());
    }
    for (int i = 0; i < 8; ++i) {
        outer.push_back(static_cast<char>(static_cast<uint64_t>(bytes.size()) >> (56 - 8 * i)));
    }
    return Xxh128::of(outer.data(), outer.size());
}

// The published XXH3-128 answers (seed 0) for the leading bytes of the
// xxHash sanity buffer, one length per branch of the algorithm; from 240
// bytes on they go through the stripe loop, the vector code. Hashing in one
// go runs an AVX2 build of it where the processor has one (xxh128_avx2.cpp),
// the streaming hash the library's own build: both give these answers.
TEST(Xxh128, GivesThePublishedAnswersInOneGoAndInPieces) {
    struct Case {
        size_t size;
        const char* hex;  // canonical: high 64 bits, then low 64 bits
    };
    const Case cases[] = {
        {0, "99aa06d3014798d86001c324468d497f"},    {1, "a6cd5e9392000f6ac44bdff4074eecdb"},
        {6, "082afe0b8162d12a3e7039bdda43cfc6"},    {12, "6e3efd8fc7802b18061a192713f69ad9"},
        {24, "0ce966e4678d37611e7044d28b1b901d"},   {48, "a002ac4e5478227ef942219aed80f67b"},
        {81, "4952f58181ab00425e8bafb9f95fb803"},   {222, "337e09641b948717f1aebd597cec6b3a"},
        {403, "1b6de21e332dd73dcdeb804d65c6dea4"},  {512, "18d2d110dcc9bca1617e49599013cb6b"},
        {2048, "f736557fd47073a5dd59e2c3a5f038e0"}, {2240, "ccb134fbfa7ce49d6e73a90539cf2948"},
        {2367, "e89c0f6ff369b427cb37aeb9e5d361ed"},
    };
    std::vector<uint8_t> buffer(2367);
    uint64_t gen = 2654435761u;
    for (auto& byte : buffer) {
        byte = static_cast<uint8_t>(gen >> 56);
        gen *= 11400714785074694797ull;
    }
    Xxh128 streaming;
    for (const Case& c : cases) {
        EXPECT_EQ(toHex(Xxh128::of(buffer.data(), c.size)), c.hex) << c.size << " bytes";
        // Fed in uneven pieces (an odd offset, pieces across stripes and blocks).
        for (size_t at = 0; at < c.size;) {
            const size_t piece = std::min<size_t>(c.size - at, 1 + at % 97 * 3);
            streaming.update(buffer.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(toHex(streaming.finish()), c.hex) << c.size << " bytes in pieces";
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
              ChunkedDigest::of(twoChunks.data(), twoChunks.size(), kLargeChunkSize));
}

// A sender streams a resumed file's start, then takes the digests of the
// chunks its frames carry.
TEST(ChunkedDigest, TakesChunkDigestsAfterAStartFedAsBytes) {
    for (const uint64_t C : kChunkSizes) {
        const std::string all = test::patternBytes(5 * C + 3, 2);
        for (size_t size : {size_t(C - 1), size_t(C), size_t(2 * C), size_t(5 * C + 3)}) {
            const std::string bytes = all.substr(0, size);
            for (size_t startChunks : {size_t{0}, size_t{1}, size_t{2}}) {
                const size_t start = std::min(startChunks * C, size);
                ChunkedDigest d(C);
                d.update(bytes.data(), start);
                for (size_t at = start; at < size; at += C) {
                    const size_t n = std::min<size_t>(C, size - at);
                    d.addChunk(Xxh128::of(bytes.data() + at, n), n);
                }
                EXPECT_EQ(d.size(), size);
                EXPECT_EQ(d.finish(), byDefinition(bytes, C))
                    << size << " from chunk " << startChunks << ", chunks of " << C;
            }
        }
    }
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
    FileDigest hash(const std::string& bytes, size_t prefix, size_t piece,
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
        std::promise<FileDigest> digest;
        hasher->finish([&digest](const FileDigest& d) { digest.set_value(d); });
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

// A partial file against the source's chunk digests: the chunks that differ,
// adjacent ones as one range, the short last chunk too.
struct Mend {
    const char* name;
    std::vector<uint64_t> changedAt;
    std::vector<ByteRange> ranges;
};

class ChunkRepairTest : public ::testing::TestWithParam<Mend> {};

constexpr uint64_t C = kDigestChunkSize;
constexpr uint64_t kMendedSize = 5 * C + 100;

INSTANTIATE_TEST_SUITE_P(Changes, ChunkRepairTest,
                         ::testing::Values(Mend{"None", {}, {}},
                                           Mend{"OneByte", {C + 17}, {{C, 2 * C}}},
                                           Mend{"TwoInOneChunk", {C, 2 * C - 1}, {{C, 2 * C}}},
                                           Mend{"AdjacentChunks", {2 * C - 1, 2 * C}, {{C, 3 * C}}},
                                           Mend{"ApartWithTheShortLast",
                                                {0, 5 * C + 99},
                                                {{0, C}, {5 * C, kMendedSize}}}),
                         [](const ::testing::TestParamInfo<Mend>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(ChunkRepairTest, FindsTheChunksThatDiffer) {
    test::TempDir dir;
    const std::string source = test::patternBytes(kMendedSize, 5);
    std::string partial = source;
    for (uint64_t at : GetParam().changedAt) {
        partial[at] = static_cast<char>(partial[at] ^ 0x20);
    }
    test::writeFile(dir.path() / "source", source);
    test::writeFile(dir.path() / "partial", partial);
    const int sourceFd = ::open((dir.path() / "source").c_str(), O_RDONLY);
    const int partialFd = ::open((dir.path() / "partial").c_str(), O_RDONLY);
    const auto theirs = chunkDigestsOf(sourceFd, kMendedSize);
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(theirs->size(), 6 * sizeof(FileDigest));
    EXPECT_EQ(foldChunkDigests(*theirs, kMendedSize),
              ChunkedDigest::of(source.data(), source.size()));
    for (const ByteRange& r : GetParam().ranges) {
        EXPECT_EQ(rangeDigestOf(*theirs, r),
                  ChunkedDigest::of(source.data() + r.begin, r.end - r.begin));
    }
    EXPECT_EQ(differingChunks(partialFd, kMendedSize, *theirs), GetParam().ranges);
    // A list that does not cover the file is no answer.
    EXPECT_FALSE(differingChunks(partialFd, kMendedSize, theirs->substr(16)).has_value());
    ::close(sourceFd);
    ::close(partialFd);
}

}  // namespace
}  // namespace plimo::net
