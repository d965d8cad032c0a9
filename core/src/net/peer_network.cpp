/*
 * PeerNetwork forwards each public call to Impl, which keeps its state on a hub reached through
 * onHubWait, given the work and the value to return when it cannot run. start() loads the identity
 * and TLS context if needed, binds the acceptor, arms accepting and the timers, then starts the
 * network threads and one events thread; observer callbacks reach the events thread through
 * emit(). stop() proceeds once: it releases the guards, stops every context and pool, joins the
 * threads, and only then closes the acceptor and clears peers and transfers. Lines about refused
 * frames and strangers' connections pass through rate-limiting logs that a timer flushes.
 */
#include "net/peer_network.h"

#include <algorithm>

#include <asio/ssl.hpp>

#include "net/frame_codec.h"
#include "net/local_addresses.h"
#include "net/peer_network_impl.h"
#include "net/tls_context.h"
#include "platform/thread_name.h"

namespace plimo::net {

// The getters' results and the probe context are discarded; only what they build on first use
// remains.
void PeerNetwork::buildSharedObjects() {
    asio::error::get_system_category();
    asio::error::get_netdb_category();
    asio::error::get_addrinfo_category();
    asio::error::get_misc_category();
    asio::error::get_ssl_category();
    asio::ssl::error::get_stream_category();
    asio::ssl::context probe(asio::ssl::context::tls);
}

// The long-window offer allowance puts its count at UINT32_MAX, so over that window only bytes and
// entries limit a known peer.
PeerNetwork::Impl::Impl(Options options, Observer observer)
    : opts_(std::move(options)),
      obs_(std::move(observer)),
      device_(opts_.device),
      downloadDir_(opts_.downloadDir),
      peers_(io_, opts_, directoryHooks()),
      transfers_([this](std::shared_ptr<const Manifest> manifest, SavedTransfer saved) {
          // Encoded on the events thread: with many files it takes a while, and
          // the manifest does not change.
          emit([this, manifest = std::move(manifest), saved = std::move(saved)] {
              // The observer is checked inside the emitted task, so encodeSavedTransfer runs only
              // when one is set, and on the events thread.
              if (obs_.transferSaved) {
                  obs_.transferSaved(saved.transferId, saved.direction,
                                     encodeSavedTransfer(saved, *manifest));
              }
          });
      }),
      knownPeers_(opts_.knownPeers.begin(), opts_.knownPeers.end()),
      offerLedger_(
          opts_.offerWindow, {opts_.strangerOffersPerWindow, opts_.strangerOfferBytesPerWindow},
          {opts_.knownOffersPerWindow, opts_.knownOfferBytesPerWindow,
           opts_.knownOfferEntriesPerWindow},
          {opts_.strangersOffersPerWindow, opts_.strangersOfferBytesPerWindow},
          opts_.knownOfferLongWindow,
          {UINT32_MAX, opts_.knownOfferBytesPerLongWindow, opts_.knownOfferEntriesPerLongWindow}),
      clipboardLedger_(opts_.clipboardWindow,
                       {opts_.strangerClipboardTexts, opts_.strangerClipboardBytes},
                       {opts_.knownClipboardTexts, opts_.knownClipboardBytes},
                       {opts_.strangersClipboardTexts, opts_.strangersClipboardBytes}) {}

// ---- setup ------------------------------------------------------------------

Result PeerNetwork::Impl::loadIdentity() {
    // The identity files are read or created on the caller's thread; only installing the result
    // goes through the hub.
    std::string error;
    Identity id;
    if (!loadOrCreateIdentity(opts_.identityDir, id, error)) {
        return {ErrorCode::IoError, error};
    }
    // Copied out before id is moved into the task; it becomes the result's message.
    const std::string replaced = id.replacedDamaged;
    return onHubWait(
        [this, id = std::move(id), replaced]() mutable -> Result {
            identity_ = std::move(id);
            identityLoaded_ = true;
            return {ErrorCode::Ok, replaced};
        },
        Result{ErrorCode::IoError, "the network has stopped"});
}

// The TLS context is built when the network starts, off the caller of loadIdentity().
Result PeerNetwork::Impl::buildTlsContext() {
    // Exceptions from makeTlsContext become an IoError result, so start() reports them like its
    // other failures.
    try {
        tls_ = makeTlsContext(identity_);
    } catch (const std::exception& e) {
        return {ErrorCode::IoError, e.what()};
    }
    return {};
}

LocalIdentity PeerNetwork::Impl::localIdentity() {
    // An empty LocalIdentity comes back when the hub no longer runs.
    return onHubWait(
        [this] {
            return LocalIdentity{identity_.peerId, identity_.deviceId, identity_.keptAs};
        },
        LocalIdentity{});
}

// Runs in the caller's thread: the network threads start at its end.
Result PeerNetwork::Impl::start(uint16_t port, Listening& out, const std::string& bindAddress) {
    // Once stop() has set stopped_, start() fails here.
    if (stopped_.load()) {
        return {ErrorCode::IoError, "the network has stopped"};
    }
    // A second start() ignores port and bindAddress and reports where the running network already
    // listens, read on the hub.
    if (running_.load()) {
        // Port 0: the network stopped meanwhile.
        Listening listening = onHubWait(
            [this] {
                Listening now;
                now.port = listenPort_;
                now.addrs = addrs_;
                return now;
            },
            Listening());
        if (listening.port == 0) {
            return {ErrorCode::IoError, "the network has stopped"};
        }
        out = std::move(listening);
        return {};
    }
    // Identity and TLS context are built lazily and once, so start() works without a prior
    // loadIdentity().
    if (!identityLoaded_) {
        Result r = loadIdentity();
        if (!r.ok()) {
            return r;
        }
    }
    if (!tls_) {
        Result r = buildTlsContext();
        if (!r.ok()) {
            return r;
        }
    }
    asio::error_code ec;
    // Only a literal address parses; a host name such as "localhost" is refused here.
    auto address = asio::ip::make_address(bindAddress, ec);
    if (ec) {
        return {ErrorCode::InvalidArgument, "bad bind address " + bindAddress};
    }
    asio::ip::tcp::endpoint ep(address, port);
    // Each step runs only if the one before succeeded; on failure the acceptor is closed so a
    // later start() can open it again.
    acceptor_.open(ep.protocol(), ec);
    if (!ec) {
        acceptor_.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
        acceptor_.bind(ep, ec);
    }
    if (!ec) {
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        acceptor_.close();
        return {ErrorCode::IoError,
                "cannot listen on port " + std::to_string(port) + ": " + ec.message()};
    }
    // With port 0 the system picks the port, and local_endpoint() gives the one actually bound.
    listenPort_ = acceptor_.local_endpoint().port();
    peers_.setLocalPeerId(identity_.peerId);
    // A loopback bind advertises only that address, since peers on other hosts could not reach it.
    addrs_ =
        address.is_loopback() ? std::vector<std::string>{address.to_string()} : localAddresses();
    // connectPeer dials only once started_ is set.
    started_ = true;
    accept();
    trimmer_.start();
    sweepSettled();
    flushHeldLinesLater();
    out.port = listenPort_;
    out.addrs = addrs_;
    logLine(LogLevel::Info, "[PeerNetwork] listening on port " + std::to_string(listenPort_) +
                                ", peerId=" + identity_.peerId);
    // Published with release ordering only after listenPort_, addrs_ and the timers are in place.
    running_.store(true, std::memory_order_release);
    // At least one network thread even if ioThreads is 0, plus one thread for observer events.
    unsigned n = std::max(1u, opts_.ioThreads);
    for (unsigned i = 0; i < n; ++i) {
        threads_.emplace_back([this] {
            platform::nameThisThread("plimo-net");
            io_.run();
        });
    }
    threads_.emplace_back([this] {
        platform::nameThisThread("plimo-events");
        eventsIo_.run();
    });
    return {};
}

void PeerNetwork::Impl::stop() {
    // exchange lets only the first call through; the destructor's call after an explicit stop()
    // returns here.
    if (stopped_.exchange(true)) {
        return;
    }
    // The guards are reset first so that run() can return once the contexts stop; the threads are
    // joined before the acceptor and hub state are touched.
    ioGuard_.reset();
    fileGuard_.reset();
    syncGuard_.reset();
    eventsGuard_.reset();
    lookupGuard_.reset();
    io_.stop();
    eventsIo_.stop();
    fileThreads_.stop();
    syncThreads_.stop();
    lookupThreads_.stop();
    for (auto& t : threads_) {
        t.join();
    }
    threads_.clear();
    // No thread runs the hub any more.
    asio::error_code ec;
    acceptor_.close(ec);
    // Each transfer's pump is stopped before transfers_ is cleared.
    for (const auto& [id, t] : transfers_.all()) {
        if (t->pump) {
            t->pump->stop();
        }
    }
    peers_.clear();
    transfers_.clear();
}

void PeerNetwork::Impl::setLocalDevice(const LocalDevice& device) {
    // The update frame is built once and sent to every main connection; connections made later get
    // the new device_ through hello().
    onHubWait(
        [this, device] {
            device_ = device;
            const peer::Frame f = deviceUpdate();
            for (const auto& conn : peers_.mainConnections()) {
                conn->send(f);
            }
            return true;
        },
        false);
}

// Carries the same device fields as hello(), without ids, addresses or port.
peer::Frame PeerNetwork::Impl::deviceUpdate() const {
    peer::Frame f;
    auto* u = f.mutable_deviceupdate();
    u->set_devicename(device_.deviceName);
    u->set_username(device_.userName);
    u->set_platform(device_.platform);
    u->set_appversion(device_.appVersion);
    return f;
}

// newConnection() builds one for each connection, so it holds the device, addresses and port
// current at that time.
std::shared_ptr<const peer::Hello> PeerNetwork::Impl::hello() const {
    auto h = std::make_shared<peer::Hello>();
    h->set_protocolversion(opts_.protocolVersion);
    h->set_peerid(identity_.peerId);
    h->set_deviceid(identity_.deviceId);
    h->set_devicename(device_.deviceName);
    h->set_username(device_.userName);
    h->set_platform(device_.platform);
    h->set_appversion(device_.appVersion);
    for (const auto& a : addrs_) {
        h->add_addrs(a);
    }
    h->set_listenport(listenPort_);
    return h;
}

std::shared_ptr<Connection> PeerNetwork::Impl::newConnection(bool outgoing,
                                                             const std::string& peerId,
                                                             uint32_t lane) {
    // Dereferences tls_, which start() builds before the acceptor opens.
    return std::make_shared<Connection>(io_, *tls_, *this, opts_, hello(), outgoing, peerId, lane);
}

void PeerNetwork::Impl::setDownloadDir(const std::string& dir) {
    onHubWait(
        [this, dir] {
            downloadDir_ = dir;
            return true;
        },
        false);
}

void PeerNetwork::Impl::connectPeer(const std::string& peerId,
                                    const std::vector<std::string>& addrs, uint16_t port) {
    onHubWait(
        [this, peerId, addrs, port] {
            // Ignored before start(), for this device's own peer id, and for an empty id.
            if (started_ && peerId != identity_.peerId && !peerId.empty()) {
                peers_.connect(peerId, addrs, port);
            }
            return true;
        },
        false);
}

void PeerNetwork::Impl::disconnectPeer(const std::string& peerId) {
    onHubWait(
        [this, peerId] {
            peers_.disconnect(peerId);
            return true;
        },
        false);
}

bool PeerNetwork::Impl::isConnected(const std::string& peerId) {
    // Also false when the hub no longer runs.
    return onHubWait([this, peerId] { return connOf(peerId) != nullptr; }, false);
}

void PeerNetwork::Impl::logLine(LogLevel level, const std::string& message) {
    // Nothing is queued without a log observer; the message is copied into the task for the events
    // thread.
    if (obs_.log) {
        emit([this, level, message] { obs_.log(level, message); });
    }
}

void PeerNetwork::Impl::refused(const std::string& peerId, LogLevel level,
                                const std::string& message) {
    // note() returns the lines to log now; the rest stay held until due() gives them out.
    for (const auto& line : refusals_.note(peerId, message, clockNow())) {
        logLine(level, line);
    }
}

void PeerNetwork::Impl::churn(const std::string& address, bool opened, LogLevel level,
                              const std::string& message) {
    // Strangers' opened and closed connections are rate-limited per remote address, each in a log
    // of its own.
    for (const auto& line : (opened ? opened_ : closed_).note(address, message, clockNow())) {
        logLine(level, line);
    }
}

void PeerNetwork::Impl::log(LogLevel level, const std::string& message) {
    if (obs_.log) {
        onHub([this, level, message] { logLine(level, message); });
    }
}

void PeerNetwork::Impl::logClosed(const Connection& conn, LogLevel level, const std::string& line) {
    // The task copies what it needs from conn and keeps no reference to it. Outgoing connections
    // and known peers get full lines; incoming strangers go through churn().
    onHub([this, outgoing = conn.outgoing(), peerId = conn.peerId(), address = conn.remoteAddress(),
           level, line] {
        if (outgoing || known(peerId)) {
            logLine(level, line);
        } else {
            churn(address, false, level, line);
        }
    });
}

void PeerNetwork::Impl::flushHeldLinesLater() {
    // Rearms every refusalLogInterval until stop(); held lines come out at Warn, whatever level
    // they were noted at.
    heldLinesTimer_.expires_after(opts_.refusalLogInterval);
    heldLinesTimer_.async_wait([this](const asio::error_code& e) {
        if (e || stopped_.load()) {
            return;
        }
        for (RefusalLog* held : {&refusals_, &opened_, &closed_}) {
            for (const auto& line : held->due(clockNow())) {
                logLine(LogLevel::Warn, line);
            }
        }
        flushHeldLinesLater();
    });
}

// ---- PeerNetwork -------------------------------------------------------------

PeerNetwork::PeerNetwork(Options options, Observer observer)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(observer))) {}

