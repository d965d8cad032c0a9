#include "platform/sockets.h"

#include <sys/socket.h>

namespace plimo::platform {

ssize_t sendNow(int fd, const void* data, size_t size, bool) {
    // The core's sockets are made by asio, which sets SO_NOSIGPIPE on them.
    return ::send(fd, data, size, MSG_DONTWAIT);
}

}  // namespace plimo::platform
