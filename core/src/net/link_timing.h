// How silence on a link is judged: the default of Options::idleTimeout
// (peer_network.h).
#pragma once

#include <chrono>

namespace plimo::net {

// No frame at all for this long closes the connection (its transfers pause).
// Peers ping at least every sixth of it.
inline constexpr std::chrono::milliseconds kIdleTimeout{3000};

}  // namespace plimo::net
