// Reading a whole range of a file at a position.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plimo::net {

// Reads exactly `size` bytes at `offset` (retrying short reads and EINTR);
// false on an error or an end of file before them.
bool preadAll(int fd, uint8_t* out, size_t size, uint64_t offset);

}  // namespace plimo::net
