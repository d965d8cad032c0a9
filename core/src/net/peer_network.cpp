#include "net/peer_network.h"

#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "net/connection.h"
#include "net/connection_set.h"
#include "net/identity.h"
#include "net/local_addresses.h"
#include "net/manifest_wire.h"
#include "net/peer_limits.h"
#include "net/peer_text.h"
#include "net/receive_sink.h"
#include "net/safe_names.h"
#include "net/saved_transfer.h"
#include "net/send_pump.h"
#include "net/tls_context.h"

namespace plimo::net {

namespace {

constexpr size_t kFilesDoneBatch = 256;
constexpr size_t kMaxLanes = 4;  // accepted from one peer

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool isTerminal(TransferState s) {
    return s == TransferState::Completed || s == TransferState::Cancelled ||
           s == TransferState::Failed;
}

struct Transfer {
    uint64_t id = 0;
    std::string peerId;
    Direction dir = Direction::Send;
    std::shared_ptr<const Manifest> manifest;
    uint64_t total = 0;
    int64_t senderTimestampMs = 0;
    uint64_t pendingPreviewBytes = 0;  // covers and previews taken before the accept

    TransferState state = TransferState::Pending;
    Side pausedBy = Side::None;
    PauseReason pauseReason = PauseReason::Unknown;
    CancelReason cancelReason = CancelReason::Unknown;
    FailReason failReason = FailReason::Unknown;
    std::string detail;
    std::string peerDetail;   // what the peer is told of a failure here
    bool owesNotice = false;  // ended while the peer was away; tell it when it is back
    uint64_t digestChunkSize = kDigestChunkSize;  // fixed by the versions when it starts
    bool restored = false;  // taken up after a restart: the versions are known once connected
    // A cancel is under way: the sender waits for the receiver's answer (it
    // may have completed already), the receiver for its files being settled.
    bool cancelling = false;
    std::unique_ptr<asio::steady_timer> cancelTimer;

    uint32_t run = 0;
    uint64_t bytesDone = 0;
    std::chrono::steady_clock::time_point lastProgress{};
    bool progressQueued = false;  // a report held back by the interval will follow

    // Sender
    std::map<uint64_t, std::string> unsentPreviews;  // by file id, while the peer is away
    std::shared_ptr<SendPump> pump;
    std::shared_ptr<ConnectionSet> pumpConns;
    std::unordered_map<uint64_t, size_t> fileIndexById;

    // Receiver
    std::shared_ptr<ReceiveSink> sink;
    std::vector<uint64_t> doneIds;
    std::chrono::steady_clock::time_point lastFlush{};

    Side mySide() const { return dir == Direction::Send ? Side::Sender : Side::Receiver; }
    Side peerSide() const { return dir == Direction::Send ? Side::Receiver : Side::Sender; }
};

struct PeerEntry {
    std::shared_ptr<Connection> conn;  // the established connection in use
    std::shared_ptr<Connection> dialing;
    // Extra connections for data frames; they live as long as `conn`.
    std::vector<std::shared_ptr<Connection>> lanes;
    std::vector<std::shared_ptr<Connection>> laneDials;
    bool lanesDialled = false;
    PeerInfo info;
    bool connected = false;
    std::vector<std::string> dialAddrs;
    uint16_t dialPort = 0;
    std::unique_ptr<asio::steady_timer> retry;
    std::chrono::milliseconds backoff{0};
};

}  // namespace

class PeerNetwork::Impl : public ConnectionHost {
public:
    Impl(Options options, Observer observer)
        : opts_(std::move(options)),
          obs_(std::move(observer)),
          acceptor_(io_),
          device_(opts_.device),
          downloadDir_(opts_.downloadDir),
          quota_(opts_.maxIncomingConnections, opts_.maxIncomingPerAddress,
                 opts_.maxOutgoingConnections) {}

    ~Impl() override { stop(); }

    // ---- setup ----------------------------------------------------------

    Result loadIdentity() {
        std::string error;
        Identity id;
        if (!loadOrCreateIdentity(opts_.identityDir, id, error)) {
            return {ErrorCode::IoError, error};
        }
        std::lock_guard lock(mu_);
        identity_ = std::move(id);
        identityLoaded_ = true;
        return {};
    }

    // The TLS context is built when the network starts, off the caller of loadIdentity().
    Result buildTlsContext() {
        try {
            tls_ = makeTlsContext(identity_);
        } catch (const std::exception& e) {
            return {ErrorCode::IoError, e.what()};
        }
        return {};
    }

    LocalIdentity localIdentity() const {
        std::lock_guard lock(mu_);
        return {identity_.peerId, identity_.deviceId};
    }

