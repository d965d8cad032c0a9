// The network of the core the tests load: the real one, whose peers bear a
// silent link as long as the tests' own peers do (kTestIdleTimeout), so a
// link is lost only where a test cuts it or kills a core. With
// PLIMO_TEST_CORE_KILL_AT=<point> in its environment, the core kills its own
// process (SIGKILL, as kill -9 would) the first time a received file reaches
// that point of its way to its final name (net::Options::checkpoint).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "runtime/network.h"
#include "support/test_idle_timeout.h"

namespace plimo::runtime {

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    options.idleTimeout = net::test::kTestIdleTimeout;
    if (const char* point = std::getenv("PLIMO_TEST_CORE_KILL_AT")) {
        options.checkpoint = [killAt = std::string(point)](const char* reached) {
            if (killAt == reached) {
                ::kill(::getpid(), SIGKILL);
            }
        };
    }
    return makeRealNetwork(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
