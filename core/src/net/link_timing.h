// How silence on a link is judged: the defaults of Options::idleTimeout and
// Options::frameDeadline (peer_network.h), and the clock connections read.
#pragma once

#include <chrono>
#include <functional>

namespace plimo::net {

// No frame at all for this long closes the connection (its transfers pause),
// unless a fresh connection to the peer gets through (Connection::checkLink).
// Peers ping at least every sixth of it.
inline constexpr std::chrono::milliseconds kIdleTimeout{3000};

// A side whose own loop stood still (the program was stopped) finds its link
// lost as it goes on: the pause that causes is told only this long after,
// so that the peer's end, met on the link that comes back, is told instead.
inline constexpr std::chrono::milliseconds kStallPauseHold{1000};

// A connection that completes no frame for this long is closed, however
// many bytes of an unfinished frame trickle in meanwhile.
inline constexpr std::chrono::milliseconds kFrameDeadline{60000};

// The time connections judge silence by; empty means std::chrono::steady_clock.
using LinkClock = std::function<std::chrono::steady_clock::time_point()>;

}  // namespace plimo::net