// Returns at once when stop() was already called.
PeerNetwork::~PeerNetwork() {
    impl_->stop();
}

Result PeerNetwork::loadIdentity() {
    return impl_->loadIdentity();
}
LocalIdentity PeerNetwork::localIdentity() const {
    return impl_->localIdentity();
}
Result PeerNetwork::start(uint16_t port, Listening& out, const std::string& bindAddress) {
    return impl_->start(port, out, bindAddress);
}
void PeerNetwork::stop() {
    impl_->stop();
}
void PeerNetwork::setLocalDevice(const LocalDevice& d) {
    impl_->setLocalDevice(d);
}
void PeerNetwork::setDownloadDir(const std::string& d) {
    impl_->setDownloadDir(d);
}
void PeerNetwork::connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                              uint16_t port) {
    impl_->connectPeer(peerId, addrs, port);
}
void PeerNetwork::disconnectPeer(const std::string& peerId) {
    impl_->disconnectPeer(peerId);
}
bool PeerNetwork::isConnected(const std::string& peerId) const {
    return impl_->isConnected(peerId);
}
// Copies the manifest into a shared one; the overload below takes a shared one without copying.
Result PeerNetwork::sendOffer(uint64_t transferId, const std::string& peerId, const Manifest& m) {
    return impl_->sendOffer(transferId, peerId, std::make_shared<const Manifest>(m));
}

