/*
 * Provides the shared scaffolding for the network tests. A Recorder turns every Observer callback
 * into records guarded by one mutex, and wakes waiters so they can poll conditions over those
 * records. A TestPeer wires its own Recorder into a PeerNetwork listening on loopback, with short
 * timings. A TcpProxy relays each loopback connection through two pump threads that share one
 * mutex and condition variable. Its setters change per-direction byte limits, link-drop windows
 * and upstream pacing, and wake the pumps to apply them. The remaining free functions create
 * files, compare them, and check the order of disk steps.
 */
#include "net_test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "net/manifest_builder.h"
#include "net/safe_names.h"

namespace plimo::net::test {

// mkdtemp fills in the trailing XXXXXX in place and creates the directory, so the template must be
// a writable buffer. On failure the constructor throws, so no test runs without its folder.
TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "plimo-net-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    if (made == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = made;
}

// The error_code overload keeps the destructor from throwing, even if the folder is already gone.
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

// ---- Recorder ---------------------------------------------------------------

Observer Recorder::observer() {
    // Every callback records under mu and then calls notify, so waitUntil re-checks its predicate
    // at once instead of on its next timed wake.
    Observer o;
    o.log = [this](LogLevel, const std::string& m) {
        std::lock_guard lock(mu);
        logs.push_back(m);
        notify();
    };
    o.endedTransfer = [this](const std::string& peerId, uint64_t transferId,
                             Direction dir) -> std::optional<StateChange> {
        // The handler is copied under the lock but called after releasing it. A handler can then
        // reach the recorder's locking methods without deadlocking on the non-recursive mutex.
        decltype(endedTransfer) answer;
        {
            std::lock_guard lock(mu);
            ++endedLookups;
            answer = endedTransfer;
            notify();
        }
        return answer ? answer(peerId, transferId, dir) : std::nullopt;
    };
    o.peerConnected = [this](const PeerInfo& p) {
        std::lock_guard lock(mu);
        connected.push_back(p);
        notify();
    };
    o.peerInfoChanged = [this](const PeerInfo& p) {
        std::lock_guard lock(mu);
        infoChanged.push_back(p);
        notify();
    };
    o.peerDisconnected = [this](const std::string& id) {
        std::lock_guard lock(mu);
        disconnected.push_back(id);
        notify();
    };
    o.previewReceived = [this](uint64_t transferId, uint64_t fileId, const std::string& image) {
        std::lock_guard lock(mu);
        previews[{transferId, fileId}] = image;
        notify();
    };
    o.connectFailed = [this](const std::string& id, const std::string& reason) {
        std::lock_guard lock(mu);
        connectFailures.emplace_back(id, reason);
        notify();
    };
    o.incomingOffer = [this](const std::string& peerId, uint64_t id,
                             std::shared_ptr<const Manifest> m, int64_t,
                             std::function<void(bool)> answer) {
        // With holdAnswers set, every offer is kept and its answer is stored for the test to give
        // later. Otherwise offerDecision decides, and a missing decision accepts. The answer is
        // given only after unlocking, so any callback it triggers can take mu.
        std::unique_lock lock(mu);
        Offer offer{peerId, id, *m};
        if (holdAnswers) {
            offers.push_back(std::move(offer));
            heldAnswers.push_back(std::move(answer));
            notify();
            return;
        }
        bool keep = !offerDecision || offerDecision(offer);
        if (keep) {
            offers.push_back(std::move(offer));
        }
        notify();
        lock.unlock();
        answer(keep);
    };
    o.clipboardReceived = [this](const std::string& peerId, const std::string& text, int64_t) {
        std::lock_guard lock(mu);
        clipboard.emplace_back(peerId, text);
        notify();
    };
    o.progress = [this](const Progress& p) {
        std::lock_guard lock(mu);
        // progress keeps the latest bytesDone per transfer, and progressReports counts the
        // reports.
        progress[p.transferId] = p.bytesDone;
        ++progressReports[p.transferId];
        notify();
    };
    o.stateChanged = [this](const StateChange& c) {
        std::lock_guard lock(mu);
        stateLog.push_back(c);
        // A state change also updates progress, so waitProgress sees the bytes that arrive with a
        // state.
        progress[c.transferId] = c.bytesDone;
        notify();
    };
    o.fileCompleted = [this](uint64_t id, Direction, uint64_t fileId, const std::string& path,
                             const std::string&) {
        std::lock_guard lock(mu);
        completedFiles[id][fileId] = path;
        notify();
    };
    return o;
}

