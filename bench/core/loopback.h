// A listening TCP socket on 127.0.0.1 and the way to dial it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace plimo::bench {

// Holds one listening socket for as long as the object lives: the constructor opens it and throws
// if it cannot listen, the destructor closes it, and dial hands back a new connected descriptor
// that the caller must close.
struct Loopback {
    int listener = -1;
    uint16_t port = 0;
    Loopback() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address has port zero, so the kernel picks a free port.
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0) {
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        // getsockname reads back the port the kernel chose, kept in host order so dial can convert
        // it again.
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~Loopback() { ::close(listener); }
    int dial() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            throw std::runtime_error("cannot connect to 127.0.0.1");
        }
        return fd;
    }
};

}  // namespace plimo::bench
