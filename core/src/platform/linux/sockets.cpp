#include "platform/sockets.h"

#include <sys/socket.h>

namespace plimo::platform {

ssize_t sendNow(int fd, const void* data, size_t size, bool more) {
    return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL | (more ? MSG_MORE : 0));
}

}  // namespace plimo::platform