// pred runs with mu held, so it may read the recorded fields directly but must not call lastState
// or states, which lock mu again. The deadline is checked only after pred fails, so a condition
// met late still counts, and the total wait can exceed timeout by up to one 20 ms wake.
bool Recorder::waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    // Woken by every observer call; also checks now and then for conditions
    // outside the recorder (files on disk).
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mu);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// Only the newest state recorded for the transfer counts. If the transfer reached the awaited
// state and then moved on, the wait keeps failing until timeout.
bool Recorder::waitState(uint64_t transferId, TransferState state,
                         std::chrono::milliseconds timeout) {
    return waitUntil(
        [&] {
            for (auto it = stateLog.rbegin(); it != stateLog.rend(); ++it) {
                if (it->transferId == transferId) {
                    return it->state == state;
                }
            }
            return false;
        },
        timeout);
}

bool Recorder::waitProgress(uint64_t transferId, uint64_t atLeast,
                            std::chrono::milliseconds timeout) {
    // operator[] creates a zero entry for a transfer not yet reported, so the wait starts from 0
    // bytes.
    return waitUntil([&] { return progress[transferId] >= atLeast; }, timeout);
}

std::optional<StateChange> Recorder::lastState(uint64_t transferId) {
    std::lock_guard lock(mu);
    for (auto it = stateLog.rbegin(); it != stateLog.rend(); ++it) {
        if (it->transferId == transferId) {
            return *it;
        }
    }
    return std::nullopt;
}

std::vector<StateChange> Recorder::states(uint64_t transferId) {
    std::lock_guard lock(mu);
    std::vector<StateChange> out;
    for (const auto& c : stateLog) {
        if (c.transferId == transferId) {
            out.push_back(c);
        }
    }
    return out;
}

// ---- TestPeer -----------------------------------------------------------------