    Result start(uint16_t port, Listening& out, const std::string& bindAddress) {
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
        addrs_ = address.is_loopback() ? std::vector<std::string>{address.to_string()}
                                       : localAddresses();
        started_ = true;
        accept();
        trimmer_.start();
        unsigned n = std::max(1u, opts_.ioThreads);
        for (unsigned i = 0; i < n; ++i) {
            threads_.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "plimo-net");
                io_.run();
            });
        }
        for (unsigned i = 0; i < std::max(1u, opts_.fileThreads); ++i) {
            threads_.emplace_back([this] {
                ::pthread_setname_np(::pthread_self(), "plimo-file");
                fileIo_.run();
            });
        }
        threads_.emplace_back([this] {
            ::pthread_setname_np(::pthread_self(), "plimo-events");
            eventsIo_.run();
        });
        out.port = listenPort_;
        out.addrs = addrs_;
        logLocked(LogLevel::Info, "[PeerNetwork] listening on port " + std::to_string(listenPort_) +
                                      ", peerId=" + identity_.peerId);
        return {};
    }

    void stop() {
        {
            std::lock_guard lock(mu_);
            if (stopped_) {
                return;
            }
            stopped_ = true;
        }
        ioGuard_.reset();
        fileGuard_.reset();
        eventsGuard_.reset();
        io_.stop();
        fileIo_.stop();
        eventsIo_.stop();
        for (auto& t : threads_) {
            t.join();
        }
        threads_.clear();
        std::lock_guard lock(mu_);
        asio::error_code ec;
        acceptor_.close(ec);
        for (auto& [id, t] : transfers_) {
            if (t->pump) {
                t->pump->stop();
            }
        }
        peers_.clear();
        conns_.clear();
        transfers_.clear();
    }

    void setLocalDevice(const LocalDevice& device) {
        std::lock_guard lock(mu_);
        device_ = device;
        peer::Frame f;
        auto* u = f.mutable_deviceupdate();
        u->set_devicename(device.deviceName);
        u->set_username(device.userName);
        u->set_platform(device.platform);
        u->set_appversion(device.appVersion);
        for (auto& [id, p] : peers_) {
            if (p.conn) {
                p.conn->send(f);
            }
        }
    }

    void setDownloadDir(const std::string& dir) {
        std::lock_guard lock(mu_);
        downloadDir_ = dir;
    }

    // ---- peers ------------------------------------------------------------

    void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                     uint16_t port) {
        std::lock_guard lock(mu_);
        if (!started_ || stopped_ || peerId == identity_.peerId || peerId.empty()) {
            return;
        }
        auto& p = peers_[peerId];
        p.dialAddrs = addrs;
        p.dialPort = port;
        p.backoff = std::chrono::milliseconds(0);
        if (!p.conn && !p.dialing) {
            dialLocked(peerId, p);
        }
    }

    void disconnectPeer(const std::string& peerId) {
        std::lock_guard lock(mu_);
        auto it = peers_.find(peerId);
        if (it == peers_.end()) {
            return;
        }
        it->second.dialAddrs.clear();
        if (it->second.retry) {
            it->second.retry->cancel();
        }
        if (it->second.conn) {
            it->second.conn->close("disconnected on request");
        }
        if (it->second.dialing) {
            it->second.dialing->close("disconnected on request");
        }
    }

    bool isConnected(const std::string& peerId) const {
        std::lock_guard lock(mu_);
        auto it = peers_.find(peerId);
        return it != peers_.end() && it->second.conn != nullptr;
    }

    // ---- transfers: commands ---------------------------------------------

    Result sendOffer(uint64_t transferId, const std::string& peerId, const Manifest& manifest) {
        if (transferId == 0) {
            return {ErrorCode::InvalidArgument, "transfer id 0"};
        }
        if (manifest.items.empty()) {
            return {ErrorCode::InvalidArgument, "nothing to send"};
        }
        peer::Frame frame;
        manifestToOffer(manifest, transferId, nowMs(), *frame.mutable_offer());
        if (frame.ByteSizeLong() + 16 > opts_.maxFrameSize) {
            return {ErrorCode::InvalidArgument, "too many files in one transfer"};
        }
        std::lock_guard lock(mu_);
        if (transfers_.count(transferId) != 0) {
            return {ErrorCode::InvalidArgument, "transfer id already used"};
        }
        auto conn = connOf(peerId);
        if (!conn) {
            return {ErrorCode::NotConnected, "device is not connected"};
        }
        auto t = std::make_shared<Transfer>();
        t->id = transferId;
        t->peerId = peerId;
        t->dir = Direction::Send;
        t->manifest = std::make_shared<const Manifest>(manifest);
        t->total = manifest.totalSize();
        t->senderTimestampMs = frame.offer().sendertimestampms();
        t->digestChunkSize = digestChunkSizeLocked(peerId);
        for (size_t i = 0; i < manifest.files.size(); ++i) {
            t->fileIndexById[manifest.files[i].fileId] = i;
        }
        transfers_[transferId] = t;
        conn->send(frame);
        saveLocked(*t, {});
        logLocked(LogLevel::Info,
                  "[PeerNetwork] offer sent, transferId=" + std::to_string(transferId) +
                      ", files=" + std::to_string(manifest.files.size()));
        return {};
    }

    Result sendClipboardText(const std::string& peerId, const std::string& text) {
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

    Result sendPreview(uint64_t transferId, uint64_t fileId, const std::string& image) {
        if (image.empty() || image.size() > opts_.maxPreviewBytes) {
            return {ErrorCode::InvalidArgument,
                    "preview must hold 1 to " + std::to_string(opts_.maxPreviewBytes) + " bytes"};
        }
        std::lock_guard lock(mu_);
        auto t = findLocked(transferId);
        if (!t || t->dir != Direction::Send) {
            return {ErrorCode::UnknownTransfer,
                    "no outgoing transfer " + std::to_string(transferId)};
        }
        if (t->fileIndexById.count(fileId) == 0) {
            return {ErrorCode::InvalidArgument, "transfer " + std::to_string(transferId) +
                                                    " has no file " + std::to_string(fileId)};
        }
        if (t->state == TransferState::Cancelled || t->state == TransferState::Failed) {
            return {ErrorCode::InvalidState, "transfer has already ended"};
        }
        if (auto conn = connOf(t->peerId)) {
            sendPreviewFrame(*conn, t->id, fileId, image);
        } else {
            t->unsentPreviews[fileId] = image;
        }
        return {};
    }

    Result acceptOffer(uint64_t transferId) {
        return withPendingIncoming(transferId, [&](const std::shared_ptr<Transfer>& t) -> Result {
            if (!connOf(t->peerId)) {
                return {ErrorCode::NotConnected, "sending device is not connected"};
            }
            std::vector<std::string> roots;
            std::vector<std::pair<std::string, std::string>> created;
            const std::string base = downloadDir_;
            Result r = prepareTargetsLocked(*t, base, roots, created);
            if (!r.ok()) {
                // The message names local folders; the sender learns only what went wrong.
                failLocked(*t, FailReason::WriteFileError, r.message,
                           r.code == ErrorCode::NoSpace ? "not enough free space"
                                                        : "cannot write to the download folder");
                return r;
            }
            for (auto& [rel, local] : created) {
                emit([this, id = t->id, rel = rel, local = local] {
                    if (obs_.directoryCreated) {
                        obs_.directoryCreated(id, rel, local);
                    }
                });
            }
            t->sink = makeSinkLocked(t, targetDirsOf(*t->manifest, base, roots));
            SavedTransfer saved;
            saved.accepted = true;
            saved.downloadDir = base;
            saved.itemRoots = std::move(roots);
            saveLocked(*t, std::move(saved));
            logLocked(LogLevel::Info,
                      "[PeerNetwork] offer accepted, transferId=" + std::to_string(transferId));
            resumeReceiverLocked(*t, false);
            return {};
        });
    }

    Result rejectOffer(uint64_t transferId) {
        return withPendingIncoming(transferId, [&](const std::shared_ptr<Transfer>& t) -> Result {
            t->cancelReason = CancelReason::ReceiverRejected;
            setStateLocked(*t, TransferState::Cancelled);
            notifyPeerLocked(*t, peer::Control::REJECT);
            return {};
        });
    }

    Result pause(uint64_t transferId) {
        return withLiveTransfer(transferId, [&](const std::shared_ptr<Transfer>& t) -> Result {
            if (t->state == TransferState::Paused && t->pauseReason == PauseReason::Manual) {
                return {};
            }
            if (t->state != TransferState::Transferring && t->state != TransferState::Paused) {
                return {ErrorCode::InvalidState, "transfer is not running"};
            }
            stopPumpLocked(*t);
            t->pauseReason = PauseReason::Manual;
            t->pausedBy = t->mySide();
            setStateLocked(*t, TransferState::Paused);
            sendControlLocked(*t, peer::Control::PAUSE);
            return {};
        });
    }

    Result resume(uint64_t transferId) {
        return withLiveTransfer(transferId, [&](const std::shared_ptr<Transfer>& t) -> Result {
            if (t->state == TransferState::Transferring) {
                return {};
            }
            if (t->state != TransferState::Paused) {
                return {ErrorCode::InvalidState, "transfer is not paused"};
            }
            if (!connOf(t->peerId)) {
                // Waits for the peer; resumes on its own once connected.
                if (t->pauseReason == PauseReason::Manual) {
                    t->pauseReason = PauseReason::Unknown;
                    t->pausedBy = Side::None;
                    setStateLocked(*t, TransferState::Paused);
                }
                auto& p = peers_[t->peerId];
                if (!p.dialing && !p.dialAddrs.empty()) {
                    dialLocked(t->peerId, p);
                }
                return {};
            }
            if (t->dir == Direction::Receive) {
                resumeReceiverLocked(*t, true);
            } else {
                setStateLocked(*t, TransferState::Transferring);
                sendControlLocked(*t, peer::Control::RESUME);
            }
            return {};
        });
    }

    Result cancel(uint64_t transferId) {
        std::lock_guard lock(mu_);
        auto t = findLocked(transferId);
        if (!t) {
            return {ErrorCode::UnknownTransfer, "no transfer " + std::to_string(transferId)};
        }
        if (isTerminal(t->state)) {
            return {ErrorCode::InvalidState, "transfer has already ended"};
        }
        if (t->cancelling) {
            return {};
        }
        if (t->dir == Direction::Receive) {
            cancelReceiverLocked(t, CancelReason::ByReceiver);
        } else if (connOf(t->peerId)) {
            askCancelLocked(t);
        } else {
            t->cancelReason = CancelReason::BySender;
            setStateLocked(*t, TransferState::Cancelled);
            t->owesNotice = true;
        }
        return {};
    }

    Result restoreTransfer(const std::string& bytes, const RestoredState& state) {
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
        if (transfers_.count(saved.transferId) != 0) {
            return {ErrorCode::InvalidArgument, "transfer id already used"};
        }
        auto t = std::make_shared<Transfer>();
        t->id = saved.transferId;
        t->peerId = saved.peerId;
        t->dir = saved.direction;
        t->total = saved.manifest.totalSize();
        t->senderTimestampMs = saved.senderTimestampMs;
        t->manifest = std::make_shared<const Manifest>(std::move(saved.manifest));
        t->state = state.state;
        if (!pending) {
            const bool manual = state.pauseReason == PauseReason::Manual;
            t->pauseReason = manual ? PauseReason::Manual : PauseReason::Unknown;
            t->pausedBy = manual ? state.pausedBy : Side::None;
        }
        t->bytesDone = state.bytesDone;
        t->restored = true;
        t->digestChunkSize = digestChunkSizeLocked(t->peerId);
        for (size_t i = 0; i < t->manifest->files.size(); ++i) {
            t->fileIndexById[t->manifest->files[i].fileId] = i;
        }
        if (t->dir == Direction::Receive && !pending) {
            t->sink =
                makeSinkLocked(t, targetDirsOf(*t->manifest, saved.downloadDir, saved.itemRoots));
            t->sink->startAt(state.filesDone);
        }
        transfers_[t->id] = t;
        logLocked(LogLevel::Info,
                  "[PeerNetwork] transfer taken up again, transferId=" + std::to_string(t->id));
        if (auto conn = connOf(t->peerId)) {
            syncTransferLocked(t, conn);
        }
        return {};
    }

    // ---- ConnectionHost ----------------------------------------------------

    peer::Hello makeHello() override {
        std::lock_guard lock(mu_);
        peer::Hello h;
        h.set_protocolversion(opts_.protocolVersion);
        h.set_peerid(identity_.peerId);
        h.set_deviceid(identity_.deviceId);
        h.set_devicename(device_.deviceName);
        h.set_username(device_.userName);
        h.set_platform(device_.platform);
        h.set_appversion(device_.appVersion);
        for (const auto& a : addrs_) {
            h.add_addrs(a);
        }
        h.set_listenport(listenPort_);
        return h;
    }

    bool onEstablished(const std::shared_ptr<Connection>& conn, const PeerInfo& info) override {
        std::lock_guard lock(mu_);
        if (stopped_ || info.peerId == identity_.peerId) {
            return false;
        }
        if (conn->lane() != 0) {
            return addLaneLocked(conn, info.peerId);
        }
        auto& p = peers_[info.peerId];
        if (p.dialing == conn) {
            p.dialing.reset();
        }
        std::shared_ptr<Connection> replaced;
        if (p.conn && p.conn != conn) {
            // Two connections between the same pair: both ends keep the one
            // dialled by the smaller peer id.
            if (!preferred(*conn, info.peerId)) {
                return false;
            }
            replaced = p.conn;
        }
        p.conn = conn;
        p.info = info;
        p.backoff = std::chrono::milliseconds(0);
        if (p.retry) {
            p.retry->cancel();
        }
        logLocked(LogLevel::Info,
                  "[PeerNetwork] connected to " + info.peerId + " (" + info.deviceName + ")");
        if (!p.connected) {
            p.connected = true;
            emit([this, info] {
                if (obs_.peerConnected) {
                    obs_.peerConnected(info);
                }
            });
        }
        if (replaced) {
            interruptLocked(info.peerId);
            replaced->close("replaced by another connection");
            closeLanesLocked(p, "replaced by another connection");
        }
        syncLocked(info.peerId, conn);
        return true;
    }

    void onClosed(const std::shared_ptr<Connection>& conn, const std::string& reason,
                  bool established) override {
        std::lock_guard lock(mu_);
        conns_.erase(conn);
        quota_.release(conn->id());
        if (stopped_) {
            return;
        }
        const std::string& peerId = established ? conn->peerId() : conn->expectedPeerId();
        auto it = peers_.find(peerId);
        if (it == peers_.end()) {
            return;
        }
        auto& p = it->second;
        if (eraseConnection(p.laneDials, conn)) {
            return;  // the data goes over the other connections
        }
        if (eraseConnection(p.lanes, conn)) {
            // Frames on their way over it are lost: the transfers pause and
            // resume from what was written, as after any lost connection.
            if (p.conn && hasTransferringLocked(peerId)) {
                p.conn->close("data lane lost: " + reason);
            }
            return;
        }
        if (p.conn == conn) {
            p.conn.reset();
            p.connected = false;
            closeLanesLocked(p, "main connection closed");
            interruptLocked(peerId);
            emit([this, peerId] {
                if (obs_.peerDisconnected) {
                    obs_.peerDisconnected(peerId);
                }
            });
            scheduleRedialLocked(peerId, p);
        } else if (p.dialing == conn) {
            p.dialing.reset();
            if (!p.conn) {
                emit([this, peerId, reason] {
                    if (obs_.connectFailed) {
                        obs_.connectFailed(peerId, reason);
                    }
                });
                scheduleRedialLocked(peerId, p);
            }
        }
    }

    void onMessage(const std::shared_ptr<Connection>& conn, peer::Frame& frame) override {
        const std::string& peerId = conn->peerId();
        switch (frame.body_case()) {
            case peer::Frame::kDeviceUpdate:
                onDeviceUpdate(peerId, frame.deviceupdate());
                break;
            case peer::Frame::kClipboard: {
                std::string text = peerText(frame.clipboard().text());
                int64_t ts = frame.clipboard().timestampms();
                std::lock_guard lock(mu_);
                emit([this, peerId, text = std::move(text), ts] {
                    if (obs_.clipboardReceived) {
                        obs_.clipboardReceived(peerId, text, ts);
                    }
                });
                break;
            }
            case peer::Frame::kOffer:
                onOffer(conn, frame.offer());
                break;
            case peer::Frame::kOfferRefused:
                onOfferRefused(peerId, frame.offerrefused());
                break;
            case peer::Frame::kResumeFrom:
                onResumeFrom(conn, frame.resumefrom());
                break;
            case peer::Frame::kFilesDone:
                onFilesDone(peerId, frame.filesdone());
                break;
            case peer::Frame::kControl:
                onControl(conn, frame.control());
                break;
            case peer::Frame::kPreview:
                onPreview(peerId, *frame.mutable_preview());
                break;
            default:
                break;  // pings, and kinds from newer versions
        }
    }

    void onData(const std::shared_ptr<Connection>& conn, const DataHeader& header,
                std::shared_ptr<Bytes> body, size_t payloadOffset) override {
        size_t held = body->size();
        std::shared_ptr<ReceiveSink> sink;
        {
            std::lock_guard lock(mu_);
            auto t = findLocked(header.transferId);
            if (t && t->peerId == conn->peerId() && t->dir == Direction::Receive &&
                !isTerminal(t->state)) {
                sink = t->sink;
            }
        }
        if (!sink) {
            conn->releaseBytes(held);
            return;
        }
        std::weak_ptr<Connection> weak = conn;
        sink->data(header, std::move(body), payloadOffset, [weak, held] {
            if (auto c = weak.lock()) {
                c->releaseBytes(held);
            }
        });
    }

    void log(LogLevel level, const std::string& message) override {
        if (obs_.log) {
            std::lock_guard lock(mu_);
            logLocked(level, message);
        }
    }

private:
    // ---- incoming frames ---------------------------------------------------

    void onDeviceUpdate(const std::string& peerId, const peer::DeviceUpdate& u) {
        std::lock_guard lock(mu_);
        auto it = peers_.find(peerId);
        if (it == peers_.end()) {
            return;
        }
        PeerInfo& info = it->second.info;
        info.deviceName = peerText(u.devicename(), 256);
        info.userName = peerText(u.username(), 256);
        info.platform = u.platform();
        info.appVersion = peerText(u.appversion(), 64);
        emit([this, info] {
            if (obs_.peerInfoChanged) {
                obs_.peerInfoChanged(info);
            }
        });
    }

    void refuse(const std::shared_ptr<Connection>& conn, uint64_t transferId,
                const std::string& reason) {
        peer::Frame f;
        f.mutable_offerrefused()->set_transferid(transferId);
        f.mutable_offerrefused()->set_reason(reason);
        conn->send(f);
    }

    void onOffer(const std::shared_ptr<Connection>& conn, const peer::Offer& offer) {
        const std::string& peerId = conn->peerId();
        Manifest manifest;
        std::string reason;
        if (!offerToManifest(offer, manifest, reason)) {
            log(LogLevel::Warn, "[PeerNetwork] offer " + std::to_string(offer.transferid()) +
                                    " from " + peerId + " refused: " + reason);
            refuse(conn, offer.transferid(), reason);
            return;
        }
        std::lock_guard lock(mu_);
        if (auto existing = findLocked(offer.transferid())) {
            if (existing->peerId != peerId || existing->dir != Direction::Receive) {
                refuse(conn, offer.transferid(), "transfer id already used");
            }
            return;  // the same offer again after a reconnect
        }
        uint32_t pending = 0;
        uint32_t pendingFromPeer = 0;
        for (auto& [id, t] : transfers_) {
            if (t->dir == Direction::Receive && t->state == TransferState::Pending) {
                ++pending;
                pendingFromPeer += t->peerId == peerId ? 1 : 0;
            }
        }
        if (pendingFromPeer >= opts_.maxPendingOffersPerPeer || pending >= opts_.maxPendingOffers) {
            logLocked(LogLevel::Warn,
                      "[PeerNetwork] too many pending offers, refused one from " + peerId);
            refuse(conn, offer.transferid(), "too many pending offers");
            return;
        }
        auto t = std::make_shared<Transfer>();
        t->id = offer.transferid();
        t->peerId = peerId;
        t->dir = Direction::Receive;
        t->total = manifest.totalSize();
        t->pendingPreviewBytes = keepCoversWithin(manifest, opts_.pendingPreviewBudget);
        t->manifest = std::make_shared<const Manifest>(std::move(manifest));
        t->senderTimestampMs = offer.sendertimestampms();
        t->digestChunkSize = digestChunkSizeLocked(peerId);
        transfers_[t->id] = t;
        logLocked(LogLevel::Info, "[PeerNetwork] offer received, transferId=" +
                                      std::to_string(t->id) + " from " + peerId);
        std::weak_ptr<Connection> weakConn = conn;
        emit([this, t, weakConn] {
            bool keep = !obs_.incomingOffer ||
                        obs_.incomingOffer(t->peerId, t->id, *t->manifest, t->senderTimestampMs);
            if (keep) {
                return;
            }
            std::lock_guard lock(mu_);
            if (t->state == TransferState::Pending && transfers_.count(t->id) != 0 &&
                transfers_[t->id] == t) {
                transfers_.erase(t->id);
                if (auto c = weakConn.lock()) {
                    refuse(c, t->id, "refused by the receiving device");
                }
            }
        });
        saveLocked(*t, {});
    }

    void onOfferRefused(const std::string& peerId, const peer::OfferRefused& m) {
        std::lock_guard lock(mu_);
        auto t = findLocked(m.transferid());
        if (!t || t->peerId != peerId || t->dir != Direction::Send || isTerminal(t->state)) {
            return;
        }
        t->failReason = FailReason::Unknown;
        t->detail = "refused by the receiving device: " + peerText(m.reason(), 200);
        t->peerDetail = t->detail;
        setStateLocked(*t, TransferState::Failed);
    }

    void onResumeFrom(const std::shared_ptr<Connection>& conn, const peer::ResumeFrom& m) {
        const std::string& peerId = conn->peerId();
        std::lock_guard lock(mu_);
        auto t = findLocked(m.transferid());
        if (!t || t->peerId != peerId || t->dir != Direction::Send) {
            answerUnknownLocked(conn, m.transferid(), Direction::Send);
            return;
        }
        if (isTerminal(t->state)) {
            if (t->state != TransferState::Completed) {
                notifyPeerLocked(*t, t->state == TransferState::Cancelled ? peer::Control::CANCEL
                                                                          : peer::Control::FAIL);
            }
            return;
        }
        if (t->cancelling) {
            return;  // the receiver answers the cancel next
        }
        if (t->state == TransferState::Paused && t->pauseReason == PauseReason::Manual &&
            t->pausedBy == Side::Sender && !m.userresume()) {
            sendControlLocked(*t, peer::Control::PAUSE);
            return;
        }
        const auto& files = t->manifest->files;
        if (m.fileindex() > files.size() || (m.fileindex() == files.size() && m.offset() != 0) ||
            (m.fileindex() < files.size() && m.offset() > files[m.fileindex()].size)) {
            failLocked(*t, FailReason::Unknown, "receiver asked for a position outside the files",
                       "receiver asked for a position outside the files");
            return;
        }
        stopPumpLocked(*t);
        t->run = m.run();
        uint64_t done = m.offset();
        for (size_t i = 0; i < m.fileindex(); ++i) {
            done += files[i].size;
        }
        t->bytesDone = done;
        setStateLocked(*t, TransferState::Transferring);
        if (m.fileindex() == files.size()) {
            return;  // nothing left to send; the receiver completes
        }
        startPumpLocked(t, conn, m.fileindex(), m.offset());
    }

    void onFilesDone(const std::string& peerId, const peer::FilesDone& m) {
        std::lock_guard lock(mu_);
        auto t = findLocked(m.transferid());
        if (!t || t->peerId != peerId || t->dir != Direction::Send) {
            return;
        }
        for (uint64_t fileId : m.fileids()) {
            auto it = t->fileIndexById.find(fileId);
            if (it == t->fileIndexById.end()) {
                continue;
            }
            std::string path = t->manifest->files[it->second].sourcePath;
            emit([this, id = t->id, fileId, path] {
                if (obs_.fileCompleted) {
                    obs_.fileCompleted(id, Direction::Send, fileId, path, {});
                }
            });
        }
    }

    void onPreview(const std::string& peerId, peer::Preview& m) {
        std::lock_guard lock(mu_);
        auto t = findLocked(m.transferid());
        if (!t || t->peerId != peerId || t->dir != Direction::Receive) {
            return;
        }
        bool known = false;
        for (const auto& f : t->manifest->files) {
            known = known || f.fileId == m.fileid();
        }
        if (!known || m.image().empty() || m.image().size() > opts_.maxPreviewBytes) {
            logLocked(LogLevel::Warn,
                      "[PeerNetwork] preview ignored, transferId=" + std::to_string(t->id) +
                          ", fileId=" + std::to_string(m.fileid()));
            return;
        }
        if (t->state == TransferState::Pending) {
            // Until the offer is accepted its previews share a small budget.
            if (m.image().size() > opts_.pendingPreviewBudget - t->pendingPreviewBytes) {
                logLocked(LogLevel::Debug,
                          "[PeerNetwork] preview over the budget of a pending offer dropped, "
                          "transferId=" +
                              std::to_string(t->id) + ", fileId=" + std::to_string(m.fileid()));
                return;
            }
            t->pendingPreviewBytes += m.image().size();
        }
        emit([this, id = t->id, fileId = m.fileid(), image = std::move(*m.mutable_image())] {
            if (obs_.previewReceived) {
                obs_.previewReceived(id, fileId, image);
            }
        });
    }

    void onControl(const std::shared_ptr<Connection>& conn, const peer::Control& c) {
        const std::string& peerId = conn->peerId();
        std::lock_guard lock(mu_);
        auto t = findLocked(c.transferid());
        const bool asks = c.action() == peer::Control::QUERY || c.action() == peer::Control::RESUME;
        if (asks && (!t || t->dir != Direction::Receive)) {
            // The sender waits for a transfer this side does not run.
            if (!t) {
                answerUnknownLocked(conn, c.transferid(), Direction::Receive);
            }
            return;
        }
        if (!t || t->peerId != peerId) {
            return;
        }
        if (isTerminal(t->state)) {
            if (asks) {
                sendControlLocked(*t, endActionOf(*t));
            }
            return;
        }
        switch (c.action()) {
            case peer::Control::PAUSE:
                if (t->cancelling) {
                    break;
                }
                if (t->state == TransferState::Transferring ||
                    (t->state == TransferState::Paused && t->pauseReason != PauseReason::Manual)) {
                    stopPumpLocked(*t);
                    t->pauseReason = PauseReason::Manual;
                    t->pausedBy = t->peerSide();
                    setStateLocked(*t, TransferState::Paused);
                }
                break;
            case peer::Control::RESUME:
                if (t->dir == Direction::Receive && t->state == TransferState::Paused &&
                    !t->cancelling) {
                    resumeReceiverLocked(*t, true);
                }
                break;
            case peer::Control::CANCEL: {
                // The sender's own cancel comes back as the receiver's answer.
                const auto reason =
                    c.cancelreason() == static_cast<int32_t>(CancelReason::BySender)
                        ? CancelReason::BySender
                    : c.cancelreason() == static_cast<int32_t>(CancelReason::ByReceiver)
                        ? CancelReason::ByReceiver
                        : (t->peerSide() == Side::Sender ? CancelReason::BySender
                                                         : CancelReason::ByReceiver);
                if (t->dir == Direction::Receive) {
                    cancelReceiverLocked(t, reason);
                } else {
                    t->cancelReason = reason;
                    setStateLocked(*t, TransferState::Cancelled);
                }
                break;
            }
            case peer::Control::REJECT:
                if (t->dir == Direction::Send) {
                    t->cancelReason = CancelReason::ReceiverRejected;
                    setStateLocked(*t, TransferState::Cancelled);
                }
                break;
            case peer::Control::FAIL: {
                int32_t r = c.failreason();
                t->failReason =
                    (r >= 0 && r <= 4) ? static_cast<FailReason>(r) : FailReason::Unknown;
                t->detail = "failed on the other device: " + peerText(c.detail(), 200);
                t->peerDetail = t->detail;
                setStateLocked(*t, TransferState::Failed);
                break;
            }
            case peer::Control::COMPLETE:
                if (t->dir == Direction::Send) {
                    t->bytesDone = t->total;
                    setStateLocked(*t, TransferState::Completed);
                }
                break;
            default:
                break;
        }
    }

    // ---- helpers (mu_ held) -------------------------------------------------

    // Observer calls run in order on their own thread, away from the network.
    void emit(std::function<void()> fn) { asio::post(eventsIo_, std::move(fn)); }

    void logLocked(LogLevel level, const std::string& message) {
        if (obs_.log) {
            emit([this, level, message] { obs_.log(level, message); });
        }
    }

    std::shared_ptr<Transfer> findLocked(uint64_t id) {
        auto it = transfers_.find(id);
        return it == transfers_.end() ? nullptr : it->second;
    }

    // Runs `answer` under the lock on an incoming transfer that waits for
    // accept or reject; otherwise says why not.
    template <typename Answer>
    Result withPendingIncoming(uint64_t id, Answer&& answer) {
        std::lock_guard lock(mu_);
        auto t = findLocked(id);
        if (!t || t->dir != Direction::Receive) {
            return {ErrorCode::UnknownTransfer, "no incoming transfer " + std::to_string(id)};
        }
        if (t->state != TransferState::Pending) {
            return {ErrorCode::InvalidState, "transfer is not waiting for an answer"};
        }
        return answer(t);
    }

    // Runs `answer` under the lock on a known transfer that is not being
    // cancelled; otherwise says why not.
    template <typename Answer>
    Result withLiveTransfer(uint64_t id, Answer&& answer) {
        std::lock_guard lock(mu_);
        auto t = findLocked(id);
        if (!t) {
            return {ErrorCode::UnknownTransfer, "no transfer " + std::to_string(id)};
        }
        if (t->cancelling) {
            return {ErrorCode::InvalidState, "transfer is being cancelled"};
        }
        return answer(t);
    }

    std::shared_ptr<Connection> connOf(const std::string& peerId) {
        auto it = peers_.find(peerId);
        return it == peers_.end() ? nullptr : it->second.conn;
    }

    bool preferred(const Connection& c, const std::string& remoteId) const {
        const std::string& dialer = c.outgoing() ? identity_.peerId : remoteId;
        const std::string& acceptor = c.outgoing() ? remoteId : identity_.peerId;
        return dialer < acceptor;
    }

    void setStateLocked(Transfer& t, TransferState state) {
        t.state = state;
        if (state != TransferState::Paused) {
            t.pausedBy = Side::None;
            t.pauseReason = PauseReason::Unknown;
        }
        if (isTerminal(state)) {
            t.cancelling = false;
            if (state != TransferState::Completed) {
                t.unsentPreviews.clear();
            }
            if (t.cancelTimer) {
                t.cancelTimer->cancel();
            }
            stopPumpLocked(t);
            if (t.sink) {
                if (state != TransferState::Completed) {
                    t.sink->abort();
                }
                t.sink.reset();
            }
        }
        StateChange c;
        c.transferId = t.id;
        c.peerId = t.peerId;
        c.direction = t.dir;
        c.state = state;
        c.pausedBy = t.pausedBy;
        c.pauseReason = t.pauseReason;
        c.cancelReason = t.cancelReason;
        c.failReason = t.failReason;
        c.bytesDone = t.bytesDone;
        c.bytesTotal = t.total;
        c.detail = t.detail;
        logLocked(state == TransferState::Failed ? LogLevel::Warn : LogLevel::Info,
                  "[PeerNetwork] transferId=" + std::to_string(t.id) +
                      " state=" + std::to_string(static_cast<int>(state)) +
                      (t.detail.empty() ? "" : ", " + t.detail));
        emit([this, c] {
            if (obs_.stateChanged) {
                obs_.stateChanged(c);
            }
        });
    }

    void progressLocked(Transfer& t, bool force) {
        auto now = std::chrono::steady_clock::now();
        if (!force && now - t.lastProgress < opts_.progressInterval) {
            // Bytes often come in bursts: report the last of a burst once the interval is over.
            if (!t.progressQueued) {
                t.progressQueued = true;
                auto timer = std::make_shared<asio::steady_timer>(
                    io_, t.lastProgress + opts_.progressInterval);
                timer->async_wait([this, timer, id = t.id](const asio::error_code& e) {
                    if (e) {
                        return;
                    }
                    std::lock_guard lock(mu_);
                    auto t2 = findLocked(id);
                    if (t2) {
                        t2->progressQueued = false;
                        if (t2->state == TransferState::Transferring) {
                            progressLocked(*t2, false);
                        }
                    }
                });
            }
            return;
        }
        t.lastProgress = now;
        Progress p{t.id, t.dir, t.bytesDone, t.total};
        emit([this, p] {
            if (obs_.progress) {
                obs_.progress(p);
            }
        });
    }

    void sendControlLocked(Transfer& t, peer::Control::Action action) {
        auto conn = connOf(t.peerId);
        if (!conn) {
            return;
        }
        peer::Frame f;
        auto* c = f.mutable_control();
        c->set_transferid(t.id);
        c->set_action(action);
        if (action == peer::Control::FAIL) {
            c->set_failreason(static_cast<int32_t>(t.failReason));
            c->set_detail(t.peerDetail);
        }
        if (action == peer::Control::CANCEL) {
            c->set_cancelreason(static_cast<int32_t>(t.cancelReason));
        }
        conn->send(f);
    }

    static void sendPreviewFrame(Connection& conn, uint64_t transferId, uint64_t fileId,
                                 const std::string& image) {
        peer::Frame f;
        f.mutable_preview()->set_transferid(transferId);
        f.mutable_preview()->set_fileid(fileId);
        f.mutable_preview()->set_image(image);
        conn.send(f);
    }

    // Tells the peer about an end it caused here, now or when it is back.
    void notifyPeerLocked(Transfer& t, peer::Control::Action action) {
        if (connOf(t.peerId)) {
            sendControlLocked(t, action);
        } else {
            t.owesNotice = true;
        }
    }

    void failLocked(Transfer& t, FailReason reason, const std::string& detail,
                    const std::string& peerDetail) {
        if (isTerminal(t.state)) {
            return;
        }
        t.failReason = reason;
        t.detail = detail;
        t.peerDetail = peerDetail;
        setStateLocked(t, TransferState::Failed);
        notifyPeerLocked(t, peer::Control::FAIL);
    }

    // Sender: stops sending and asks the receiver to cancel. The receiver
    // answers CANCEL, or COMPLETE when all files were already verified and
    // renamed there; without an answer in time the cancel stands.
    void askCancelLocked(const std::shared_ptr<Transfer>& t) {
        t->cancelling = true;
        t->cancelReason = CancelReason::BySender;
        stopPumpLocked(*t);
        sendControlLocked(*t, peer::Control::CANCEL);
        logLocked(LogLevel::Info,
                  "[PeerNetwork] cancel asked, transferId=" + std::to_string(t->id));
        t->cancelTimer = std::make_unique<asio::steady_timer>(io_, opts_.cancelTimeout);
        std::weak_ptr<Transfer> weak = t;
        t->cancelTimer->async_wait([this, weak](const asio::error_code& ec) {
            if (ec) {
                return;
            }
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (t2 && t2->cancelling && !isTerminal(t2->state)) {
                endCancelledLocked(*t2, CancelReason::BySender, false);
            }
        });
    }

    // Receiver: files already handed to the sink are settled first; when they
    // turn out complete the transfer completes, otherwise it is cancelled and
    // the partial file removed. Either way the sender is told.
    void cancelReceiverLocked(const std::shared_ptr<Transfer>& t, CancelReason reason) {
        if (!t->sink) {
            endCancelledLocked(*t, reason, true);
            return;
        }
        t->cancelling = true;
        std::weak_ptr<Transfer> weak = t;
        t->sink->abort([this, weak, reason](bool allDone) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2 || isTerminal(t2->state)) {
                return;
            }
            if (allDone) {
                completeReceiverLocked(*t2);
            } else {
                endCancelledLocked(*t2, reason, true);
            }
        });
    }

    void endCancelledLocked(Transfer& t, CancelReason reason, bool tellPeer) {
        t.cancelReason = reason;
        setStateLocked(t, TransferState::Cancelled);
        if (tellPeer) {
            notifyPeerLocked(t, peer::Control::CANCEL);
        }
    }

    void stopPumpLocked(Transfer& t) {
        if (!t.pump) {
            return;
        }
        t.pump->stop();
        for (const auto& c : t.pumpConns->all()) {
            c->removeSource(t.pump);
        }
        t.pump.reset();
        t.pumpConns.reset();
    }

    void startPumpLocked(const std::shared_ptr<Transfer>& t,
                         const std::shared_ptr<Connection>& conn, size_t index, uint64_t offset) {
        std::weak_ptr<Transfer> weak = t;
        auto conns = std::make_shared<ConnectionSet>();
        auto holder = std::make_shared<SendPump*>(nullptr);
        SendPump::Hooks hooks;
        hooks.ready = [conns] { conns->kick(); };
        hooks.written = [this, weak, holder](uint64_t n) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2 || t2->pump.get() != *holder || t2->state != TransferState::Transferring) {
                return;
            }
            t2->bytesDone += n;
            progressLocked(*t2, false);
        };
        hooks.failed = [this, weak, holder](FailReason reason, const std::string& detail,
                                            const std::string& peerDetail) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2 || t2->pump.get() != *holder) {
                return;
            }
            failLocked(*t2, reason, detail, peerDetail);
        };
        t->pump = std::make_shared<SendPump>(fileIo_, t->manifest, t->id, t->run, index, offset,
                                             opts_.chunkSize, std::move(hooks), t->digestChunkSize);
        *holder = t->pump.get();
        t->pumpConns = conns;
        conns->add(conn);
        conn->addSource(t->pump);
        auto it = peers_.find(t->peerId);
        if (it != peers_.end() && it->second.conn == conn) {
            for (const auto& lane : it->second.lanes) {
                conns->add(lane);
                lane->addSource(t->pump);
            }
            uint64_t left = 0;
            for (size_t i = index; i < t->manifest->files.size(); ++i) {
                left += t->manifest->files[i].size;
            }
            if (opts_.extraLanes > 0 && left - offset >= opts_.laneThreshold) {
                dialLanesLocked(t->peerId, it->second);
            }
        }
        t->pump->start();
    }

    // ---- versions and lanes ------------------------------------------------

    uint32_t spokenWith(const PeerEntry& p) const {
        return std::min(opts_.protocolVersion, p.info.protocolVersion);
    }

    uint64_t digestChunkSizeLocked(const std::string& peerId) const {
        auto it = peers_.find(peerId);
        const bool small =
            it != peers_.end() && spokenWith(it->second) >= kSmallDigestChunksSinceVersion;
        return small ? kDigestChunkSize : kLegacyDigestChunkSize;
    }

    // Dials the extra connections once per connection to the peer, at the
    // address that connection uses and the port the peer listens on.
    void dialLanesLocked(const std::string& peerId, PeerEntry& p) {
        if (p.lanesDialled || !p.conn || spokenWith(p) < kLanesSinceVersion) {
            return;
        }
        p.lanesDialled = true;
        const uint16_t port = p.conn->outgoing() ? p.dialPort : p.info.listenPort;
        asio::error_code ec;
        auto address = asio::ip::make_address(p.conn->remoteAddress(), ec);
        if (ec || port == 0) {
            return;
        }
        for (uint32_t lane = 1; lane <= opts_.extraLanes; ++lane) {
            auto conn = std::make_shared<Connection>(io_, *tls_, *this, opts_, true, peerId, lane);
            if (!quota_.admitOutgoing(conn->id())) {
                break;  // the run goes over the connections there are
            }
            conns_.insert(conn);
            p.laneDials.push_back(conn);
            conn->startDial({asio::ip::tcp::endpoint(address, port)});
        }
    }

    // A lane is kept while the peer's main connection is up; it carries the
    // frames of every transfer being sent to the peer.
    bool addLaneLocked(const std::shared_ptr<Connection>& conn, const std::string& peerId) {
        auto it = peers_.find(peerId);
        if (it == peers_.end() || !it->second.conn || it->second.lanes.size() >= kMaxLanes) {
            return false;
        }
        auto& p = it->second;
        eraseConnection(p.laneDials, conn);
        p.lanes.push_back(conn);
        logLocked(LogLevel::Info,
                  "[PeerNetwork] data lane " + std::to_string(conn->lane()) + " to " + peerId);
        for (auto& [id, t] : transfers_) {
            if (t->peerId == peerId && t->pump) {
                t->pumpConns->add(conn);
                conn->addSource(t->pump);
            }
        }
        return true;
    }

    void closeLanesLocked(PeerEntry& p, const std::string& reason) {
        auto lanes = std::move(p.lanes);
        auto dials = std::move(p.laneDials);
        p.lanes.clear();
        p.laneDials.clear();
        p.lanesDialled = false;
        for (const auto& c : lanes) {
            c->close(reason);
        }
        for (const auto& c : dials) {
            c->close(reason);
        }
    }

    static bool eraseConnection(std::vector<std::shared_ptr<Connection>>& list,
                                const std::shared_ptr<Connection>& conn) {
        auto it = std::find(list.begin(), list.end(), conn);
        if (it == list.end()) {
            return false;
        }
        list.erase(it);
        return true;
    }

    bool hasTransferringLocked(const std::string& peerId) {
        for (auto& [id, t] : transfers_) {
            if (t->peerId == peerId && t->state == TransferState::Transferring) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<ReceiveSink> makeSinkLocked(const std::shared_ptr<Transfer>& t,
                                                std::vector<std::string> targetDirs) {
        std::weak_ptr<Transfer> weak = t;
        ReceiveSink::Hooks hooks;
        hooks.progress = [this, weak](uint64_t done) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2 || isTerminal(t2->state)) {
                return;
            }
            t2->bytesDone = done;
            if (t2->state == TransferState::Transferring) {
                progressLocked(*t2, false);
            }
            flushDoneLocked(*t2, false);
        };
        hooks.fileDone = [this, weak](size_t index, const std::string& path,
                                      const std::string& sha) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2) {
                return;
            }
            uint64_t fileId = t2->manifest->files[index].fileId;
            t2->doneIds.push_back(fileId);
            emit([this, id = t2->id, fileId, path, sha] {
                if (obs_.fileCompleted) {
                    obs_.fileCompleted(id, Direction::Receive, fileId, path, sha);
                }
            });
        };
        hooks.allDone = [this, weak] {
            std::lock_guard lock(mu_);
            if (auto t2 = weak.lock()) {
                completeReceiverLocked(*t2);
            }
        };
        hooks.failed = [this, weak](FailReason reason, const std::string& detail,
                                    const std::string& peerDetail) {
            std::lock_guard lock(mu_);
            if (auto t2 = weak.lock()) {
                failLocked(*t2, reason, detail, peerDetail);
            }
        };
        hooks.resumeReady = [this, weak](uint32_t run, uint32_t index, uint64_t offset,
                                         uint64_t done) {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (!t2 || t2->run != run || t2->state != TransferState::Transferring) {
                return;
            }
            t2->bytesDone = done;
            if (index >= t2->manifest->files.size()) {
                completeReceiverLocked(*t2);
                return;
            }
            auto conn = connOf(t2->peerId);
            if (!conn) {
                return;
            }
            peer::Frame f;
            auto* r = f.mutable_resumefrom();
            r->set_transferid(t2->id);
            r->set_fileindex(index);
            r->set_offset(offset);
            r->set_run(run);
            r->set_userresume(pendingUserResume_.erase(t2->id) != 0);
            conn->send(f);
            progressLocked(*t2, true);
        };
        return std::make_shared<ReceiveSink>(fileIo_, t->manifest, t->id, std::move(targetDirs),
                                             std::move(hooks), t->digestChunkSize);
    }

    void flushDoneLocked(Transfer& t, bool force) {
        if (t.doneIds.empty()) {
            return;
        }
        auto now = std::chrono::steady_clock::now();
        if (!force && t.doneIds.size() < kFilesDoneBatch &&
            now - t.lastFlush < opts_.progressInterval) {
            return;
        }
        t.lastFlush = now;
        if (auto conn = connOf(t.peerId)) {
            peer::Frame f;
            f.mutable_filesdone()->set_transferid(t.id);
            for (uint64_t id : t.doneIds) {
                f.mutable_filesdone()->add_fileids(id);
            }
            conn->send(f);
        }
        t.doneIds.clear();
    }

    void completeReceiverLocked(Transfer& t) {
        if (isTerminal(t.state)) {
            return;
        }
        flushDoneLocked(t, true);
        t.bytesDone = t.total;
        setStateLocked(t, TransferState::Completed);
        notifyPeerLocked(t, peer::Control::COMPLETE);
    }

    // Receiver: starts a new run from whatever is on disk.
    void resumeReceiverLocked(Transfer& t, bool userResume) {
        ++t.run;
        if (userResume) {
            pendingUserResume_.insert(t.id);
        }
        setStateLocked(t, TransferState::Transferring);
        if (t.sink) {
            t.sink->prepareResume(t.run);
        }
    }

    // Connection lost: running transfers wait for the peer.
    void interruptLocked(const std::string& peerId) {
        for (auto& [id, t] : transfers_) {
            if (t->peerId != peerId || isTerminal(t->state)) {
                continue;
            }
            if (t->cancelling) {
                // The sender cannot wait for an answer now; the receiver
                // learns of the cancel when the peer is back.
                if (t->dir == Direction::Send) {
                    endCancelledLocked(*t, CancelReason::BySender, false);
                    t->owesNotice = true;
                }
                continue;
            }
            if (t->state == TransferState::Transferring) {
                stopPumpLocked(*t);
                t->pauseReason = PauseReason::Unknown;
                t->pausedBy = Side::None;
                setStateLocked(*t, TransferState::Paused);
            }
        }
    }

    // The peer is (back) connected: bring both sides in line.
    void syncLocked(const std::string& peerId, const std::shared_ptr<Connection>& conn) {
        for (auto& [id, t] : transfers_) {
            if (t->peerId == peerId) {
                syncTransferLocked(t, conn);
            }
        }
    }

    void syncTransferLocked(const std::shared_ptr<Transfer>& t,
                            const std::shared_ptr<Connection>& conn) {
        if (t->owesNotice) {
            t->owesNotice = false;
            sendControlLocked(*t, endActionOf(*t));
            return;
        }
        if (t->restored && !isTerminal(t->state)) {
            // Both sides derive the digest chunks from the versions they speak now.
            t->restored = false;
            t->digestChunkSize = digestChunkSizeLocked(t->peerId);
            if (t->sink) {
                t->sink->setDigestChunkSize(t->digestChunkSize);
            }
        }
        if (t->dir == Direction::Send && t->state == TransferState::Pending) {
            peer::Frame f;
            manifestToOffer(*t->manifest, t->id, t->senderTimestampMs, *f.mutable_offer());
            conn->send(f);
        }
        // After the offer, so that the receiver knows the transfer.
        for (const auto& [fileId, image] : t->unsentPreviews) {
            sendPreviewFrame(*conn, t->id, fileId, image);
        }
        t->unsentPreviews.clear();
        if (t->state == TransferState::Paused && !t->cancelling) {
            if (t->pauseReason == PauseReason::Manual && t->pausedBy == t->mySide()) {
                sendControlLocked(*t, peer::Control::PAUSE);
            } else if (t->pauseReason != PauseReason::Manual && t->dir == Direction::Receive) {
                resumeReceiverLocked(*t, false);
            } else if (t->pauseReason != PauseReason::Manual) {
                // The receiver resumes it, unless it ended there meanwhile.
                sendControlLocked(*t, peer::Control::QUERY);
            }
        }
    }

    static peer::Control::Action endActionOf(const Transfer& t) {
        return t.state == TransferState::Completed ? peer::Control::COMPLETE
               : t.state == TransferState::Cancelled
                   ? (t.cancelReason == CancelReason::ReceiverRejected ? peer::Control::REJECT
                                                                       : peer::Control::CANCEL)
                   : peer::Control::FAIL;
    }

    // The peer asked about a transfer not run here: it learns how it ended
    // as far as the store knows, or that it is unknown.
    void answerUnknownLocked(const std::shared_ptr<Connection>& conn, uint64_t transferId,
                             Direction dir) {
        std::weak_ptr<Connection> weak = conn;
        emit([this, weak, transferId, dir, peerId = conn->peerId()] {
            std::optional<StateChange> end;
            if (obs_.endedTransfer) {
                end = obs_.endedTransfer(peerId, transferId, dir);
            }
            auto c = weak.lock();
            if (!c) {
                return;
            }
            peer::Frame f;
            auto* control = f.mutable_control();
            control->set_transferid(transferId);
            if (end && end->state == TransferState::Completed) {
                control->set_action(peer::Control::COMPLETE);
            } else if (end && end->state == TransferState::Cancelled) {
                control->set_action(end->cancelReason == CancelReason::ReceiverRejected
                                        ? peer::Control::REJECT
                                        : peer::Control::CANCEL);
                control->set_cancelreason(static_cast<int32_t>(end->cancelReason));
            } else if (end && end->state == TransferState::Failed) {
                control->set_action(peer::Control::FAIL);
                control->set_failreason(static_cast<int32_t>(end->failReason));
                control->set_detail("the transfer had failed");
            } else {
                control->set_action(peer::Control::FAIL);
                control->set_detail("unknown transfer");
            }
            c->send(f);
        });
    }

    void saveLocked(const Transfer& t, SavedTransfer saved) {
        saved.transferId = t.id;
        saved.peerId = t.peerId;
        saved.direction = t.dir;
        saved.manifest = *t.manifest;
        saved.senderTimestampMs = t.senderTimestampMs;
        emit([this, id = t.id, dir = t.dir, bytes = encodeSavedTransfer(saved)] {
            if (obs_.transferSaved) {
                obs_.transferSaved(id, dir, bytes);
            }
        });
    }

    bool hasUnfinishedLocked(const std::string& peerId) {
        for (auto& [id, t] : transfers_) {
            if (t->peerId == peerId && (!isTerminal(t->state) || t->owesNotice)) {
                return true;
            }
        }
        return false;
    }

    void dialLocked(const std::string& peerId, PeerEntry& p) {
        std::vector<asio::ip::tcp::endpoint> endpoints;
        for (const auto& a : p.dialAddrs) {
            asio::error_code ec;
            auto address = asio::ip::make_address(a, ec);
            if (!ec) {
                endpoints.emplace_back(address, p.dialPort);
            }
        }
        if (endpoints.empty() || p.dialPort == 0) {
            emit([this, peerId] {
                if (obs_.connectFailed) {
                    obs_.connectFailed(peerId, "no usable address");
                }
            });
            return;
        }
        auto conn = std::make_shared<Connection>(io_, *tls_, *this, opts_, true, peerId);
        if (!quota_.admitOutgoing(conn->id())) {
            emit([this, peerId] {
                if (obs_.connectFailed) {
                    obs_.connectFailed(peerId, "too many connections");
                }
            });
            scheduleRedialLocked(peerId, p);
            return;
        }
        conns_.insert(conn);
        p.dialing = conn;
        conn->startDial(std::move(endpoints));
    }

    void scheduleRedialLocked(const std::string& peerId, PeerEntry& p) {
        if (p.dialAddrs.empty() || !hasUnfinishedLocked(peerId)) {
            return;
        }
        p.backoff = p.backoff.count() == 0 ? opts_.reconnectDelay
                                           : std::min(p.backoff * 2, opts_.maxReconnectDelay);
        if (!p.retry) {
            p.retry = std::make_unique<asio::steady_timer>(io_);
        }
        p.retry->expires_after(p.backoff);
        p.retry->async_wait([this, peerId](const asio::error_code& e) {
            if (e) {
                return;
            }
            std::lock_guard lock(mu_);
            auto it = peers_.find(peerId);
            if (stopped_ || it == peers_.end() || it->second.conn || it->second.dialing ||
                it->second.dialAddrs.empty()) {
                return;
            }
            dialLocked(peerId, it->second);
        });
    }

    // Folders of the transfer are made now (with free names); files land in
    // them, top-level files in the download folder.
    Result prepareTargetsLocked(const Transfer& t, const std::string& base,
                                std::vector<std::string>& roots,
                                std::vector<std::pair<std::string, std::string>>& created) {
        struct stat st {};
        if (base.empty() || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            ::access(base.c_str(), W_OK | X_OK) != 0) {
            return {ErrorCode::IoError, "download folder is not writable: " + base};
        }
        struct statvfs vfs {};
        if (::statvfs(base.c_str(), &vfs) == 0) {
            uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
            if (available < t.total + opts_.freeSpaceMargin) {
                return {ErrorCode::NoSpace, "not enough free space in " + base};
            }
        }
        const Manifest& m = *t.manifest;
        roots.assign(m.items.size(), {});
        for (size_t i = 0; i < m.items.size(); ++i) {
            if (m.items[i].kind != ItemKind::Directory) {
                continue;
            }
            for (int n = 1;; ++n) {
                std::string name =
                    n == 1 ? m.items[i].name : numberedName(m.items[i].name, true, n);
                std::string path = base + "/" + name;
                if (::mkdir(path.c_str(), 0755) == 0) {
                    roots[i] = path;
                    break;
                }
                if (errno != EEXIST || n > 100000) {
                    return {ErrorCode::IoError,
                            "cannot create " + path + ": " + std::strerror(errno)};
                }
            }
        }
        auto localOf = [&](uint32_t itemIndex, const std::string& rel) {
            size_t slash = rel.find('/');
            return slash == std::string::npos ? roots[itemIndex]
                                              : roots[itemIndex] + rel.substr(slash);
        };
        for (const auto& d : m.directories) {
            std::string local = localOf(d.itemIndex, d.relativePath);
            if (local != roots[d.itemIndex] && ::mkdir(local.c_str(), 0755) != 0 &&
                errno != EEXIST) {
                return {ErrorCode::IoError, "cannot create " + local + ": " + std::strerror(errno)};
            }
            created.emplace_back(d.relativePath, local);
        }
        return {};
    }

    void accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec == asio::error::operation_aborted) {
                return;
            }
            std::lock_guard lock(mu_);
            if (stopped_) {
                return;
            }
            if (!ec) {
                auto conn = std::make_shared<Connection>(io_, *tls_, *this, opts_, false, "");
                asio::error_code peerEc;
                const auto remote = socket.remote_endpoint(peerEc);
                const std::string address = peerEc ? "?" : remote.address().to_string();
                if (quota_.admitIncoming(conn->id(), address)) {
                    refusing_ = false;
                    conns_.insert(conn);
                    conn->startAccepted(std::move(socket));
                } else if (!refusing_) {
                    // Said once per run of refusals: a flood must not flood the log.
                    refusing_ = true;
                    logLocked(LogLevel::Warn, "[PeerNetwork] too many connections, refusing " +
                                                  address + " and others until there is room");
                }
            }
            accept();
        });
    }

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
public:
    void servePlain(int fd, const std::string& peerId) {
        std::lock_guard lock(mu_);
        asio::ip::tcp::socket socket(io_);
        asio::error_code ec;
        socket.assign(asio::ip::tcp::v4(), fd, ec);
        if (!started_ || stopped_ || ec) {
            ::close(fd);
            return;
        }
        auto conn = std::make_shared<Connection>(io_, *tls_, *this, opts_, false, peerId);
        conns_.insert(conn);
        conn->startPlain(std::move(socket));
    }

