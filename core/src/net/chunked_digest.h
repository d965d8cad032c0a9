// The digest a sender declares for a file and a receiver checks: the file is
// cut into chunks of a fixed size at fixed offsets, each chunk gets its
// XXH3-128, and the file's digest is the XXH3-128 of those chunk digests in
// order followed by the file size (8 bytes, big-endian). Chunks hash
// independently, so a large file hashes on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/xxh128.h"

namespace plimo::net {

using FileDigest = Xxh128::Digest;

// The chunk size both sides use.
inline constexpr uint64_t kDigestChunkSize = 64u << 10;

// Chunk digests, in chunk order, folded into the file's digest.
class DigestFold {
public:
    void add(const FileDigest& chunk) { outer_.update(chunk.data(), chunk.size()); }
    FileDigest finish(uint64_t fileSize);

private:
    Xxh128 outer_;
};

// The digest computed over the file's bytes in order, on one thread.
class ChunkedDigest {
public:
    explicit ChunkedDigest(uint64_t chunkSize = kDigestChunkSize) : chunkSize_(chunkSize) {}

    void update(const void* data, size_t size);
    // The digest of the next chunk, hashed elsewhere: `size` bytes, a whole
    // chunk or the short last one. Only where a chunk starts.
    void addChunk(const FileDigest& chunk, uint64_t size);
    // Digest of everything fed so far, taken as the whole file; starts over.
    FileDigest finish();
    uint64_t size() const { return size_; }
    uint64_t chunkSize() const { return chunkSize_; }

    static FileDigest of(const void* data, size_t size, uint64_t chunkSize = kDigestChunkSize);

    // The digests of the `count` whole chunks starting at `data`.
    static void hashChunks(const uint8_t* data, size_t count, uint64_t chunkSize, FileDigest* out);

private:
    friend class ChunkHasher;
    const uint64_t chunkSize_;
    DigestFold fold_;
    Xxh128 open_;  // the chunk being filled
    uint64_t size_ = 0;
    uint64_t folded_ = 0;  // bytes of the chunks in fold_
};

std::string toHex(const FileDigest& digest);

}  // namespace plimo::net
