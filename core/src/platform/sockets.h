// Socket calls that differ between Linux and macOS: one implementation per
// platform (linux/, macos/), chosen by the build.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace plimo::platform {

// Sends up to all bytes of `parts` on connected stream socket `fd`, in
// order, without blocking and without a SIGPIPE when the peer is gone: what
// sendmsg() returns, with errno set on -1 (EAGAIN when the socket takes
// nothing now). `more`: more bytes follow at once, so the system may hold
// these back to send them in larger segments.
ssize_t sendNow(int fd, const iovec* parts, int count, bool more);

}  // namespace plimo::platform