TestPeer::TestPeer(const std::string& name, TestPeerOptions o) {
    // Identity and downloads go in this peer's own folders, and connect, progress and reconnect
    // timings are fixed short so tests finish quickly. The other settings are copied from
    // TestPeerOptions.
    Options opts;
    opts.identityDir = identityDir_.str();
    opts.downloadDir = downloads_.str();
    opts.device.deviceName = name;
    opts.device.platform = 5;
    opts.chunkSize = o.chunkSize;
    opts.handshakeTimeout = o.handshakeTimeout;
    opts.connectTimeout = std::chrono::milliseconds(3000);
    opts.progressInterval = std::chrono::milliseconds(5);
    opts.reconnectDelay = std::chrono::milliseconds(50);
    opts.maxReconnectDelay = std::chrono::milliseconds(200);
    opts.maxPendingOffersPerPeer = o.maxPendingOffers;
    opts.maxPendingOffers = o.maxPendingOffersInAll;
    opts.pendingPreviewBudget = o.pendingPreviewBudget;
    opts.maxIncomingConnections = o.maxIncomingConnections;
    opts.maxIncomingPerAddress = o.maxIncomingPerAddress;
    opts.maxOutgoingConnections = o.maxOutgoingConnections;
    opts.knownPeers = o.knownPeers;
    opts.bufferIdleTime = o.bufferIdleTime;
    opts.freeSpaceMargin = o.freeSpaceMargin;
    opts.extraLanes = o.extraLanes;
    opts.laneThreshold = o.laneThreshold;
    opts.protocolVersion = o.protocolVersion;
    opts.idleTimeout = o.idleTimeout;
    opts.refusalLogInterval = o.refusalLogInterval;
    opts.frameDeadline = o.frameDeadline;
    opts.knownOfferEntriesPerWindow = o.knownOfferEntriesPerWindow;
    opts.knownOfferEntriesPerLongWindow = o.knownOfferEntriesPerLongWindow;
    opts.clock = o.clock;
    Observer observer = rec_.observer();
    // A filesNamed handler is installed only when the test supplies naming. Each file's local path
    // is recorded under rec_.mu first, then the test's hook runs, and only after both is
    // recorded() called to let the network go on.
    if (o.naming) {
        observer.filesNamed = [this, naming = o.naming](uint64_t id,
                                                        const std::vector<NamedFile>& files,
                                                        std::function<void()> recorded) {
            {
                std::lock_guard lock(rec_.mu);
                for (const auto& f : files) {
                    rec_.namedFiles[id][f.fileId] = f.localPath;
                }
            }
            naming(files);
            recorded();
        };
    }
    net_ = std::make_unique<PeerNetwork>(opts, std::move(observer));
    PeerNetwork::Listening listening;
    // Port 0 lets the system pick a free port, and the chosen one is read back from listening.
    Result r = net_->start(0, listening, "127.0.0.1");
    if (!r.ok()) {
        throw std::runtime_error("start failed: " + r.message);
    }
    port_ = listening.port;
    identity_ = net_->localIdentity();
}

TestPeer::~TestPeer() {
    net_->stop();
}

// A nonzero viaPort sends the connection through another port, such as a TcpProxy's, while still
// naming the other peer's id. The method returns only once both recorders have seen the other side
// connect.
void TestPeer::connectTo(TestPeer& other, uint16_t viaPort) {
    net_->connectPeer(other.id(), {"127.0.0.1"}, viaPort != 0 ? viaPort : other.port());
    auto sees = [](Recorder& r, const std::string& id) {
        return r.waitUntil([&] {
            for (const auto& p : r.connected) {
                if (p.peerId == id) {
                    return true;
                }
            }
            return false;
        });
    };
    ASSERT_TRUE(sees(rec_, other.id()));
    ASSERT_TRUE(sees(other.rec_, id()));
}

// ---- TcpProxy -------------------------------------------------------------------

TcpProxy::TcpProxy(uint16_t targetPort) : targetPort_(targetPort) {
    // The proxy listens on loopback at a port the system picks; getsockname reads that port back
    // into port_.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted sockets inherit it; a fixed size also stops the kernel from
    // growing the buffer while traffic is held.
    int buffer = kSocketBuffer;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0) {
        throw std::runtime_error("proxy cannot listen");
    }
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

// Shutting the listening socket makes accept4 fail, and stopping_ then ends the accept thread.
// release and cutAll wake every pump and end its reads, so each pump can be joined. Descriptors
// are closed only after the joins, so no pump touches a closed one.
TcpProxy::~TcpProxy() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    acceptThread_.join();
    release();
    cutAll();
    for (auto& t : threads_) {
        t.join();
    }
    for (int fd : fds_) {
        ::close(fd);
    }
}

// For each accepted client, a matching connection to targetPort_ is opened; if that fails, the
// client is dropped. fds_ stores each pair as client then server, so connection i lives at 2i and
// 2i+1, which cut relies on. Each pair gets two pumps, one per direction, and the opening time
// lets link drops treat older connections differently.
void TcpProxy::acceptLoop() {
    while (!stopping_) {
        int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (stopping_) {
                return;
            }
            continue;
        }
        const auto opened = Clock::now();
        int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int buffer = kSocketBuffer;
        ::setsockopt(server, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(targetPort_);
        if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(server);
            ::close(client);
            continue;
        }
        std::lock_guard lock(mu_);
        fds_.push_back(client);
        fds_.push_back(server);
        threads_.emplace_back(
            [this, client, server, opened] { pump(client, server, kUp, opened); });
        threads_.emplace_back(
            [this, client, server, opened] { pump(server, client, kDown, opened); });
    }
}

