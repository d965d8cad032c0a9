// Helpers for the peer network tests: a recorded observer, a test peer on
// 127.0.0.1, a loopback TCP proxy that can hold back or cut traffic, and
// file tree helpers.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/manifest_builder.h"
#include "net/peer_network.h"
#include "platform/disk_steps.h"
#include "support/test_idle_timeout.h"

namespace plimo::net::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    fs::path path_;
};

struct Offer {
    std::string peerId;
    uint64_t transferId = 0;
    Manifest manifest;
};

// Everything the observer saw, with waits.
class Recorder {
public:
    Observer observer();

    // Waits until `pred` holds (checked under the recorder's lock, on every
    // observer call and every 20 ms); false on timeout.
    bool waitUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

    bool waitState(uint64_t transferId, TransferState state,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool waitProgress(uint64_t transferId, uint64_t atLeast,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
    std::optional<StateChange> lastState(uint64_t transferId);
    std::vector<StateChange> states(uint64_t transferId);

    std::mutex mu;
    std::vector<PeerInfo> connected;
    std::vector<PeerInfo> infoChanged;
    std::vector<std::string> disconnected;
    std::vector<std::pair<std::string, std::string>> connectFailures;
    std::vector<Offer> offers;
    std::vector<std::pair<std::string, std::string>> clipboard;     // peerId, text
    std::map<std::pair<uint64_t, uint64_t>, std::string> previews;  // (transfer, file) -> image
    std::vector<StateChange> stateLog;
    std::map<uint64_t, uint64_t> progress;       // latest bytesDone (of progress and states)
    std::map<uint64_t, size_t> progressReports;  // progress calls
    std::map<uint64_t, std::map<uint64_t, std::string>>
        completedFiles;  // transfer -> fileId -> path
    std::map<uint64_t, std::map<uint64_t, std::string>>
        namedFiles;  // as completedFiles, from filesNamed (TestPeerOptions::naming)
    std::vector<std::string> logs;
    std::function<bool(const Offer&)> offerDecision;  // default: keep
    // Offers are listed but not answered: their answers wait here, as while
    // a core stores a large offer.
    bool holdAnswers = false;
    std::vector<std::function<void(bool)>> heldAnswers;
    // How a transfer the network does not run ended (default: unknown); called
    // outside the lock, counted in endedLookups.
    std::function<std::optional<StateChange>(const std::string& peerId, uint64_t transferId,
                                             Direction)>
        endedTransfer;
    size_t endedLookups = 0;

private:
    std::condition_variable cv_;
    friend struct RecorderAccess;
    void notify() { cv_.notify_all(); }
};

// Time for the connections' limits that moves only when a test advances it.
class ManualLinkClock {
public:
    LinkClock clock() const {
        return [now = now_] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now->load()));
        };
    }
    void advance(std::chrono::milliseconds by) { *now_ += by.count(); }

private:
    std::shared_ptr<std::atomic<int64_t>> now_ = std::make_shared<std::atomic<int64_t>>(0);
};

struct TestPeerOptions {
    uint32_t chunkSize = 64 * 1024;
    uint32_t maxPendingOffers = Options{}.maxPendingOffersPerPeer;  // from one peer
    uint32_t maxPendingOffersInAll = Options{}.maxPendingOffers;
    uint64_t pendingPreviewBudget = Options{}.pendingPreviewBudget;
    uint32_t maxIncomingConnections = Options{}.maxIncomingConnections;
    uint32_t maxIncomingPerAddress = Options{}.maxIncomingPerAddress;
    uint32_t maxOutgoingConnections = Options{}.maxOutgoingConnections;
    std::vector<std::string> knownPeers;  // as kept from an earlier run
    std::chrono::milliseconds bufferIdleTime = Options{}.bufferIdleTime;
    uint64_t freeSpaceMargin = 0;
    std::chrono::milliseconds handshakeTimeout{3000};
    // Runs stripe over lanes only where a test lowers the threshold.
    uint32_t extraLanes = 2;
    uint64_t laneThreshold = UINT64_MAX;
    uint32_t protocolVersion = kPeerProtocolVersion;
    std::chrono::milliseconds idleTimeout = kTestIdleTimeout;
    std::chrono::milliseconds refusalLogInterval = Options{}.refusalLogInterval;
    std::chrono::milliseconds frameDeadline = Options{}.frameDeadline;
    uint64_t knownOfferEntriesPerWindow = Options{}.knownOfferEntriesPerWindow;
    uint64_t knownOfferEntriesPerLongWindow = Options{}.knownOfferEntriesPerLongWindow;
    LinkClock clock;
    // When set, the receiver records the names filesNamed gives
    // (Recorder::namedFiles) and calls this before it lets the renames go.
    std::function<void(const std::vector<NamedFile>&)> naming;
};

