/*
 * Runs one peer connection from its socket to its close. startDial or startAccepted arms a
 * deadline and calls startTls. advance() then drives the TLS handshake on the strand, checks the
 * certificate's peer id and queues this side's hello. readFramesNow assembles length-prefixed
 * frames from TLS and takes the first as the peer's hello. It then waits for the host's kept()
 * before dispatching data and messages, and stalls while too many received bytes are held. A
 * ticker pings idle links, and checkLink probes a silent peer over a fresh connection before
 * giving up. closeNow runs once, empties every queue and tells the host.
 */
#include "net/connection.h"

#include <openssl/ssl.h>

#include <algorithm>

#include "net/identity.h"
#include "net/peer_text.h"

namespace plimo::net {

namespace {

// Received frames not yet written; a transfer over several lanes holds this
// much per lane.
constexpr int64_t kMaxHeldBytes = 8 << 20;

// Shared by all connections; the atomic increment gives each one a distinct id for its log tag.
std::atomic<uint64_t> nextConnectionId{1};

// The host of a probe: notes whether the peer answered and tells once closed.
class ProbeHost : public ConnectionHost {
public:
    // The connection keeps only a reference to its Options, so a probe's options live in its host,
    // which the connection owns. The connect and the handshake each get the whole limit.
    ProbeHost(ConnectionHost& logTo, std::chrono::milliseconds limit,
              std::function<void(bool)> done)
        : logTo_(logTo), done_(std::move(done)) {
        options.connectTimeout = limit;
        options.handshakeTimeout = limit;
    }
    void onEstablished(const std::shared_ptr<Connection>&, const PeerInfo&) override {
        answered_ = true;
    }
    void onMessage(const std::shared_ptr<Connection>&, peer::Frame&) override {}
    // done is moved out and cleared before it runs, so a repeated onClosed calls nothing.
    // answered_ is true only if the handshake reached onEstablished.
    void onClosed(const std::shared_ptr<Connection>&, const std::string&, bool) override {
        if (done_) {
            auto done = std::move(done_);
            done_ = nullptr;
            done(answered_);
        }
    }
    void log(LogLevel level, const std::string& message) override {
        logTo_.log(level, "link probe " + message);
    }

    Options options;

private:
    ConnectionHost& logTo_;
    std::function<void(bool)> done_;
    bool answered_ = false;
};

}  // namespace

Connection::Connection(asio::io_context& io, asio::ssl::context& tls, ConnectionHost& host,
                       const Options& options, std::shared_ptr<const peer::Hello> hello,
                       bool outgoing, std::string expectedPeerId, uint32_t lane)
    : io_(io),
      strand_(asio::make_strand(io)),
      socketStrand_(asio::make_strand(io)),
      socket_(socketStrand_),
      tlsContext_(tls),
      deadline_(strand_),
      ticker_(strand_),
      host_(host),
      options_(options),
      hello_(std::move(hello)),
      outgoing_(outgoing),
      expectedPeerId_(std::move(expectedPeerId)),
      id_(nextConnectionId++),
      lane_(lane) {}

Connection::~Connection() = default;

void Connection::probe(asio::io_context& io, asio::ssl::context& tls, ConnectionHost& logTo,
                       const std::string& peerId, const asio::ip::tcp::endpoint& target,
                       std::chrono::milliseconds limit, std::function<void(bool)> done) {
    // The host is built first because the connection binds to it and to its options. ownHost_ then
    // keeps it alive for as long as the connection.
    auto host = std::make_unique<ProbeHost>(logTo, limit, std::move(done));
    auto conn = std::make_shared<Connection>(io, tls, *host, host->options, nullptr, true, peerId);
    conn->probeOnly_ = true;
    conn->ownHost_ = std::move(host);
    conn->startDial({target});
}

void Connection::log(LogLevel level, const std::string& message) {
    host_.log(level, tagged(message));
}

std::string Connection::tagged(const std::string& message) const {
    return "[PeerConnection #" + std::to_string(id_) + " " + remoteAddress_ + "] " + message;
}

void Connection::startAccepted(Socket socket) {
    auto self = shared_from_this();
    // The accepted socket lives on the acceptor's executor; move its descriptor over.
    asio::post(strand_, [this, self, s = std::move(socket)]() mutable {
        asio::error_code ec;
        auto ep = s.remote_endpoint(ec);
        // A failed lookup only leaves the log tag as "?". The descriptor is still moved into
        // socket_, which lives on the socket strand.
        remoteAddress_ = ec ? std::string("?") : ep.address().to_string();
        auto protocol = ep.protocol();
        int fd = s.release(ec);
        if (ec) {
            closeNow("cannot take the socket");
            return;
        }
        // If assign fails, the released descriptor belongs to no socket, so it is closed by hand.
        socket_.assign(protocol, fd, ec);
        if (ec) {
            ::close(fd);
            closeNow("cannot take the socket");
            return;
        }
        // The deadline does nothing once established_ is set. onHello and closeNow also cancel it.
        deadline_.expires_after(options_.handshakeTimeout);
        deadline_.async_wait([this, self](const asio::error_code& e) {
            if (!e && !established_) {
                closeNow("handshake timed out");
            }
        });
        startTls();
    });
}

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
void Connection::startPlain(Socket socket) {
    plain_ = true;
    startAccepted(std::move(socket));
}
#endif

void Connection::startDial(std::vector<asio::ip::tcp::endpoint> endpoints) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, endpoints = std::move(endpoints)]() {
        // This deadline covers the connect over every endpoint in turn. onConnected re-arms it for
        // the handshake, which aborts this wait.
        remoteAddress_ = endpoints.empty() ? "?" : endpoints.front().address().to_string();
        deadline_.expires_after(options_.connectTimeout);
        deadline_.async_wait([this, self](const asio::error_code& e) {
            if (!e && !established_) {
                closeNow("connection timed out");
            }
        });
        asio::async_connect(
            socket_, endpoints,
            asio::bind_executor(strand_, [this, self](const asio::error_code& ec,
                                                      const asio::ip::tcp::endpoint& ep) {
                // The deadline may have closed the connection while the connect was pending; in
                // that case nothing more is done.
                if (closed_) {
                    return;
                }
                if (ec) {
                    closeNow("cannot connect: " + ec.message());
                    return;
                }
                remoteAddress_ = ep.address().to_string();
                // A dialled link can be probed at the address it reached. An accepted link takes
                // the port from the peer's hello instead.
                probeTarget_ = ep;
                onConnected();
            }));
    });
}

