// Socket calls that differ between Linux and macOS: one implementation per
// platform (linux/, macos/), chosen by the build.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace plimo::platform {

// Sends up to `size` bytes on connected stream socket `fd` without blocking
// and without a SIGPIPE when the peer is gone: what send() returns, with
// errno set on -1 (EAGAIN when the socket takes nothing now). `more`: more
// bytes follow at once, so the system may hold these back to send them in
// larger segments.
ssize_t sendNow(int fd, const void* data, size_t size, bool more);

}  // namespace plimo::platform
