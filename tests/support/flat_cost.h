// A cost that must not grow with a size (of a transfer, of a history, of a
// list): measured at each size, it stays within a quarter of its value at the
// first, smallest size.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace plimo::tests {

// `measure(size)` gives the cost at `size` and checks what it did there.
inline void expectFlatCost(const std::string& what, std::initializer_list<uint32_t> sizes,
                           const std::function<uint64_t(uint32_t size)>& measure,
                           const char* unit) {
    const uint32_t smallest = *sizes.begin();
    const uint64_t small = measure(smallest);
    for (uint32_t size : sizes) {
        SCOPED_TRACE(what + ", size " + std::to_string(size));
        const uint64_t cost = measure(size);
        EXPECT_LE(cost, small * 5 / 4)
            << cost << " " << unit << " against " << small << " at " << smallest;
    }
}

}  // namespace plimo::tests
