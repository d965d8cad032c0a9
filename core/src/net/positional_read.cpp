/*
 * Reads a file range with repeated pread calls at advancing offsets, retrying interrupted calls,
 * until every byte arrives or the read fails.
 */
#include "net/positional_read.h"

#include <unistd.h>

#include <cerrno>

namespace plimo::net {

bool preadAll(int fd, uint8_t* out, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A zero return is end of file before `size` bytes, so this fails instead of looping
        // forever.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace plimo::net
