// What a TCP socket of this machine holds: the bytes its owner has not read
// yet, and those it sent that the other side has not acknowledged (read
// through the kernel's socket diagnostics). Lets a test wait until the other
// side of a link took what was sent before it moves on.
#pragma once

#include <cstdint>
#include <optional>

#if defined(__linux__)
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace plimo::net::test {

struct SocketQueues {
    uint32_t unread = 0;
    uint32_t unacknowledged = 0;
};

// The queues of the established IPv4 TCP socket with local port `localPort`
// and remote port `remotePort`; nullopt when there is none (or this system
// cannot tell).
inline std::optional<SocketQueues> socketQueues(uint16_t localPort, uint16_t remotePort) {
#if defined(__linux__)
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        return std::nullopt;
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = 1u << TCP_ESTABLISHED;
    std::optional<SocketQueues> found;
    if (::send(fd, &ask, sizeof ask, 0) == static_cast<ssize_t>(sizeof ask)) {
        alignas(nlmsghdr) char buf[16384];
        bool done = false;
        while (!done) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                break;
            }
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, n); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                if (ntohs(m->id.idiag_sport) == localPort &&
                    ntohs(m->id.idiag_dport) == remotePort) {
                    found = SocketQueues{m->idiag_rqueue, m->idiag_wqueue};
                }
            }
        }
    }
    ::close(fd);
    return found;
#else
    (void)localPort;
    (void)remotePort;
    return std::nullopt;
#endif
}

}  // namespace plimo::net::test