void Connection::onConnected() {
    deadline_.expires_after(options_.handshakeTimeout);
    auto self = shared_from_this();
    deadline_.async_wait([this, self](const asio::error_code& e) {
        if (!e && !established_) {
            closeNow("handshake timed out");
        }
    });
    startTls();
}

void Connection::startTls() {
    asio::error_code ec;
    socket_.set_option(asio::ip::tcp::no_delay(true), ec);
    try {
        // A plain connection passes a null context to the TLS session.
        tls_ =
            std::make_unique<TlsSession>(plain_ ? nullptr : tlsContext_.native_handle(), outgoing_);
    } catch (const std::exception&) {
        closeNow("cannot start TLS");
        return;
    }
    // From here on, the socket's waits and its closing belong to the socket strand, and closeNow
    // relies on this flag to know it.
    socketStarted_ = true;
    tls_->readFrom(socket_.native_handle());
    tls_->writeTo(socket_.native_handle());
    advance();
}

// Resumes reading once the socket has bytes: TLS reads them itself.
void Connection::waitReadable() {
    // readWaiting_ keeps at most one wait pending; it is cleared in the handler, on the strand.
    if (readWaiting_ || closed_) {
        return;
    }
    readWaiting_ = true;
    auto self = shared_from_this();
    asio::post(socketStrand_, [this, self]() {
        // socketOpen_ is touched only on this strand, so once closeSocket has run, no new wait
        // starts.
        if (!socketOpen_) {
            return;
        }
        socket_.async_wait(Socket::wait_read,
                           asio::bind_executor(strand_, [this, self](const asio::error_code& e) {
                               readWaiting_ = false;
                               if (closed_) {
                                   return;
                               }
                               if (e) {
                                   onReadError(e);
                                   return;
                               }
                               advance();
                           }));
    });
}

// The socket ended or failed under TLS: closes as a failed read does.
bool Connection::socketStopped() {
    // A negative value means the socket has not stopped and the TLS status stands. 0 is the peer's
    // end of stream; anything else is a system error code.
    const int stop = tls_->socketStop();
    if (stop < 0) {
        return false;
    }
    onReadError(stop == 0 ? asio::error_code(asio::error::eof)
                          : asio::error_code(stop, asio::error::get_system_category()));
    return true;
}