private:
#endif
    Options opts_;
    Observer obs_;
    // fileIo_ outlives the others: connections and queued events hold send
    // pumps and receive sinks that live on it.
    asio::io_context fileIo_;
    asio::io_context eventsIo_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> fileGuard_{fileIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> eventsGuard_{
        eventsIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> ioGuard_{io_.get_executor()};
    asio::ip::tcp::acceptor acceptor_;
    BufferTrimmer trimmer_{io_, std::chrono::milliseconds(1000), opts_.bufferIdleTime};
    std::vector<std::thread> threads_;

    mutable std::mutex mu_;
    Identity identity_;
    std::unique_ptr<asio::ssl::context> tls_;
    bool identityLoaded_ = false;
    LocalDevice device_;
    std::string downloadDir_;
    uint16_t listenPort_ = 0;
    std::vector<std::string> addrs_;
    bool started_ = false;
    bool stopped_ = false;
    std::map<std::string, PeerEntry> peers_;
    std::set<std::shared_ptr<Connection>> conns_;
    ConnectionQuota quota_;
    bool refusing_ = false;
    std::unordered_map<uint64_t, std::shared_ptr<Transfer>> transfers_;
    std::set<uint64_t> pendingUserResume_;
};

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
    return impl_->sendOffer(transferId, peerId, m);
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
    return impl_->pause(id);
}
Result PeerNetwork::resume(uint64_t id) {
    return impl_->resume(id);
}
Result PeerNetwork::cancel(uint64_t id) {
    return impl_->cancel(id);
}
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
void PeerNetwork::servePlain(int fd, const std::string& peerId) {
    impl_->servePlain(fd, peerId);
}
#endif

}  // namespace plimo::net
