// Frame buffers: vectors that do not zero what they grow into, and a small
// process-wide pool that keeps a few large ones around, so streaming does not
// pay for fresh pages and memset on every chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace plimo::net {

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
};

using Bytes = std::vector<uint8_t, UninitializedAllocator<uint8_t>>;

class BufferPool {
public:
    static BufferPool& shared();

    // A buffer of `size` bytes whose content is unspecified.
    Bytes take(size_t size);
    // Hands a buffer back for reuse (small ones and extras are freed).
    void give(Bytes&& buffer);

private:
    static constexpr size_t kKeep = 24;
    static constexpr size_t kMinPooled = 64u << 10;
    static constexpr size_t kMaxPooled = 4u << 20;
    static constexpr size_t kFrameSized = 512u << 10;
    std::mutex mu_;
    std::vector<Bytes> free_;
};

}  // namespace plimo::net