void Connection::onReadError(const asio::error_code& e) {
    if (closed_) {
        return;
    }
    // Before the peer's hello, the reason tells a failed TLS handshake apart from a link lost
    // after it.
    if (!helloReceived_) {
        closeNow((handshaken_ ? "connection lost during handshake: " : "TLS handshake failed: ") +
                 e.message());
    } else {
        closeNow(e == asio::error::eof ? "closed by peer" : "connection lost: " + e.message());
    }
}

// Moves the session on with whatever ciphertext has arrived: the handshake
// first, then frames.
void Connection::advance() {
    if (closed_) {
        return;
    }
    if (!handshaken_) {
        auto status = tls_->handshake();
        // The handshake needs more bytes or more socket room; advance runs again from the wait's
        // handler.
        if (status == TlsSession::Status::WantRead) {
            waitReadable();
            return;
        }
        if (status == TlsSession::Status::WantWrite) {
            waitWritable();
            return;
        }
        // A failure caused by the socket ending is reported as a read error instead.
        if (status != TlsSession::Status::Ok && socketStopped()) {
            return;
        }
        if (status != TlsSession::Status::Ok) {
            closeNow("TLS handshake failed: " + (status == TlsSession::Status::Closed
                                                     ? std::string("closed by peer")
                                                     : tls_->lastError()));
            return;
        }
        handshaken_ = true;
        // SSL_get1_peer_certificate returns a reference owned here, which X509_free releases once
        // the peer id has been taken.
        X509* cert = plain_ ? nullptr : SSL_get1_peer_certificate(tls_->native());
        if (cert == nullptr && !plain_) {
            closeNow("peer sent no certificate");
            return;
        }
        peerId_ = plain_ ? expectedPeerId_ : peerIdOfCertificate(cert);
        X509_free(cert);
        if (peerId_.empty()) {
            closeNow("unusable peer certificate");
            return;
        }
        // Only a dialled connection knows whom it expects. An accepted one checks the claimed id
        // in onHello.
        if (outgoing_ && peerId_ != expectedPeerId_) {
            closeNow("certificate does not belong to peer " + expectedPeerId_);
            return;
        }
        // A probe succeeds here, once its certificate matched, and closes without sending a hello.
        if (probeOnly_) {
            PeerInfo info;
            info.peerId = peerId_;
            host_.onEstablished(shared_from_this(), info);
            closeNow("the peer answered");
            return;
        }
        peer::Frame hello;
        if (hello_) {
            *hello.mutable_hello() = *hello_;
        }
        // The lane goes into the hello even when hello_ is empty.
        hello.mutable_hello()->set_lane(lane_);
        controls_.push_back({encodeMessage(hello)});
        helloSent_ = true;
        doWrite();
    }
    // Every later wake-up also lands here, because handshaken_ skips the block above.
    readFrames();
}

void Connection::readFrames() {
    readFramesNow();
    passFrames();
}

