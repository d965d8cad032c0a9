// The network of the core the tests load: the real one, whose peers bear a
// silent link as long as the tests' own peers do (kTestIdleTimeout), so a
// link is lost only where a test cuts it or kills a core. With
// PLIMO_TEST_CORE_KILL_AT=<point> in its environment, the core kills its own
// process (SIGKILL, as kill -9 would) the first time a received file reaches
// that point of its way to its final name (net::Options::checkpoint);
// <point>#<n> the n-th time a batch of them does.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/network.h"
#include "support/test_idle_timeout.h"

namespace plimo::runtime {

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    options.idleTimeout = net::test::kTestIdleTimeout;
    if (const char* point = std::getenv("PLIMO_TEST_CORE_KILL_AT")) {
        std::string killAt = point;
        int times = 1;
        if (const size_t hash = killAt.find('#'); hash != std::string::npos) {
            times = std::atoi(killAt.c_str() + hash + 1);
            killAt.resize(hash);
        }
        auto reachedTimes = std::make_shared<std::atomic<int>>(0);
        options.checkpoint = [killAt, times, reachedTimes](const char* reached) {
            if (killAt == reached && reachedTimes->fetch_add(1) + 1 == times) {
                ::kill(::getpid(), SIGKILL);
            }
        };
    }
    return makeRealNetwork(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