Result PeerNetwork::sendOffer(uint64_t transferId, const std::string& peerId,
                              std::shared_ptr<const Manifest> manifest) {
    return impl_->sendOffer(transferId, peerId, std::move(manifest));
}
Result PeerNetwork::sendClipboardText(const std::string& peerId, const std::string& text) {
    return impl_->sendClipboardText(peerId, text);
}
Result PeerNetwork::sendPreview(uint64_t transferId, uint64_t fileId, const std::string& image) {
    return impl_->sendPreview(transferId, fileId, image);
}
Result PeerNetwork::acceptOffer(uint64_t id) {
    return impl_->acceptOffer(id);
}
Result PeerNetwork::rejectOffer(uint64_t id) {
    return impl_->rejectOffer(id);
}
Result PeerNetwork::restoreTransfer(const std::string& saved, const RestoredState& state) {
    return impl_->restoreTransfer(saved, state);
}
// Pause, resume and cancel all go through Impl::command and differ only in the event kind.
Result PeerNetwork::pause(uint64_t id) {
    return impl_->command(id, TransferEvent::Kind::Pause);
}
Result PeerNetwork::resume(uint64_t id) {
    return impl_->command(id, TransferEvent::Kind::Resume);
}
Result PeerNetwork::cancel(uint64_t id) {
    return impl_->command(id, TransferEvent::Kind::Cancel);
}
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
void PeerNetwork::servePlain(int fd, const std::string& peerId) {
    impl_->servePlain(fd, peerId);
}
#endif

}  // namespace plimo::net