// Takes whole frames out of the decrypted stream until it runs dry or too
// many received bytes are still being written.
void Connection::readFramesNow() {
    if (awaitingHost_) {
        return;  // kept() reads on
    }
    TlsSession::Status status = TlsSession::Status::Ok;
    while (!closed_) {
        // Reading stops above kMaxHeldBytes (8 MiB) and resumes only once the held bytes fall to
        // half, so a stalled reader is not woken by each small release.
        if (established_ && heldBytes_.load() > kMaxHeldBytes) {
            readStalled_ = true;
            // Releases only wake a stalled reader: one that came in between
            // did not see the flag.
            if (heldBytes_.load() > kMaxHeldBytes / 2) {
                return;
            }
            readStalled_ = false;
        }
        if (headerFilled_ < kLengthSize) {
            // An n of 0 means TLS has no decrypted bytes right now; the status checked after the
            // loop says why.
            size_t n = tls_->read(header_ + headerFilled_, kLengthSize - headerFilled_, status);
            headerFilled_ += n;
            if (n == 0) {
                break;
            }
            if (frameOverdue()) {
                return;
            }
            if (headerFilled_ < kLengthSize) {
                continue;
            }
            uint32_t length = readLength(header_);
            // A separate bound applies before the hello. A length of 0 is refused, since dispatch
            // reads body[0].
            uint32_t limit = helloReceived_ ? options_.maxFrameSize : options_.maxHelloFrameSize;
            if (length == 0 || length > limit) {
                closeNow(helloReceived_ ? "frame size " + std::to_string(length) + " out of bounds"
                                        : std::string("bad hello frame size"));
                return;
            }
            // Buffers come from the shared pool. The hello's body goes back right after onHello; a
            // data body leaves with its frame.
            body_ = BufferPool::shared().take(length);
            bodyFilled_ = 0;
        }
        size_t n = tls_->read(body_.data() + bodyFilled_, body_.size() - bodyFilled_, status);
        bodyFilled_ += n;
        if (n == 0) {
            break;
        }
        // A large frame over a slow link is not silence.
        lastReceive_ = now();
        if (frameOverdue()) {
            return;
        }
        if (bodyFilled_ < body_.size()) {
            continue;
        }
        // Reset before the frame is handled, so the next read starts a new header.
        headerFilled_ = 0;
        lastFrame_ = lastReceive_;
        Bytes body = std::move(body_);
        body_ = Bytes();
        if (!helloReceived_) {
            helloReceived_ = true;
            onHello(body.data(), body.size());
            BufferPool::shared().give(std::move(body));
            if (awaitingHost_) {
                return;  // kept() reads on
            }
        } else {
            dispatch(std::move(body));
        }
    }
    if (closed_) {
        return;
    }
    // The socket ran dry: wait for bytes, and advance() reads on.
    if (status == TlsSession::Status::WantRead) {
        waitReadable();
        return;
    }
    // Reading has bytes to send (a TLS key update) the socket has no room for.
    if (status == TlsSession::Status::WantWrite) {
        readWantsRoom_ = true;
        waitWritable();
        return;
    }
    // Any other status ends the connection, and a stopped socket reports its own reason first.
    if (socketStopped()) {
        return;
    }
    if (status == TlsSession::Status::Closed) {
        closeNow(helloReceived_ ? "closed by peer" : "connection lost during handshake: closed");
    } else {
        closeNow((helloReceived_ ? "connection lost: " : "connection lost during handshake: ") +
                 tls_->lastError());
    }
}

void Connection::onHello(const uint8_t* body, size_t size) {
    peer::Frame frame;
    if (!parseMessage(body, size, frame) || !frame.has_hello()) {
        closeNow("malformed hello");
        return;
    }
    const auto& h = frame.hello();
    // The hello must name the certificate's peer id and the device id derived from it. peerText
    // bounds the claimed id in the log line.
    if (h.peerid() != peerId_ || h.deviceid() != deviceIdOfPeerId(peerId_)) {
        closeNow("peer claims id " + peerText(h.peerid(), 64) + " but its certificate is " +
                 peerId_);
        return;
    }
    if (h.protocolversion() < kMinPeerProtocolVersion) {
        closeNow("peer speaks protocol version " + std::to_string(h.protocolversion()) +
                 ", this core needs " + std::to_string(kMinPeerProtocolVersion));
        return;
    }
    // Only an accepted connection learns its lane and its probe target from the hello: the remote
    // address with the peer's listen port. A plain connection keeps port 0 and is never probed.
    if (!outgoing_) {
        lane_ = h.lane();
        asio::error_code ec;
        auto address = asio::ip::make_address(remoteAddress_, ec);
        if (!ec && !plain_) {
            probeTarget_ = asio::ip::tcp::endpoint(address, static_cast<uint16_t>(h.listenport()));
        }
    }
    PeerInfo info;
    info.peerId = peerId_;
    info.deviceId = h.deviceid();
    info.deviceName = peerText(h.devicename(), 256);
    info.userName = peerText(h.username(), 256);
    info.platform = h.platform();
    info.appVersion = peerText(h.appversion(), 64);
    // Takes at most 16 addresses of at most 64 characters each. The address this link came from is
    // added if the peer did not list it.
    for (int i = 0; i < h.addrs_size() && i < 16; ++i) {
        info.addrs.push_back(peerText(h.addrs(i), 64));
    }
    if (std::find(info.addrs.begin(), info.addrs.end(), remoteAddress_) == info.addrs.end()) {
        info.addrs.push_back(remoteAddress_);
    }
    info.listenPort = static_cast<uint16_t>(h.listenport());
    info.protocolVersion = h.protocolversion();
    // The handshake deadline is finished here; from now on frameOverdue watches the link, and so
    // does the ticker once kept() arrives.
    deadline_.cancel();
    // The link's clocks start before the host hears of the peer: whatever it
    // does next (a test's clock moving on) comes after the hello.
    lastReceive_ = now();
    lastFrame_ = lastReceive_;
    lastTick_ = lastReceive_;
    established_ = true;
    // Set before onEstablished, so readFramesNow stops after this frame until kept() answers.
    awaitingHost_ = true;
    host_.onEstablished(shared_from_this(), info);
}