// Relays from one socket to the other in reads of up to 64 KiB. On end of stream or an error it
// shuts both sockets, so the opposite pump's read ends too. Each read is sent in pieces the
// direction's limit allows. For example, with limit 100 and 60 already forwarded, a full read
// sends 40 bytes, sets held_, then waits for a release.
void TcpProxy::pump(int from, int to, int direction, Clock::time_point opened) {
    std::vector<char> buf(64 * 1024);
    auto& forwarded = forwarded_[direction];
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n <= 0) {
            ::shutdown(to, SHUT_RDWR);
            ::shutdown(from, SHUT_RDWR);
            return;
        }
        size_t off = 0;
        while (off < static_cast<size_t>(n)) {
            size_t allowed = static_cast<size_t>(n) - off;
            {
                std::unique_lock lock(mu_);
                // The drop wait, the limit wait and pacing all run under mu_. The
                // condition-variable waits release it meanwhile, and forwarded is counted before
                // the bytes are sent.
                waitOutLinkDrop(lock, opened);
                cv_.wait(lock, [&] { return stopping_ || forwarded.load() < limit_[direction]; });
                if (stopping_) {
                    return;
                }
                allowed = static_cast<size_t>(
                    std::min<uint64_t>(allowed, limit_[direction] - forwarded.load()));
                forwarded += allowed;
                if (forwarded.load() >= limit_[direction]) {
                    held_[direction] = true;
                    cv_.notify_all();
                }
                pace(lock, direction, allowed);
            }
            // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would
            // end the test process.
            ssize_t w = ::send(to, buf.data() + off, allowed, MSG_NOSIGNAL);
            if (w <= 0) {
                ::shutdown(from, SHUT_RDWR);
                return;
            }
            off += allowed;
        }
    }
}

// Inside a drop window, a connection opened after the drop began waits until the window ends.
// Older connections back off in doubling steps from 200 ms until past the end. For example, a 1000
// ms drop seen at its start gives waits ending at 200, 600 and then 1400 ms, so they resume at
// 1400 ms. Only stopping_ cuts the wait short.
void TcpProxy::waitOutLinkDrop(std::unique_lock<std::mutex>& lock, Clock::time_point opened) {
    const auto now = Clock::now();
    if (now < dropStart_ || now >= dropEnd_) {
        return;
    }
    auto until = dropEnd_;
    if (opened < dropStart_) {
        auto step = std::chrono::milliseconds(200);
        until = now + step;
        while (until < dropEnd_) {
            step *= 2;
            until += step;
        }
    }
    cv_.wait_until(lock, until, [&] { return stopping_.load(); });
}

// Only upstream is paced. paceAt_ is one schedule shared by all upstream pumps: each piece moves
// it on by bytes divided by the rate, counted from the later of paceAt_ and now. For example, at
// 1,000,000 bytes per second a 65536-byte piece adds 65536 microseconds.
void TcpProxy::pace(std::unique_lock<std::mutex>& lock, int direction, size_t bytes) {
    if (direction != kUp || upstreamRate_ == 0) {
        return;
    }
    paceAt_ = std::max(paceAt_, Clock::now()) +
              std::chrono::microseconds(bytes * 1000000 / upstreamRate_);
    const auto until = paceAt_;
    cv_.wait_until(lock, until, [&] { return stopping_.load(); });
}

// The window opens now, and each pump checks it before each piece it forwards.
void TcpProxy::dropLink(std::chrono::milliseconds length) {
    std::lock_guard lock(mu_);
    dropStart_ = Clock::now();
    dropEnd_ = dropStart_ + length;
}

