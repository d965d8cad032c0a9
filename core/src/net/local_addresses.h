// The addresses this host can be reached on.
#pragma once

#include <string>
#include <vector>

namespace plimo::net {

// IPv4 addresses of the interfaces that are up, loopback left out; when there
// are none, "127.0.0.1".
std::vector<std::string> localAddresses();

}  // namespace plimo::net
