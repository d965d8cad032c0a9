// Frame buffers: vectors that do not zero what they grow into, and a small
// process-wide pool that keeps a few large ones around, so streaming does not
// pay for fresh pages and memset on every chunk, and small ones by size class,
// so the frames of small files do not go through the C heap one by one. Large buffers are mapped
// from the system on their own and unmapped when freed, so the memory of a
// burst of large frames goes back to the system (the C heap would keep it);
// the pool lets go of buffers that sat unused for a while (trim()).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plimo::net {

namespace buffer_memory {
// From this size on, a buffer is mapped on its own.
inline constexpr size_t kMapFrom = 256u << 10;
// Mapped buffers up to this size get their pages when they are mapped.
inline constexpr size_t kPopulateUpTo = 4u << 20;
void* allocate(size_t bytes);
void release(void* p, size_t bytes);
// Bytes currently mapped for large buffers (in use or pooled).
size_t mappedBytes();
}  // namespace buffer_memory

template <typename T>
struct UninitializedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;  // default-initialised: left as is
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    T* allocate(size_t n) { return static_cast<T*>(buffer_memory::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { buffer_memory::release(p, n * sizeof(T)); }
};

using Bytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

class BufferPool {
public:
    static BufferPool& shared();

    // A buffer of `size` bytes whose content is unspecified.
    Bytes take(size_t size);
    // Hands a buffer back for reuse (extras, and those not taken here, are
    // freed).
    void give(Bytes&& buffer);
    // Frees the buffers that were not used again for `idle`.
    void trim(std::chrono::steady_clock::duration idle);
    // Capacity of the buffers waiting for reuse.
    size_t pooledBytes();

private:
    // Enough for what a few lanes of a large transfer hold at once: a
    // buffer freed while the transfer runs would be mapped again at once,
    // and fresh pages cost far more than copying into pages in use.
    static constexpr size_t kKeep = 128;
    static constexpr size_t kKeepBytes = 64u << 20;
    static constexpr size_t kMinPooled = 64u << 10;
    static constexpr size_t kMaxPooled = 4u << 20;
    static constexpr size_t kFrameSized = 512u << 10;
    // Smaller buffers come in classes of a power of two from kSmallest up to
    // half of kMinPooled, each class keeping up to kSmallKeepBytes: about
    // what a connection holds of small files' frames waiting for the disk.
    static constexpr size_t kSmallest = 512;
    static constexpr size_t kClasses = 7;
    static constexpr size_t kSmallKeepBytes = 8u << 20;
    static_assert(kSmallest << kClasses == kMinPooled);
    struct Kept {
        Bytes buffer;
        std::chrono::steady_clock::time_point since;
    };
    struct SmallClass {
        std::mutex mu;
        std::vector<Kept> free;  // the latest given last
    };
    // The class of a request of `size` bytes (under kMinPooled).
    static size_t classOf(size_t size);
    std::mutex mu_;
    std::vector<Kept> free_;
    size_t pooledBytes_ = 0;  // capacity of free_
    std::array<SmallClass, kClasses> small_;
    std::atomic<size_t> smallPooledBytes_{0};
};

}  // namespace plimo::net