void TcpProxy::limitUpstreamRate(uint64_t bytesPerSecond) {
    std::lock_guard lock(mu_);
    upstreamRate_ = bytesPerSecond;
}

// The limit is set relative to what has already gone upstream. held_ is cleared so that
// waitUpstreamHeld waits for this new limit to be reached.
void TcpProxy::holdUpstreamAfter(uint64_t bytes) {
    std::lock_guard lock(mu_);
    limit_[kUp] = forwarded_[kUp].load() + bytes;
    held_[kUp] = false;
}

void TcpProxy::holdDownstreamAfter(uint64_t bytes) {
    std::lock_guard lock(mu_);
    limit_[kDown] = forwarded_[kDown].load() + bytes;
    held_[kDown] = false;
}

// Returns the upstream byte count whether or not the hold was reached within timeout.
uint64_t TcpProxy::waitUpstreamHeld(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return held_[kUp]; });
    return forwarded_[kUp].load();
}

void TcpProxy::release() {
    std::lock_guard lock(mu_);
    for (int d : {kUp, kDown}) {
        limit_[d] = UINT64_MAX;
        held_[d] = false;
    }
    cv_.notify_all();
}

void TcpProxy::releaseUpstream() {
    std::lock_guard lock(mu_);
    limit_[kUp] = UINT64_MAX;
    held_[kUp] = false;
    cv_.notify_all();
}

void TcpProxy::releaseDownstream() {
    std::lock_guard lock(mu_);
    limit_[kDown] = UINT64_MAX;
    held_[kDown] = false;
    cv_.notify_all();
}

// Counts connection pairs, including ones already cut, since fds_ only grows.
size_t TcpProxy::connections() {
    std::lock_guard lock(mu_);
    return fds_.size() / 2;
}

// shutdown ends both pumps of that pair, while the descriptors stay in fds_ until the destructor
// closes them. An index past the end does nothing.
void TcpProxy::cut(size_t connection) {
    std::lock_guard lock(mu_);
    for (size_t i = connection * 2; i < connection * 2 + 2 && i < fds_.size(); ++i) {
        ::shutdown(fds_[i], SHUT_RDWR);
    }
}

// Besides shutting every socket, this lifts both limits and wakes pumps held on a limit, so they
// reach the shut sockets and end.
void TcpProxy::cutAll() {
    std::lock_guard lock(mu_);
    for (int fd : fds_) {
        ::shutdown(fd, SHUT_RDWR);
    }
    for (int d : {kUp, kDown}) {
        limit_[d] = UINT64_MAX;
        held_[d] = false;
    }
    cv_.notify_all();
}

// ---- files -------------------------------------------------------------------

void writeFile(const fs::path& path, const std::string& content) {
    // Missing parent folders are created first, and an existing file is overwritten.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives the same bytes for the same size and seed. The state takes one multiply-add step per byte,
// and the byte is taken from bit 16 upward of the state.
std::string patternBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 16);
    }
    return out;
}

// Returns an empty string when the disk steps made the file durable in order: its data synced
// before its last rename, then its parent folder synced after that rename. Otherwise it returns
// why not. Steps are matched by device and inode from lstat and stat, so the file must already be
// at its final path.
std::string durableOrder(const std::vector<platform::DiskStepSeen>& steps, const fs::path& file) {
    using platform::DiskStep;
    struct stat f {};
    struct stat dir {};
    if (::lstat(file.c_str(), &f) != 0 || ::stat(file.parent_path().c_str(), &dir) != 0) {
        return "not there";
    }
    auto is = [](const platform::DiskStepSeen& s, DiskStep step, const struct stat& st) {
        return s.step == step && s.device == static_cast<uint64_t>(st.st_dev) &&
               s.inode == static_cast<uint64_t>(st.st_ino);
    };
    size_t renamed = steps.size();
    for (size_t i = 0; i < steps.size(); ++i) {
        if (is(steps[i], DiskStep::Renamed, f)) {
            renamed = i;
        }
    }
    if (renamed == steps.size()) {
        return "never renamed";
    }
    bool synced = false;
    for (size_t i = 0; i < renamed; ++i) {
        synced = synced || is(steps[i], DiskStep::DataSynced, f);
    }
    if (!synced) {
        return "renamed before its data was synced";
    }
    for (size_t i = renamed + 1; i < steps.size(); ++i) {
        if (is(steps[i], DiskStep::FolderSynced, dir)) {
            return {};
        }
    }
    return "its folder not synced after the rename";
}