class TestPeer {
public:
    explicit TestPeer(const std::string& name, TestPeerOptions o = {});
    ~TestPeer();

    PeerNetwork& net() { return *net_; }
    Recorder& rec() { return rec_; }
    const std::string& id() const { return identity_.peerId; }
    uint16_t port() const { return port_; }
    const fs::path& downloads() const { return downloads_.path(); }
    const fs::path& home() const { return home_.path(); }

    // Dials `other` directly or through `viaPort`, and waits until both see each other.
    void connectTo(TestPeer& other, uint16_t viaPort = 0);

private:
    TempDir identityDir_;
    TempDir downloads_;
    TempDir home_;
    Recorder rec_;
    std::unique_ptr<PeerNetwork> net_;
    LocalIdentity identity_;
    uint16_t port_ = 0;
};

// Forwards one listening port on 127.0.0.1 to a target port. Traffic of
// either direction can be held back after a number of bytes, and every
// connection can be cut at once. The proxy's own socket buffers are small, so
// little more than what was forwarded can be in flight while traffic is held.
class TcpProxy {
public:
    explicit TcpProxy(uint16_t targetPort);
    ~TcpProxy();
    uint16_t port() const { return port_; }

    void holdUpstreamAfter(uint64_t bytes);    // dialler -> target
    void holdDownstreamAfter(uint64_t bytes);  // target -> dialler
    void release();                            // both directions
    void releaseUpstream();
    void releaseDownstream();
    void cutAll();
    // Takes the link down for `length` from now, as a network outage does to
    // TCP: a connection open before it gets its bytes through only at the
    // first step of its retransmission back-off (200 ms, doubling, counted from
    // its first byte held) at or after the end; a newer one at the end.
    void dropLink(std::chrono::milliseconds length);
    // Paces the dialler's bytes to about this rate (0: as fast as they come).
    void limitUpstreamRate(uint64_t bytesPerSecond);
    size_t connections();         // accepted so far
    void cut(size_t connection);  // one of them, in the order accepted
    uint64_t upstreamBytes() const { return forwarded_[kUp].load(); }
    uint64_t waitUpstreamHeld(std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    static constexpr int kSocketBuffer = 256 * 1024;
    static constexpr int kUp = 0;
    static constexpr int kDown = 1;
    void acceptLoop();
    using Clock = std::chrono::steady_clock;
    void pump(int from, int to, int direction, Clock::time_point opened);
    void waitOutLinkDrop(std::unique_lock<std::mutex>& lock, Clock::time_point opened);
    void pace(std::unique_lock<std::mutex>& lock, int direction, size_t bytes);

    uint16_t targetPort_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t limit_[2] = {UINT64_MAX, UINT64_MAX};
    bool held_[2] = {false, false};
    std::atomic<uint64_t> forwarded_[2] = {0, 0};
    Clock::time_point dropStart_{};
    Clock::time_point dropEnd_{};
    uint64_t upstreamRate_ = 0;
    Clock::time_point paceAt_{};
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
};

void writeFile(const fs::path& path, const std::string& content);
std::string readFile(const fs::path& path);
std::string patternBytes(size_t size, uint32_t seed);
// relative path -> content ("/" suffix for folders), of every entry below root.
std::map<std::string, std::string> snapshot(const fs::path& root);
std::vector<std::string> partialFiles(const fs::path& root);

// Empty when `file`'s data was synced before it got its name (the last
// rename to it) and its folder after that, by `steps` in the order taken;
// otherwise what is missing.
std::string durableOrder(const std::vector<platform::DiskStepSeen>& steps, const fs::path& file);
// Steps as a core that watched them wrote them down ("<step> <device>
// <inode>", one a line: PLIMO_TEST_CORE_DISK_STEPS).
std::vector<platform::DiskStepSeen> readDiskSteps(const fs::path& log);

// Runs `fn` in a child process with an ordinary user's rights when the tests
// run as root (in this process otherwise) and returns what it said.
std::string asOrdinaryUser(const std::function<std::string()>& fn);

Manifest manifestOf(const std::vector<SendSource>& sources);
// A folder "big" of `files` files of one byte named `nameLength` characters
// or so: files + 2 entries with the folder and its item.
Manifest folderManifest(size_t files, size_t nameLength = 0);
SendSource fileSource(const fs::path& path);
SendSource folderSource(const fs::path& path);

}  // namespace plimo::net::test
