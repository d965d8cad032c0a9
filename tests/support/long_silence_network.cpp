// The network of the core the tests load: the real one, whose peers bear a
// silent link as long as the tests' own peers do (kTestIdleTimeout), so a
// link is lost only where a test cuts it or kills a core. With
// PLIMO_TEST_CORE_KILL_AT=<point> in its environment, the core kills its own
// process (SIGKILL, as kill -9 would) the first time a received file reaches
// that point of its way to its final name (net::Options::checkpoint);
// <point>#<n> the n-th time a batch of them does. With
// PLIMO_TEST_CORE_HOLD_AT=<point> and PLIMO_TEST_CORE_HOLD_UNTIL=<file>, the
// thread that first reaches the point waits there until the file exists (at
// most a minute). With PLIMO_TEST_CORE_SIGNAL_DIR=<folder>, a file named
// after each point is made in that folder when the point is first reached.
// PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS sets how long a sender's cancel waits for
// the receiver's answer. PLIMO_TEST_CORE_DISK_STEPS=<file> has each step that
// makes files durable (platform/disk_steps.h) appended to the file as
// "<step> <device> <inode>", one a line.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/disk_steps.h"
#include "runtime/network.h"
#include "support/test_idle_timeout.h"

namespace plimo::runtime {

namespace {

std::function<void(const char*)> killAt(std::string point) {
    int times = 1;
    if (const size_t hash = point.find('#'); hash != std::string::npos) {
        times = std::atoi(point.c_str() + hash + 1);
        point.resize(hash);
    }
    auto reachedTimes = std::make_shared<std::atomic<int>>(0);
    return [point, times, reachedTimes](const char* reached) {
        if (point == reached && reachedTimes->fetch_add(1) + 1 == times) {
            ::kill(::getpid(), SIGKILL);
        }
    };
}

std::function<void(const char*)> holdAt(std::string point, std::string until) {
    auto held = std::make_shared<std::atomic<bool>>(false);
    return [point, until, held](const char* reached) {
        if (point != reached || held->exchange(true)) {
            return;
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        std::error_code ec;
        while (!std::filesystem::exists(until, ec) && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
}

std::function<void(const char*)> markIn(std::string dir) {
    return [dir](const char* reached) {
        const std::filesystem::path file = std::filesystem::path(dir) / reached;
        std::error_code ec;
        if (!std::filesystem::exists(file, ec)) {
            std::ofstream(file).put('!');
        }
    };
}

// One write per line, appended: lines of several threads, and of the
// process before a kill, stay whole and in order.
void writeDiskSteps(const std::string& log) {
    platform::watchDiskSteps([log](const platform::DiskStepSeen& s) {
        const std::string line = std::to_string(static_cast<int>(s.step)) + " " +
                                 std::to_string(s.device) + " " + std::to_string(s.inode) + "\n";
        const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, line.data(), line.size());
            (void)written;
            ::close(fd);
        }
    });
}

}  // namespace

std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    if (const char* log = std::getenv("PLIMO_TEST_CORE_DISK_STEPS")) {
        writeDiskSteps(log);
    }
    options.idleTimeout = net::test::kTestIdleTimeout;
    if (const char* ms = std::getenv("PLIMO_TEST_CORE_CANCEL_TIMEOUT_MS")) {
        options.cancelTimeout = std::chrono::milliseconds(std::atoi(ms));
    }
    std::function<void(const char*)> kill;
    std::function<void(const char*)> hold;
    if (const char* point = std::getenv("PLIMO_TEST_CORE_KILL_AT")) {
        kill = killAt(point);
    }
    const char* holdPoint = std::getenv("PLIMO_TEST_CORE_HOLD_AT");
    const char* holdUntil = std::getenv("PLIMO_TEST_CORE_HOLD_UNTIL");
    if (holdPoint != nullptr && holdUntil != nullptr) {
        hold = holdAt(holdPoint, holdUntil);
    }
    std::function<void(const char*)> mark;
    if (const char* dir = std::getenv("PLIMO_TEST_CORE_SIGNAL_DIR")) {
        mark = markIn(dir);
    }
    if (kill || hold || mark) {
        options.checkpoint = [kill, hold, mark](const char* reached) {
            if (mark) {
                mark(reached);
            }
            if (hold) {
                hold(reached);
            }
            if (kill) {
                kill(reached);
            }
        };
    }
    return makeRealNetwork(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime
