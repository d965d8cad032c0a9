// Mending a partial file chunk by chunk: the digest of each chunk as the
// source holds it (listed by the sender) against the chunks on disk, and the
// ranges that differ, to be fetched again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/chunked_digest.h"

namespace plimo::net {

struct ByteRange {
    uint64_t begin = 0;
    uint64_t end = 0;
    bool operator==(const ByteRange& o) const { return begin == o.begin && end == o.end; }
};

// The number of chunks of a file of `size` bytes.
uint64_t chunkCountOf(uint64_t size);

// The digests of the chunks of the first `size` bytes of `fd`, 16 bytes
// each in order; nullopt when they cannot be read.
std::optional<std::string> chunkDigestsOf(int fd, uint64_t size);

// The file digest a list of chunk digests folds into.
FileDigest foldChunkDigests(const std::string& digests, uint64_t size);

// The digest of the chunks of `digests` that lie in `range` (chunk-aligned),
// as a sender declares it for those bytes alone.
FileDigest rangeDigestOf(const std::string& digests, const ByteRange& range);

// The chunks of the first `size` bytes of `fd` whose digests differ from
// `theirs` (adjacent ones merged); nullopt when the file cannot be read or
// `theirs` does not list every chunk.
std::optional<std::vector<ByteRange>> differingChunks(int fd, uint64_t size,
                                                      const std::string& theirs);

}  // namespace plimo::net
