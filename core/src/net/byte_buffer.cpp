#include "net/byte_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <new>

namespace plimo::net {

namespace buffer_memory {

namespace {
std::atomic<size_t> mapped{0};
#ifdef MAP_POPULATE
constexpr int kPopulate = MAP_POPULATE;
#else
constexpr int kPopulate = 0;  // the pages come on first touch
#endif
}  // namespace

void* allocate(size_t bytes) {
    if (bytes < kMapFrom) {
        return ::operator new(bytes);
    }
    // Buffers of the usual sizes are filled at once: their pages come in one
    // call instead of one fault each. Larger ones (a peer's announced frame)
    // take memory only as their bytes arrive.
    const int populate = bytes <= kPopulateUpTo ? kPopulate : 0;
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | populate,
                     -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    mapped += bytes;
    return p;
}

void release(void* p, size_t bytes) {
    if (p == nullptr) {
        return;
    }
    if (bytes < kMapFrom) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, bytes);
    mapped -= bytes;
}

size_t mappedBytes() {
    return mapped.load();
}

}  // namespace buffer_memory

BufferPool& BufferPool::shared() {
    // Never destroyed: network threads of a core that was not stopped may still
    // take, give or trim buffers while the process exits.
    static BufferPool* const pool = new BufferPool;
    return *pool;
}

Bytes BufferPool::take(size_t size) {
    if (size >= kMinPooled) {
        std::lock_guard lock(mu_);
        // The smallest that fits, the latest given of those: a socket read
        // does not take a frame's buffer that the next frame then misses.
        size_t best = free_.size();
        for (size_t i = free_.size(); i-- > 0;) {
            const size_t capacity = free_[i].buffer.capacity();
            if (capacity >= size &&
                (best == free_.size() || capacity < free_[best].buffer.capacity())) {
                best = i;
            }
        }
        if (best < free_.size()) {
            Bytes b = std::move(free_[best].buffer);
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
            pooledBytes_ -= b.capacity();
            b.resize(size);
            return b;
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
    if (free_.size() < kKeep && pooledBytes_ + buffer.capacity() <= kKeepBytes) {
        pooledBytes_ += buffer.capacity();
        free_.push_back({std::move(buffer), std::chrono::steady_clock::now()});
    }
}

void BufferPool::trim(std::chrono::steady_clock::duration idle) {
    std::vector<Kept> dropped;
    {
        std::lock_guard lock(mu_);
        const auto before = std::chrono::steady_clock::now() - idle;
        auto stale = std::stable_partition(free_.begin(), free_.end(),
                                           [&](const Kept& k) { return k.since > before; });
        std::move(stale, free_.end(), std::back_inserter(dropped));
        free_.erase(stale, free_.end());
        for (const auto& k : dropped) {
            pooledBytes_ -= k.buffer.capacity();
        }
    }
    // Freed here, outside the lock.
}

size_t BufferPool::pooledBytes() {
    std::lock_guard lock(mu_);
    return pooledBytes_;
}

}  // namespace plimo::net
