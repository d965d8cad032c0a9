// The network of the core the tests load: the real one, whose peers bear a
// silent link as long as the tests' own peers do (kTestIdleTimeout), so a
// link is lost only where a test cuts it or kills a core.
#include "runtime/network.h"
#include "support/test_idle_timeout.h"

namespace plimo::runtime {

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    options.idleTimeout = net::test::kTestIdleTimeout;
    return makeRealNetwork(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
