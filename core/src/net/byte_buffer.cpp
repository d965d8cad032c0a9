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

size_t BufferPool::classOf(size_t size) {
    size_t c = 0;
    while ((kSmallest << c) < size) {
        ++c;
    }
    return c;
}

Bytes BufferPool::take(size_t size) {
    const size_t c = size < kMinPooled ? classOf(size) : kClasses;
    if (c < kClasses) {
        SmallClass& k = small_[c];
        {
            std::lock_guard lock(k.mu);
            if (!k.free.empty()) {
                Bytes b = std::move(k.free.back().buffer);
                k.free.pop_back();
                smallPooledBytes_ -= b.capacity();
                b.resize(size);
                return b;
            }
        }
        Bytes b;
        b.reserve(kSmallest << c);
        b.resize(size);
        return b;
    }
    {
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
    // reused for the next; smaller ones (socket reads) keep their size, and
    // those above the small classes get the least size pooled.
    b.reserve(size >= kFrameSized ? std::max(size, size_t(1) << 20) + 256
                                  : std::max(size, kMinPooled));
    b.resize(size);
    return b;
}

void BufferPool::give(Bytes&& buffer) {
    const size_t capacity = buffer.capacity();
    if (capacity < kMinPooled) {
        // Only the sizes of the classes (what take() made of them).
        if (capacity < kSmallest || (capacity & (capacity - 1)) != 0) {
            return;
        }
        SmallClass& k = small_[classOf(capacity)];
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard lock(k.mu);
        if ((k.free.size() + 1) * capacity <= kSmallKeepBytes) {
            smallPooledBytes_ += capacity;
            k.free.push_back({std::move(buffer), now});
        }
        return;
    }
    if (capacity > kMaxPooled) {
        return;
    }
    std::lock_guard lock(mu_);
    if (free_.size() < kKeep && pooledBytes_ + capacity <= kKeepBytes) {
        pooledBytes_ += capacity;
        free_.push_back({std::move(buffer), std::chrono::steady_clock::now()});
    }
}

void BufferPool::trim(std::chrono::steady_clock::duration idle) {
    std::vector<Kept> dropped;
    const auto before = std::chrono::steady_clock::now() - idle;
    const auto isFresh = [&](const Kept& k) { return k.since > before; };
    {
        std::lock_guard lock(mu_);
        auto stale = std::stable_partition(free_.begin(), free_.end(), isFresh);
        std::move(stale, free_.end(), std::back_inserter(dropped));
        free_.erase(stale, free_.end());
        for (const auto& k : dropped) {
            pooledBytes_ -= k.buffer.capacity();
        }
    }
    const size_t large = dropped.size();
    for (SmallClass& k : small_) {
        std::lock_guard lock(k.mu);
        auto stale = std::stable_partition(k.free.begin(), k.free.end(), isFresh);
        std::move(stale, k.free.end(), std::back_inserter(dropped));
        k.free.erase(stale, k.free.end());
        if (k.free.empty()) {
            k.free.shrink_to_fit();
        }
    }
    for (size_t i = large; i < dropped.size(); ++i) {
        smallPooledBytes_ -= dropped[i].buffer.capacity();
    }
    // Freed here, outside the locks.
}

size_t BufferPool::pooledBytes() {
    std::lock_guard lock(mu_);
    return pooledBytes_ + smallPooledBytes_.load();
}

}  // namespace plimo::net
