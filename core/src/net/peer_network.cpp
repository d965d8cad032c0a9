#include "net/peer_network.h"

#include <algorithm>
#include <future>

#include <asio/ssl.hpp>

#include "net/frame_codec.h"
#include "net/local_addresses.h"
#include "net/manifest_wire.h"
#include "net/peer_network_impl.h"
#include "net/receive_targets.h"
#include "net/tls_context.h"
#include "platform/thread_name.h"

namespace plimo::net {

namespace {

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void PeerNetwork::buildSharedObjects() {
    asio::error::get_system_category();
    asio::error::get_netdb_category();
    asio::error::get_addrinfo_category();
    asio::error::get_misc_category();
    asio::error::get_ssl_category();
    asio::ssl::error::get_stream_category();
    asio::ssl::context probe(asio::ssl::context::tls);
}

PeerNetwork::Impl::Impl(Options options, Observer observer)
    : opts_(std::move(options)),
      obs_(std::move(observer)),
      acceptor_(io_),
      device_(opts_.device),
      downloadDir_(opts_.downloadDir),
      peers_(io_, opts_, directoryHooks()),
      transfers_([this](std::shared_ptr<const Manifest> manifest, SavedTransfer saved) {
          // Encoded on the events thread: with many files it takes a while, and
          // the manifest does not change.
          emit([this, manifest = std::move(manifest), saved = std::move(saved)] {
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
          {UINT32_MAX, opts_.knownOfferBytesPerLongWindow, opts_.knownOfferEntriesPerLongWindow}) {}

// ---- setup ------------------------------------------------------------------

Result PeerNetwork::Impl::loadIdentity() {
    std::string error;
    Identity id;
    if (!loadOrCreateIdentity(opts_.identityDir, id, error)) {
        return {ErrorCode::IoError, error};
    }
    std::lock_guard lock(mu_);
    const std::string replaced = id.replacedDamaged;
    identity_ = std::move(id);
    identityLoaded_ = true;
    return {ErrorCode::Ok, replaced};
}

// The TLS context is built when the network starts, off the caller of loadIdentity().
Result PeerNetwork::Impl::buildTlsContext() {
    try {
        tls_ = makeTlsContext(identity_);
    } catch (const std::exception& e) {
        return {ErrorCode::IoError, e.what()};
    }
    return {};
}

LocalIdentity PeerNetwork::Impl::localIdentity() const {
    std::lock_guard lock(mu_);
    return {identity_.peerId, identity_.deviceId, identity_.keptAs};
}

Result PeerNetwork::Impl::start(uint16_t port, Listening& out, const std::string& bindAddress) {
    std::unique_lock lock(mu_);
    if (!identityLoaded_) {
        lock.unlock();
        Result r = loadIdentity();
        if (!r.ok()) {
            return r;
        }
        lock.lock();
    }
    if (!tls_) {
        Result r = buildTlsContext();
        if (!r.ok()) {
            return r;
        }
    }
    if (started_) {
        out.port = listenPort_;
        out.addrs = addrs_;
        return {};
    }
    asio::error_code ec;
    auto address = asio::ip::make_address(bindAddress, ec);
    if (ec) {
        return {ErrorCode::InvalidArgument, "bad bind address " + bindAddress};
    }
    asio::ip::tcp::endpoint ep(address, port);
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
    listenPort_ = acceptor_.local_endpoint().port();
    peers_.setLocalPeerId(identity_.peerId);
    addrs_ =
        address.is_loopback() ? std::vector<std::string>{address.to_string()} : localAddresses();
    started_ = true;
    accept();
    trimmer_.start();
    sweepSettled();
    flushHeldLinesLater();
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
    out.port = listenPort_;
    out.addrs = addrs_;
    logLocked(LogLevel::Info, "[PeerNetwork] listening on port " + std::to_string(listenPort_) +
                                  ", peerId=" + identity_.peerId);
    return {};
}

void PeerNetwork::Impl::stop() {
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
    }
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
    std::lock_guard lock(mu_);
    asio::error_code ec;
    acceptor_.close(ec);
    for (const auto& [id, t] : transfers_.all()) {
        if (t->pump) {
            t->pump->stop();
        }
    }
    peers_.clear();
    transfers_.clear();
}

void PeerNetwork::Impl::setLocalDevice(const LocalDevice& device) {
    std::lock_guard lock(mu_);
    device_ = device;
    const peer::Frame f = deviceUpdateLocked();
    for (const auto& conn : peers_.mainConnections()) {
        conn->send(f);
    }
}

peer::Frame PeerNetwork::Impl::deviceUpdateLocked() const {
    peer::Frame f;
    auto* u = f.mutable_deviceupdate();
    u->set_devicename(device_.deviceName);
    u->set_username(device_.userName);
    u->set_platform(device_.platform);
    u->set_appversion(device_.appVersion);
    return f;
}

void PeerNetwork::Impl::setDownloadDir(const std::string& dir) {
    std::lock_guard lock(mu_);
    downloadDir_ = dir;
}

void PeerNetwork::Impl::connectPeer(const std::string& peerId,
                                    const std::vector<std::string>& addrs, uint16_t port) {
    std::lock_guard lock(mu_);
    if (!started_ || stopped_ || peerId == identity_.peerId || peerId.empty()) {
        return;
    }
    peers_.connect(peerId, addrs, port);
}

void PeerNetwork::Impl::disconnectPeer(const std::string& peerId) {
    std::lock_guard lock(mu_);
    peers_.disconnect(peerId);
}

bool PeerNetwork::Impl::isConnected(const std::string& peerId) const {
    std::lock_guard lock(mu_);
    return connOf(peerId) != nullptr;
}

// ---- transfers: commands ----------------------------------------------------

Result PeerNetwork::Impl::sendOffer(uint64_t transferId, const std::string& peerId,
                                    std::shared_ptr<const Manifest> kept) {
    if (transferId == 0) {
        return {ErrorCode::InvalidArgument, "transfer id 0"};
    }
    if (!kept || kept->items.empty()) {
        return {ErrorCode::InvalidArgument, "nothing to send"};
    }
    const Manifest& manifest = *kept;
    SavedTransfer saved;
    saved.transferId = transferId;
    saved.peerId = peerId;
    saved.direction = Direction::Send;
    saved.senderTimestampMs = nowMs();
    // What takes time with many files is done outside the lock, the
    // encoding too: other transfers' frames wait for it.
    Bytes encoded = encodeOfferFrame(manifest, transferId, saved.senderTimestampMs);
    if (encodedMessageSize(encoded) + 16 > opts_.maxFrameSize) {
        return {ErrorCode::InvalidArgument, "too many files in one transfer",
                Refusal::TooManyFiles};
    }
    // `kept` stays: the transfer may end before the save below.
    auto t = std::make_shared<Transfer>(transferId, peerId, Direction::Send, kept,
                                        TransferMachine(Direction::Send, fileSizesOf(manifest)));
    t->senderTimestampMs = saved.senderTimestampMs;
    {
        std::lock_guard lock(mu_);
        if (transfers_.has(transferId)) {
            return {ErrorCode::InvalidArgument, "transfer id already used"};
        }
        auto conn = connOf(peerId);
        if (!conn) {
            return {ErrorCode::NotConnected, "device is not connected"};
        }
        transfers_.add(std::move(t));
        conn->sendEncoded(std::move(encoded));
        logLocked(LogLevel::Info,
                  "[PeerNetwork] offer sent, transferId=" + std::to_string(transferId) +
                      ", files=" + std::to_string(manifest.files.size()));
    }
    // Encoded once the offer is on its way; a sent offer is saved once, so
    // the save cannot overtake a later one.
    std::string savedBytes = encodeSavedTransfer(saved, manifest);
    if (!obs_.transferSavedByCaller ||
        !obs_.transferSavedByCaller(transferId, Direction::Send, savedBytes)) {
        emit([this, transferId, bytes = std::move(savedBytes)] {
            if (obs_.transferSaved) {
                obs_.transferSaved(transferId, Direction::Send, bytes);
            }
        });
    }
    return {};
}

Result PeerNetwork::Impl::sendClipboardText(const std::string& peerId, const std::string& text) {
    if (text.size() + 64 > opts_.maxFrameSize) {
        return {ErrorCode::InvalidArgument, "text too long"};
    }
    std::lock_guard lock(mu_);
    auto conn = connOf(peerId);
    if (!conn) {
        return {ErrorCode::NotConnected, "device is not connected"};
    }
    peer::Frame f;
    f.mutable_clipboard()->set_text(text);
    f.mutable_clipboard()->set_timestampms(nowMs());
    conn->send(f);
    return {};
}

Result PeerNetwork::Impl::sendPreview(uint64_t transferId, uint64_t fileId,
                                      const std::string& image) {
    if (image.empty() || image.size() > opts_.maxPreviewBytes) {
        return {ErrorCode::InvalidArgument,
                "preview must hold 1 to " + std::to_string(opts_.maxPreviewBytes) + " bytes"};
    }
    std::lock_guard lock(mu_);
    auto t = transfers_.find(transferId);
    if (!t) {
        return sendEndedPreviewLocked(transferId, fileId, image);
    }
    if (t->dir != Direction::Send) {
        return {ErrorCode::UnknownTransfer, "no outgoing transfer " + std::to_string(transferId)};
    }
    if (!t->fileIndex.find(fileId)) {
        return {ErrorCode::InvalidArgument, "transfer " + std::to_string(transferId) +
                                                " has no file " + std::to_string(fileId)};
    }
    const TransferState state = t->machine.state();
    if (state == TransferState::Cancelled || state == TransferState::Failed) {
        return {ErrorCode::InvalidState, "transfer has already ended"};
    }
    if (auto conn = connOf(t->peerId)) {
        conn->send(TransferRunner::previewFrame(t->id, fileId, image));
    } else {
        t->unsentPreviews[fileId] = image;
    }
    return {};
}

// A completed transfer let go still takes its files' previews, while the
// receiver is connected.
Result PeerNetwork::Impl::sendEndedPreviewLocked(uint64_t transferId, uint64_t fileId,
                                                 const std::string& image) {
    const TransferTable::Ended* ended = transfers_.ended(transferId);
    if (!ended || ended->dir != Direction::Send) {
        return {ErrorCode::UnknownTransfer, "no outgoing transfer " + std::to_string(transferId)};
    }
    if (!ended->completed) {
        return {ErrorCode::InvalidState, "transfer has already ended"};
    }
    if (!ended->files.contains(fileId)) {
        return {ErrorCode::InvalidArgument, "transfer " + std::to_string(transferId) +
                                                " has no file " + std::to_string(fileId)};
    }
    auto conn = connOf(ended->peerId);
    if (!conn) {
        return {ErrorCode::NotConnected, "receiving device is not connected"};
    }
    conn->send(TransferRunner::previewFrame(transferId, fileId, image));
    return {};
}

// The folders are made on the file threads, without the lock; the transfer
// counts as answered meanwhile.
Result PeerNetwork::Impl::acceptOffer(uint64_t transferId) {
    std::shared_ptr<Transfer> t;
    std::string base;
    {
        std::lock_guard lock(mu_);
        t = transfers_.find(transferId);
        if (!t || t->dir != Direction::Receive) {
            return transfers_.notRun(transferId, "no incoming transfer ",
                                     "transfer is not waiting for an answer");
        }
        if (t->machine.state() != TransferState::Pending || t->machine.accepting()) {
            return {ErrorCode::InvalidState, "transfer is not waiting for an answer"};
        }
        if (!connOf(t->peerId)) {
            return {ErrorCode::NotConnected, "sending device is not connected"};
        }
        t->accepted = true;
        runner_.run(t, {TransferEvent::Kind::Accept});
        base = downloadDir_;
    }
    auto targets = std::make_shared<ReceiveTargets>();
    auto made = std::make_shared<std::promise<Result>>();
    auto result = made->get_future();
    asio::post(fileThreads_.get(),
               [made, targets, manifest = t->manifest, base, margin = opts_.freeSpaceMargin] {
                   made->set_value(prepareReceiveTargets(*manifest, base, margin, *targets));
               });
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return {ErrorCode::IoError, "the network has stopped"};
        }
    }
    Result r = result.get();
    std::lock_guard lock(mu_);
    if (!r.ok()) {
        // The message names local folders; the sender learns only what went wrong.
        TransferEvent failed{TransferEvent::Kind::Failed};
        failed.failReason =
            r.code == ErrorCode::NoSpace ? FailReason::NoSpace : FailReason::WriteFileError;
        failed.detail = r.message;
        failed.peerDetail = r.code == ErrorCode::NoSpace ? "not enough free space"
                                                         : "cannot write to the download folder";
        runner_.run(t, failed);
        return r;
    }
    if (t->machine.state() != TransferState::Pending) {
        return {ErrorCode::InvalidState, "transfer is not waiting for an answer"};
    }
    if (!targets->created.empty()) {
        emit([this, id = t->id, created = std::move(targets->created)] {
            if (obs_.directoryCreated) {
                for (const auto& [rel, local] : created) {
                    obs_.directoryCreated(id, rel, local);
                }
            }
        });
    }
    t->sink = makeSinkLocked(t, targetDirsOf(*t->manifest, base, targets->roots));
    SavedTransfer saved;
    saved.accepted = true;
    saved.downloadDir = base;
    saved.itemRoots = std::move(targets->roots);
    transfers_.save(*t, std::move(saved));
    logLocked(LogLevel::Info,
              "[PeerNetwork] offer accepted, transferId=" + std::to_string(transferId));
    return runner_.run(t, {TransferEvent::Kind::Accepted});
}

Result PeerNetwork::Impl::rejectOffer(uint64_t transferId) {
    std::lock_guard lock(mu_);
    auto t = transfers_.find(transferId);
    if (!t || t->dir != Direction::Receive) {
        return transfers_.notRun(transferId, "no incoming transfer ",
                                 "transfer is not waiting for an answer");
    }
    Result r = runner_.run(t, {TransferEvent::Kind::Reject});
    return r;
}

Result PeerNetwork::Impl::command(uint64_t transferId, TransferEvent::Kind kind) {
    std::lock_guard lock(mu_);
    auto t = transfers_.find(transferId);
    if (!t) {
        return transfers_.notRun(transferId, "no transfer ", "transfer has already ended");
    }
    Result r = runner_.run(t, {kind});
    return r;
}

Result PeerNetwork::Impl::restoreTransfer(const std::string& bytes, const RestoredState& state) {
    SavedTransfer saved;
    std::string reason;
    if (!decodeSavedTransfer(bytes, saved, reason)) {
        return {ErrorCode::InvalidArgument, reason};
    }
    const bool pending = state.state == TransferState::Pending;
    if (!pending && state.state != TransferState::Paused) {
        return {ErrorCode::InvalidState, "only pending or paused transfers are taken up"};
    }
    if (saved.direction == Direction::Receive && !pending && !saved.accepted) {
        return {ErrorCode::InvalidArgument, "the transfer was accepted without its folders"};
    }
    std::lock_guard lock(mu_);
    if (transfers_.has(saved.transferId)) {
        return {ErrorCode::InvalidArgument, "transfer id already used"};
    }
    TransferMachine machine(saved.direction, fileSizesOf(saved.manifest), state);
    auto t = std::make_shared<Transfer>(saved.transferId, saved.peerId, saved.direction,
                                        std::make_shared<const Manifest>(std::move(saved.manifest)),
                                        std::move(machine));
    t->senderTimestampMs = saved.senderTimestampMs;
    t->accepted = !pending;
    if (t->dir == Direction::Receive && !pending) {
        t->sink = makeSinkLocked(t, targetDirsOf(*t->manifest, saved.downloadDir, saved.itemRoots));
        t->sink->startAt(state.filesDone);
    }
    transfers_.add(t);
    logLocked(LogLevel::Info,
              "[PeerNetwork] transfer taken up again, transferId=" + std::to_string(t->id));
    if (auto conn = connOf(t->peerId)) {
        runner_.run(t, {TransferEvent::Kind::LinkBack}, conn);
    }
    return {};
}

void PeerNetwork::Impl::logLocked(LogLevel level, const std::string& message) {
    if (obs_.log) {
        emit([this, level, message] { obs_.log(level, message); });
    }
}

void PeerNetwork::Impl::refusedLocked(const std::string& peerId, LogLevel level,
                                      const std::string& message) {
    for (const auto& line : refusals_.note(peerId, message, clockNow())) {
        logLocked(level, line);
    }
}

void PeerNetwork::Impl::churnLocked(const std::string& address, bool opened, LogLevel level,
                                    const std::string& message) {
    for (const auto& line : (opened ? opened_ : closed_).note(address, message, clockNow())) {
        logLocked(level, line);
    }
}

void PeerNetwork::Impl::logClosed(const Connection& conn, LogLevel level, const std::string& line) {
    std::lock_guard lock(mu_);
    if (conn.outgoing() || knownLocked(conn.peerId())) {
        logLocked(level, line);
    } else {
        churnLocked(conn.remoteAddress(), false, level, line);
    }
}

void PeerNetwork::Impl::flushHeldLinesLater() {
    heldLinesTimer_.expires_after(opts_.refusalLogInterval);
    heldLinesTimer_.async_wait([this](const asio::error_code& e) {
        if (e) {
            return;
        }
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        for (RefusalLog* held : {&refusals_, &opened_, &closed_}) {
            for (const auto& line : held->due(clockNow())) {
                logLocked(LogLevel::Warn, line);
            }
        }
        flushHeldLinesLater();
    });
}

// ---- PeerNetwork -------------------------------------------------------------

PeerNetwork::PeerNetwork(Options options, Observer observer)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(observer))) {}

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
