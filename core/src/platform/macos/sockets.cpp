#include "platform/sockets.h"

#include <sys/socket.h>

namespace plimo::platform {

ssize_t sendNow(int fd, const iovec* parts, int count, bool) {
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = count;
    // The core's sockets are made by asio, which sets SO_NOSIGPIPE on them.
    return ::sendmsg(fd, &message, MSG_DONTWAIT);
}

}  // namespace plimo::platform