void Connection::kept(bool keep) {
    // Runs on the strand and is ignored unless an answer is awaited and the connection is open, so
    // a second answer does nothing.
    asio::post(strand_, [this, self = shared_from_this(), keep] {
        if (!awaitingHost_ || closed_) {
            return;
        }
        awaitingHost_ = false;
        if (!keep) {
            // established_ is cleared first, so onClosed reports the connection as not accepted
            // and the close is logged as a warning.
            established_ = false;
            closeNow("connection not kept");
            return;
        }
        // The ticker starts only once the host has kept the link.
        tick();
        readFrames();
    });
}

void Connection::dispatch(Bytes body) {
    // The first byte marks a data frame, which skips protobuf parsing. The body is never empty,
    // since a length of 0 was refused.
    if (body[0] == static_cast<uint8_t>(FrameKind::Data)) {
        takeData(std::move(body));
        return;
    }
    peer::Frame frame;
    if (!parseMessage(body.data(), body.size(), frame)) {
        closeNow("malformed frame");
        return;
    }
    // A hello is valid only as the first frame.
    if (frame.has_hello()) {
        closeNow("unexpected hello");
        return;
    }
    BufferPool::shared().give(std::move(body));
    // The data before it reaches its sink before the hub takes the message.
    passFrames();
    host_.onMessage(shared_from_this(), frame);
}

void Connection::releaseBytes(size_t n) {
    // Any thread may release bytes. The strand is posted to only while reading is stalled and the
    // held bytes are down to half (4 MiB).
    int64_t now = heldBytes_ -= static_cast<int64_t>(n);
    if (now <= kMaxHeldBytes / 2 && readStalled_.load()) {
        auto self = shared_from_this();
        asio::post(strand_, [this, self]() {
            // Checked again on the strand, since more frames may have been held or the connection
            // closed in the meantime.
            if (readStalled_ && !closed_ && heldBytes_.load() <= kMaxHeldBytes / 2) {
                readStalled_ = false;
                // The time this side did not read is not the peer's.
                lastFrame_ = this->now();
                readFrames();
            }
        });
    }
}

// Looks six times per idleTimeout and pings when nothing else goes out; a
// link that is gone is noticed within idleTimeout and a half (checkLink).
std::chrono::milliseconds Connection::tickPeriod() const {
    // For example, an idleTimeout of 30 s gives a 5 s tick; the period never drops below 10 ms.
    return std::max(options_.idleTimeout / 6, std::chrono::milliseconds(10));
}

void Connection::tick() {
    ticker_.expires_after(tickPeriod());
    auto self = shared_from_this();
    ticker_.async_wait([this, self](const asio::error_code& e) {
        if (e || closed_) {
            return;
        }
        const auto at = now();
        // A gap of more than three periods means this side's loop was frozen. wokeAt_ later lets
        // closeNow set stalledHere_.
        if (at - lastTick_ > 3 * tickPeriod()) {
            wokeAt_ = at;  // this side's loop stood still until now
        }
        lastTick_ = at;
        checkLink();
        if (closed_) {
            return;
        }
        // While this side holds back its reading, the frame deadline is pushed forward instead of
        // being applied.
        if (readStalled_) {
            lastFrame_ = now();
        } else if (frameOverdue()) {
            return;
        }
        // A ping goes out only when nothing else is queued, so any outgoing traffic keeps the link
        // alive.
        if (controls_.empty() && unsent_.empty()) {
            peer::Frame ping;
            ping.mutable_ping();
            controls_.push_back({encodeMessage(ping)});
            doWrite();
        }
        tick();
    });
}

