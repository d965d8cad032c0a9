/*
 * Linux sendmsg wrapper that never blocks, suppresses SIGPIPE and passes MSG_MORE when more bytes
 * follow at once.
 */
#include "platform/sockets.h"

#include <sys/socket.h>

namespace plimo::platform {

ssize_t sendNow(int fd, const iovec* parts, int count, bool more) {
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = count;
    return ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL | (more ? MSG_MORE : 0));
}

}  // namespace plimo::platform
