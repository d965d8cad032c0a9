/*
 * Computes a file's digest by hashing fixed-size chunks with Xxh128 and feeding each chunk digest,
 * in order, into an outer Xxh128 that ends with the file size. update() hashes aligned whole
 * chunks straight from the caller's buffer and gathers the rest in open_. addChunk() joins a
 * digest computed elsewhere at a chunk boundary. finish() folds any partial last chunk, appends
 * the size and zeroes the byte counters.
 */
#include "net/chunked_digest.h"

#include <algorithm>

#include "net/sha256.h"

namespace plimo::net {

namespace {

// Big-endian: i = 0 stores bits 63 to 56, so a size of 0x0102 becomes six zero bytes followed by
// 0x01, 0x02.
void putSize(uint8_t out[8], uint64_t size) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<uint8_t>(size >> (56 - 8 * i));
    }
}

}  // namespace

FileDigest DigestFold::finish(uint64_t fileSize) {
    uint8_t size[8];
    putSize(size, fileSize);
    outer_.update(size, sizeof size);
    return outer_.finish();
}

void ChunkedDigest::hashChunks(const uint8_t* data, size_t count, uint64_t chunkSize,
                               FileDigest* out) {
    for (size_t i = 0; i < count; ++i) {
        out[i] = Xxh128::of(data + i * chunkSize, static_cast<size_t>(chunkSize));
    }
}

void ChunkedDigest::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // Example: chunkSize 65536, size_ 0 and 150000 bytes hash two chunks here, then 18928
        // bytes go to open_.
        if (size_ % chunkSize_ == 0 && size >= chunkSize_) {
            // Whole chunks straight from the caller's bytes.
            fold_.add(Xxh128::of(p, static_cast<size_t>(chunkSize_)));
            size_ += chunkSize_;
            folded_ = size_;
            p += chunkSize_;
            size -= static_cast<size_t>(chunkSize_);
            continue;
        }
        // Never reads past the current chunk's end: with size_ 18928 it takes at most 46608, so
        // open_ holds bytes of one chunk only.
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(size, chunkSize_ - size_ % chunkSize_));
        open_.update(p, take);
        size_ += take;
        p += take;
        size -= take;
        if (size_ % chunkSize_ == 0) {
            fold_.add(open_.finish());
            folded_ = size_;
        }
    }
}

void ChunkedDigest::addChunk(const FileDigest& chunk, uint64_t size) {
    fold_.add(chunk);
    size_ += size;
    folded_ = size_;
}

FileDigest ChunkedDigest::finish() {
    // When size_ is above folded_, a short last chunk is still in open_. With no bytes at all,
    // only the size is folded.
    if (size_ != folded_) {
        fold_.add(open_.finish());
    }
    const auto digest = fold_.finish(size_);
    size_ = 0;
    folded_ = 0;
    return digest;
}

FileDigest ChunkedDigest::of(const void* data, size_t size, uint64_t chunkSize) {
    // Hashes the same bytes the general path would, the chunk digest then its size. A size of 0
    // takes the general path, so no chunk digest is folded.
    if (size > 0 && size <= chunkSize) {
        // One chunk (small files): no hashing state to set up.
        uint8_t outer[sizeof(FileDigest) + 8];
        const FileDigest chunk = Xxh128::of(data, size);
        std::copy(chunk.begin(), chunk.end(), outer);
        putSize(outer + sizeof(FileDigest), size);
        return Xxh128::of(outer, sizeof outer);
    }
    ChunkedDigest d(chunkSize);
    d.update(data, size);
    return d.finish();
}

std::string toHex(const FileDigest& digest) {
    return toHex(digest.data(), digest.size());
}

}  // namespace plimo::net
