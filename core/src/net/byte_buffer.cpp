#include "net/byte_buffer.h"

namespace plimo::net {

BufferPool& BufferPool::shared() {
    static BufferPool pool;
    return pool;
}

Bytes BufferPool::take(size_t size) {
    if (size >= kMinPooled) {
        std::lock_guard lock(mu_);
        for (size_t i = free_.size(); i-- > 0;) {
            if (free_[i].capacity() >= size) {
                Bytes b = std::move(free_[i]);
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                b.resize(size);
                return b;
            }
        }
    }
    Bytes b;
    // Frame-sized buffers get room for a whole frame, so any of them can be
    // reused for the next; smaller ones (socket reads) keep their size.
    b.reserve(size >= kFrameSized ? std::max(size, size_t(1) << 20) + 256 : size);
    b.resize(size);
    return b;
}

void BufferPool::give(Bytes&& buffer) {
    if (buffer.capacity() < kMinPooled || buffer.capacity() > kMaxPooled) {
        return;
    }
    std::lock_guard lock(mu_);
    if (free_.size() < kKeep) {
        free_.push_back(std::move(buffer));
    }
}

}  // namespace plimo::net