// After an outage TCP retransmits the connection's first lost bytes only at
// the next step of its back-off, which comes up to about the outage's length
// again after it ended. So a link silent for idleTimeout is given up only when
// a fresh connection to the peer does not get through (its connect and its
// handshake get a third of idleTimeout each); when one does, the old
// connection gets until twice idleTimeout to speak.
void Connection::checkLink() {
    // Example with an idleTimeout of 30 s: after 31 s of silence a probe starts with 10 s for each
    // step. If the peer answers, the link is dropped only after more than 60 s of silence. With
    // probeTarget_ on port 0, it closes at 31 s.
    const auto silent = now() - lastReceive_;
    if (readStalled_ || silent <= options_.idleTimeout) {
        linkCheck_ = LinkCheck::None;
        return;
    }
    if (linkCheck_ == LinkCheck::None && probeTarget_.port() != 0) {
        linkCheck_ = LinkCheck::Probing;
        // Each probe gets a run number, so onProbed ignores the answer of a probe started before a
        // reset to None.
        const uint32_t run = ++probeRun_;
        // The callback holds only a weak pointer, so a probe keeps no connection alive. It posts
        // to the strand because done runs on any thread of io.
        std::weak_ptr<Connection> weak = shared_from_this();
        probe(io_, tlsContext_, host_, peerId_, probeTarget_, options_.idleTimeout / 3,
              [weak, run](bool answered) {
                  if (auto conn = weak.lock()) {
                      asio::post(conn->strand_,
                                 [conn, run, answered]() { conn->onProbed(run, answered); });
                  }
              });
        return;
    }
    if (linkCheck_ != LinkCheck::None && silent <= 2 * options_.idleTimeout) {
        return;
    }
    closeNow("peer silent for too long");
}

void Connection::onProbed(uint32_t run, bool answered) {
    // Drops answers that come after the link spoke again, after a newer probe started, or after
    // the connection closed.
    if (closed_ || run != probeRun_ || linkCheck_ != LinkCheck::Probing) {
        return;
    }
    // An unanswered probe ends the link at once, without waiting for twice idleTimeout.
    if (!answered) {
        closeNow("peer silent for too long");
        return;
    }
    linkCheck_ = LinkCheck::Answered;
    log(LogLevel::Info, "silent, but the peer answers a fresh connection: waiting for the link");
}

std::chrono::steady_clock::time_point Connection::now() const {
    // options_.clock, when set, replaces the steady clock, as a test's clock does.
    return options_.clock ? options_.clock() : std::chrono::steady_clock::now();
}

// Closes a connection whose peer completed no frame within the deadline.
bool Connection::frameOverdue() {
    // The frame deadline applies only after the hello; before that, the handshake deadline
    // governs.
    if (!established_ || now() - lastFrame_ <= options_.frameDeadline) {
        return false;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(options_.frameDeadline).count();
    closeNow("no whole frame for " + std::to_string(seconds) + " s");
    return true;
}

void Connection::closeSocket() {
    // Runs on the socket strand, so waitReadable's check of socketOpen_ sees the change.
    socketOpen_ = false;
    asio::error_code ec;
    socket_.shutdown(Socket::shutdown_both, ec);
    socket_.close(ec);
}

void Connection::close(const std::string& reason) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, reason]() { closeNow(reason); });
}

void Connection::closeNow(const std::string& reason) {
    // closed_ turns every later call into a no-op, so the host hears onClosed only once.
    if (closed_) {
        return;
    }
    closed_ = true;
    // Its ticks overdue now, or late within idleTimeout before.
    const auto at = now();
    // For example, with ticks due every 5 s, none for more than 15 s, or a late tick within the
    // last idleTimeout, marks this side as the one that stood still.
    stalledHere_ = established_ && (at - lastTick_ > 3 * tickPeriod() ||
                                    (wokeAt_ && at - *wokeAt_ <= options_.idleTimeout));
    if (tls_) {
        // TLS lets go of the descriptor first, so it no longer reads or writes a socket that is
        // closed elsewhere.
        tls_->readFrom(-1);  // the socket strand closes it
        tls_->writeTo(-1);
    }
    // Accepted links and probes log at Info; the others log at Warn.
    host_.logClosed(*this, established_ || probeOnly_ ? LogLevel::Info : LogLevel::Warn,
                    tagged("closed: " + reason));
    asio::error_code ec;
    deadline_.cancel();
    ticker_.cancel();
    // Before startTls, the socket is closed right here, which also ends a pending connect.
    if (socketStarted_) {
        auto self = shared_from_this();
        asio::post(socketStrand_, [this, self]() { closeSocket(); });
    } else {
        socket_.shutdown(Socket::shutdown_both, ec);
        socket_.close(ec);
    }
    dropFrames();
    controls_ = {};
    unsentReplyBytes_ = 0;
    sources_.clear();
    unsent_.clear();
    stagedData_.clear();
    // The host hears last, after every queue has been emptied.
    host_.onClosed(shared_from_this(), reason, established_);
}

}  // namespace plimo::net
