#include "net/chunked_digest.h"

#include <algorithm>

namespace plimo::net {

Sha256::Digest DigestFold::finish(uint64_t fileSize) {
    uint8_t size[8];
    for (int i = 0; i < 8; ++i) {
        size[i] = static_cast<uint8_t>(fileSize >> (56 - 8 * i));
    }
    outer_.update(size, sizeof size);
    return outer_.finish();
}

void ChunkedDigest::update(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const size_t take = static_cast<size_t>(
            std::min<uint64_t>(size, kDigestChunkSize - size_ % kDigestChunkSize));
        open_.update(p, take);
        size_ += take;
        p += take;
        size -= take;
        if (size_ % kDigestChunkSize == 0) {
            fold_.add(open_.finish());
        }
    }
}

Sha256::Digest ChunkedDigest::finish() {
    if (size_ % kDigestChunkSize != 0) {
        fold_.add(open_.finish());
    }
    const auto digest = fold_.finish(size_);
    size_ = 0;
    return digest;
}

Sha256::Digest ChunkedDigest::of(const void* data, size_t size) {
    if (size > 0 && size <= kDigestChunkSize) {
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
    ChunkedDigest d;
    d.update(data, size);
    return d.finish();
}

}  // namespace plimo::net
