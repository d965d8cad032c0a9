// How long the peers and cores of the tests bear a silent link.
#pragma once

#include <chrono>

namespace plimo::net::test {

// Longer than any of the tests' waits. A loopback link of a loaded machine can stall for
// seconds, so with the product's limit a link would be lost where no test asked for it; a test
// of the limit itself sets one of its own.
inline constexpr std::chrono::milliseconds kTestIdleTimeout{60000};

}  // namespace plimo::net::test
