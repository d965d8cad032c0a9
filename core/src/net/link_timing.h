// How silence on a link is judged: the defaults of Options::idleTimeout and
// Options::legacyIdleTimeout (peer_network.h).
#pragma once

#include <chrono>

namespace plimo::net {

// No frame at all for this long closes the connection (its transfers pause).
// Peers of kFrequentPingsSinceVersion and later ping at least every quarter of it.
inline constexpr std::chrono::milliseconds kIdleTimeout{12000};
// Older peers ping every 20 s.
inline constexpr std::chrono::milliseconds kLegacyIdleTimeout{60000};

}  // namespace plimo::net
