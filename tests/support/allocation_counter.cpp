/*
 * Counts requested bytes by sending every form of the global new and delete through one allocator
 * built on malloc, aligned_alloc and free. An AllocationCount scope turns on a shared atomic flag.
 * While it is on, take() adds each requested size to a shared atomic total, and bytes() reads that
 * total. The flag and total are process-wide, so allocations made on any thread during the scope
 * are included.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
// Zeroed each time a scope opens. Relaxed adds are enough because only the final sum is read.
std::atomic<uint64_t> allocated{0};

}  // namespace

// Every form of the global operator new and delete is replaced, so that each
// block is given back the way it was taken.
namespace {

// The plain forms pass alignment 0, which takes the malloc path. The counted size is the one asked
// for, taken before the zero-size bump and before rounding.
void* take(std::size_t size, std::size_t alignment) noexcept {
    if (counting.load(std::memory_order_relaxed)) {
        allocated.fetch_add(size, std::memory_order_relaxed);
    }
    // A zero-byte new must still return a distinct non-null pointer, and malloc(0) may return
    // null, which takeOrThrow would turn into bad_alloc.
    size = size == 0 ? 1 : size;
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    // aligned_alloc needs a size that is a multiple of the alignment, so 100 bytes at alignment 64
    // rounds to (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* takeOrThrow(std::size_t size, std::size_t alignment) {
    if (void* memory = take(size, alignment)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return takeOrThrow(size, 0);
}
void* operator new[](std::size_t size) {
    return takeOrThrow(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return take(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return take(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return takeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return takeOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return take(size, static_cast<std::size_t>(alignment));
}
// Blocks from malloc and from aligned_alloc are both released with free, so every delete form,
// sized or aligned, behaves the same.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(memory);
}

namespace plimo::tests {

// The total is zeroed before counting turns on, so nothing allocated before the scope is counted.
AllocationCount::AllocationCount() {
    allocated = 0;
    counting = true;
}

AllocationCount::~AllocationCount() {
    counting = false;
}

// Still readable after the scope closes, because the total is only reset when the next scope
// opens.
uint64_t AllocationCount::bytes() const {
    return allocated.load();
}

}  // namespace plimo::tests
