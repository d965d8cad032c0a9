// Counts the bytes allocated with operator new, on any thread, while a
// counting scope is open. A test program that links allocation_counter.cpp
// replaces the global operator new and delete with these.
#pragma once

#include <cstdint>

namespace plimo::tests {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Bytes allocated since the scope opened.
    uint64_t bytes() const;
};

}  // namespace plimo::tests