// The log holds whitespace-separated triples of step number, device and inode. Reading stops at
// the first triple that does not parse.
std::vector<platform::DiskStepSeen> readDiskSteps(const fs::path& log) {
    std::vector<platform::DiskStepSeen> steps;
    std::istringstream in(readFile(log));
    int step = 0;
    platform::DiskStepSeen seen{};
    while (in >> step >> seen.device >> seen.inode) {
        seen.step = static_cast<platform::DiskStep>(step);
        steps.push_back(seen);
    }
    return steps;
}

// As a non-root user, fn runs in place. As root, fn runs in a forked child after it switches to a
// fixed group and user id, and its string comes back over the pipe, read until end of file. _exit
// keeps the child from running the parent's exit handlers.
std::string asOrdinaryUser(const std::function<std::string()>& fn) {
    if (::geteuid() != 0) {
        return fn();
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const std::string said = ::setgid(65534) == 0 && ::setuid(65534) == 0
                                     ? fn()
                                     : std::string("cannot become an ordinary user");
        const bool written =
            ::write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    std::string said;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        said.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (child > 0) {
        ::waitpid(child, &status, 0);
    }
    return child < 0 ? "fork failed" : said;
}

// Maps each path relative to root to its contents, with folders keyed by a trailing "/" and an
// empty value. This keeps an empty folder distinct from an empty file of the same name.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory()) {
            out[rel + "/"] = "";
        } else {
            out[rel] = readFile(e.path());
        }
    }
    return out;
}

std::vector<std::string> partialFiles(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = e.path().filename().string();
        // Names must be longer than 11 characters and end in kPartialSuffix over their last 11, so
        // a file named only the suffix is not listed.
        if (name.size() > 11 && name.substr(name.size() - 11) == kPartialSuffix) {
            out.push_back(e.path().string());
        }
    }
    return out;
}

// Builds one folder item "big" whose files have size 1 and ids from 1, each name being nameLength
// 'n's and then its index. For example, files 2 and nameLength 3 give "big/nnn0.txt" and
// "big/nnn1.txt".
Manifest folderManifest(size_t files, size_t nameLength) {
    Manifest m;
    m.items.push_back({ItemKind::Directory, "big", 0, 0, 0, {}});
    m.directories.push_back({0, "big"});
    for (size_t i = 0; i < files; ++i) {
        ManifestFile f;
        f.fileId = i + 1;
        f.relativePath = "big/" + std::string(nameLength, 'n') + std::to_string(i) + ".txt";
        f.size = 1;
        m.files.push_back(f);
    }
    return m;
}

Manifest manifestOf(const std::vector<SendSource>& sources) {
    Manifest m;
    // A failed build is reported as a test failure, but the partly built manifest is still
    // returned.
    Result r = buildManifest(sources, 2, 0, m);
    EXPECT_TRUE(r.ok()) << r.message;
    return m;
}

SendSource fileSource(const fs::path& path) {
    SendSource s;
    s.kind = ItemKind::File;
    s.path = path.string();
    return s;
}

SendSource folderSource(const fs::path& path) {
    SendSource s;
    s.kind = ItemKind::Directory;
    s.path = path.string();
    return s;
}

}  // namespace plimo::net::test
