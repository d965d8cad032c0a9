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
    ChunkedDigest d;
    d.update(data, size);
    return d.finish();
}

}  // namespace plimo::net
