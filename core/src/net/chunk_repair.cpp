/*
 * Hashes each chunk of a file, reading 16 chunks per read, and concatenates the 16-byte digests
 * into one string. Such a string, or a chunk-aligned slice of it, folds into a digest.
 * differingChunks() compares our string with a peer's entry by entry and returns the differing
 * chunks as byte ranges, with neighbours merged.
 */
#include "net/chunk_repair.h"
#include "net/positional_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plimo::net {

namespace {

constexpr size_t kReadSize = 16 * kDigestChunkSize;

}  // namespace

uint64_t chunkCountOf(uint64_t size) {
    // Rounded up, so a partial last chunk counts; 0 bytes give 0 chunks.
    return (size + kDigestChunkSize - 1) / kDigestChunkSize;
}

std::optional<std::string> chunkDigestsOf(int fd, uint64_t size) {
    std::string out;
    out.reserve(static_cast<size_t>(chunkCountOf(size) * sizeof(FileDigest)));
    std::vector<uint8_t> buf(kReadSize);
    for (uint64_t pos = 0; pos < size;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kReadSize, size - pos));
        if (!preadAll(fd, buf.data(), n, pos)) {
            return std::nullopt;
        }
        // Only the last read can be shorter than kReadSize, so only the file's final chunk can be
        // short.
        for (size_t at = 0; at < n; at += kDigestChunkSize) {
            const auto d = Xxh128::of(
                buf.data() + at, static_cast<size_t>(std::min<uint64_t>(kDigestChunkSize, n - at)));
            out.append(reinterpret_cast<const char*>(d.data()), d.size());
        }
        pos += n;
    }
    return out;
}

FileDigest foldChunkDigests(const std::string& digests, uint64_t size) {
    DigestFold fold;
    // Trailing bytes too few for a whole digest are ignored.
    for (size_t at = 0; at + sizeof(FileDigest) <= digests.size(); at += sizeof(FileDigest)) {
        FileDigest d{};
        std::memcpy(d.data(), digests.data() + at, d.size());
        fold.add(d);
    }
    return fold.finish(size);
}

FileDigest rangeDigestOf(const std::string& digests, const ByteRange& range) {
    // For a range [2C, 3C + 10) with chunk size C: first is 2, and the 10 bytes past 3C round
    // count up to 2 digests.
    const size_t first = static_cast<size_t>(range.begin / kDigestChunkSize);
    const size_t count = static_cast<size_t>(chunkCountOf(range.end - range.begin));
    return foldChunkDigests(digests.substr(first * sizeof(FileDigest), count * sizeof(FileDigest)),
                            range.end - range.begin);
}

std::optional<std::vector<ByteRange>> differingChunks(int fd, uint64_t size,
                                                      const std::string& theirs) {
    // Checking the length first keeps the memcmp below within both strings.
    if (theirs.size() != chunkCountOf(size) * sizeof(FileDigest)) {
        return std::nullopt;
    }
    const auto ours = chunkDigestsOf(fd, size);
    if (!ours) {
        return std::nullopt;
    }
    std::vector<ByteRange> ranges;
    for (uint64_t i = 0; i < chunkCountOf(size); ++i) {
        const size_t at = static_cast<size_t>(i * sizeof(FileDigest));
        if (std::memcmp(ours->data() + at, theirs.data() + at, sizeof(FileDigest)) == 0) {
            continue;
        }
        const uint64_t begin = i * kDigestChunkSize;
        const uint64_t end = std::min(size, begin + kDigestChunkSize);
        // If chunks 3 and 4 differ, they merge into [3C, 5C), while a differing chunk 6 starts a
        // new range. The last chunk's end is clipped to `size`.
        if (!ranges.empty() && ranges.back().end == begin) {
            ranges.back().end = end;
        } else {
            ranges.push_back({begin, end});
        }
    }
    return ranges;
}

}  // namespace plimo::net
