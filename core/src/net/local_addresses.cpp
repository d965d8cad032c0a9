/*
 * Lists this host's IPv4 addresses by walking the system's interface list once. It keeps
 * interfaces that are up and not loopback, in list order.
 */
#include "net/local_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace plimo::net {

std::vector<std::string> localAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET ||
                (it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) {
                continue;
            }
            char buf[INET_ADDRSTRLEN] = {};
            auto* sin = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
            // An address that two interfaces share is kept once, at its first place.
            if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf) != nullptr &&
                std::find(out.begin(), out.end(), buf) == out.end()) {
                out.emplace_back(buf);
            }
        }
        ::freeifaddrs(list);
    }
    // When getifaddrs fails or no interface qualifies, loopback is the only entry, so the list is
    // never empty.
    if (out.empty()) {
        out.emplace_back("127.0.0.1");
    }
    return out;
}

}  // namespace plimo::net
