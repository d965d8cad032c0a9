#include "net/chunked_digest.h"

#include <algorithm>

#include "net/sha256_many.h"

namespace plimo::net {

Sha256::Digest DigestFold::finish(uint64_t fileSize) {
    uint8_t size[8];
    for (int i = 0; i < 8; ++i) {
        size[i] = static_cast<uint8_t>(fileSize >> (56 - 8 * i));
    }
    outer_.update(size, sizeof size);
    return outer_.finish();
}

void ChunkedDigest::hashChunks(const uint8_t* data, size_t count, uint64_t chunkSize,
                               Sha256::Digest* out) {
    constexpr size_t kGroup = 16;
    const uint8_t* messages[kGroup];
    for (size_t done = 0; done < count;) {
        const size_t group = std::min(kGroup, count - done);
        for (size_t i = 0; i < group; ++i) {
            messages[i] = data + (done + i) * chunkSize;
        }
        sha256Many(messages, group, static_cast<size_t>(chunkSize), out + done);
        done += group;
    }
}

void ChunkedDigest::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        if (size_ % chunkSize_ == 0 && size >= chunkSize_) {
            // Whole chunks straight from the caller's bytes.
            Sha256::Digest digests[16];
            const size_t count = static_cast<size_t>(std::min<uint64_t>(16, size / chunkSize_));
            hashChunks(p, count, chunkSize_, digests);
            for (size_t i = 0; i < count; ++i) {
                fold_.add(digests[i]);
            }
            const size_t took = static_cast<size_t>(count * chunkSize_);
            size_ += took;
            p += took;
            size -= took;
            continue;
        }
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(size, chunkSize_ - size_ % chunkSize_));
        open_.update(p, take);
        size_ += take;
        p += take;
        size -= take;
        if (size_ % chunkSize_ == 0) {
            fold_.add(open_.finish());
        }
    }
}

Sha256::Digest ChunkedDigest::finish() {
    if (size_ % chunkSize_ != 0) {
        fold_.add(open_.finish());
    }
    const auto digest = fold_.finish(size_);
    size_ = 0;
    return digest;
}

Sha256::Digest ChunkedDigest::of(const void* data, size_t size, uint64_t chunkSize) {
    if (size > 0 && size <= chunkSize) {
        // One chunk (small files): one context, kept per thread.
        thread_local Sha256 sha;
        sha.update(data, size);
        const auto chunk = sha.finish();
        sha.update(chunk.data(), chunk.size());
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) {
            length[i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (56 - 8 * i));
        }
        sha.update(length, sizeof length);
        return sha.finish();
    }
    ChunkedDigest d(chunkSize);
    d.update(data, size);
    return d.finish();
}

}  // namespace plimo::net
