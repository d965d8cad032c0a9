#include "net/receive_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace plimo::net {

namespace {

// The page cache takes a write into folios as large as the write. On VMs that
// hand large free blocks back to the host (free page reporting), folios of a
// MiB come from exactly those blocks and the first touch of each page faults
// in the host: measured 4-6 times slower than writes of this size, which draw
// on the smaller free blocks.
constexpr size_t kMaxWriteSize = 256u << 10;

}  // namespace

bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const size_t piece = std::min(size - done, kMaxWriteSize);
        ssize_t n = ::pwrite(fd, data + done, piece, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

CreatedPartial createPartialFile(OpenFolder& folder, const std::string& dir,
                                 const std::string& path) {
    CreatedPartial made;
    const bool inFolder = folder.open(dir);
    // The name is the end of the path: both end where the path ends.
    made.name = inFolder ? std::string_view(path).substr(dir.size() + 1) : std::string_view(path);
    made.at = folder.fd();
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    made.fd = ::openat(made.at, made.name.data(), kCreate, 0644);
    if (made.fd < 0 && errno == EEXIST) {
        ::unlinkat(made.at, made.name.data(), 0);
        made.fd = ::openat(made.at, made.name.data(), kCreate, 0644);
    }
    return made;
}

std::string writeWholeFile(ReceiveWriter& writer, const std::string& dir, const std::string& path,
                           const uint8_t* data, size_t size) {
    const CreatedPartial made = createPartialFile(writer.folder, dir, path);
    const int fd = made.fd;
    if (fd < 0) {
        return "cannot create " + path + ": " + std::strerror(errno);
    }
    // Written back by the batch's sync: starting each file's write-back on
    // its own cost the writers about 40 % of their CPU.
    bool ok = size == 0 || writeAll(fd, data, size, 0);
    int error = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        return {};
    }
    ::unlinkat(made.at, made.name.data(), 0);
    return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace plimo::net
