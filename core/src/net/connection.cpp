#include "net/connection.h"

#include <openssl/ssl.h>

#include <algorithm>

#include "net/identity.h"

namespace plimo::net {

namespace {

constexpr size_t kMaxBatchBytes = 2u << 20;
constexpr int64_t kMaxHeldBytes = 8 << 20;

std::atomic<uint64_t> nextConnectionId{1};

}  // namespace

Connection::Connection(asio::io_context& io, asio::ssl::context& tls, ConnectionHost& host,
                       const Options& options, bool outgoing, std::string expectedPeerId)
    : strand_(asio::make_strand(io)),
      ssl_(Socket(strand_), tls),
      deadline_(strand_),
      ticker_(strand_),
      host_(host),
      options_(options),
      outgoing_(outgoing),
      expectedPeerId_(std::move(expectedPeerId)),
      id_(nextConnectionId++) {}

Connection::~Connection() = default;

void Connection::log(LogLevel level, const std::string& message) {
    host_.log(level,
              "[PeerConnection #" + std::to_string(id_) + " " + remoteAddress_ + "] " + message);
}

void Connection::startAccepted(Socket socket) {
    auto self = shared_from_this();
    // The accepted socket lives on the acceptor's executor; move its descriptor over.
    asio::post(strand_, [this, self, s = std::move(socket)]() mutable {
        asio::error_code ec;
        auto ep = s.remote_endpoint(ec);
        remoteAddress_ = ec ? std::string("?") : ep.address().to_string();
        auto protocol = ep.protocol();
        int fd = s.release(ec);
        if (ec) {
            closeNow("cannot take the socket");
            return;
        }
        ssl_.next_layer().assign(protocol, fd, ec);
        if (ec) {
            ::close(fd);
            closeNow("cannot take the socket");
            return;
        }
        deadline_.expires_after(options_.handshakeTimeout);
        deadline_.async_wait([this, self](const asio::error_code& e) {
            if (!e && !established_) {
                closeNow("handshake timed out");
            }
        });
        handshake();
    });
}

void Connection::startDial(std::vector<asio::ip::tcp::endpoint> endpoints) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, endpoints = std::move(endpoints)]() {
        remoteAddress_ = endpoints.empty() ? "?" : endpoints.front().address().to_string();
        deadline_.expires_after(options_.connectTimeout);
        deadline_.async_wait([this, self](const asio::error_code& e) {
            if (!e && !established_) {
                closeNow("connection timed out");
            }
        });
        asio::async_connect(
            ssl_.next_layer(), endpoints,
            asio::bind_executor(strand_, [this, self](const asio::error_code& ec,
                                                      const asio::ip::tcp::endpoint& ep) {
                if (closed_) {
                    return;
                }
                if (ec) {
                    closeNow("cannot connect: " + ec.message());
                    return;
                }
                remoteAddress_ = ep.address().to_string();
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
    handshake();
}

void Connection::handshake() {
    asio::error_code ec;
    ssl_.next_layer().set_option(asio::ip::tcp::no_delay(true), ec);
    auto self = shared_from_this();
    ssl_.async_handshake(
        outgoing_ ? asio::ssl::stream_base::client : asio::ssl::stream_base::server,
        asio::bind_executor(strand_, [this, self](const asio::error_code& e) {
            if (closed_) {
                return;
            }
            if (e) {
                closeNow("TLS handshake failed: " + e.message());
                return;
            }
            X509* cert = SSL_get1_peer_certificate(ssl_.native_handle());
            if (cert == nullptr) {
                closeNow("peer sent no certificate");
                return;
            }
            peerId_ = peerIdOfCertificate(cert);
            X509_free(cert);
            if (peerId_.empty()) {
                closeNow("unusable peer certificate");
                return;
            }
            if (outgoing_ && peerId_ != expectedPeerId_) {
                closeNow("certificate does not belong to peer " + expectedPeerId_);
                return;
            }
            peer::Frame hello;
            *hello.mutable_hello() = host_.makeHello();
            controls_.push_back(encodeMessage(hello));
            helloSent_ = true;
            doWrite();
            readHello();
        }));
}

void Connection::readHello() {
    auto self = shared_from_this();
    asio::async_read(ssl_, asio::buffer(header_),
                     asio::bind_executor(strand_, [this, self](const asio::error_code& e, size_t) {
                         if (closed_) {
                             return;
                         }
                         if (e) {
                             closeNow("connection lost during handshake: " + e.message());
                             return;
                         }
                         uint32_t length = readLength(header_);
                         if (length == 0 || length > options_.maxHelloFrameSize) {
                             closeNow("bad hello frame size");
                             return;
                         }
                         auto body = std::make_shared<Bytes>(BufferPool::shared().take(length));
                         asio::async_read(
                             ssl_, asio::buffer(*body),
                             asio::bind_executor(strand_, [this, self, body](
                                                              const asio::error_code& e2, size_t) {
                                 if (closed_) {
                                     return;
                                 }
                                 if (e2) {
                                     closeNow("connection lost during handshake: " + e2.message());
                                     return;
                                 }
                                 onHello(body->data(), body->size());
                             }));
                     }));
}

void Connection::onHello(const uint8_t* body, size_t size) {
    peer::Frame frame;
    if (!parseMessage(body, size, frame) || !frame.has_hello()) {
        closeNow("malformed hello");
        return;
    }
    const auto& h = frame.hello();
    if (h.peerid() != peerId_ || h.deviceid() != deviceIdOfPeerId(peerId_)) {
        closeNow("peer claims id " + h.peerid().substr(0, 64) + " but its certificate is " +
                 peerId_);
        return;
    }
    PeerInfo info;
    info.peerId = peerId_;
    info.deviceId = h.deviceid();
    info.deviceName = h.devicename().substr(0, 256);
    info.userName = h.username().substr(0, 256);
    info.platform = h.platform();
    info.appVersion = h.appversion().substr(0, 64);
    for (int i = 0; i < h.addrs_size() && i < 16; ++i) {
        info.addrs.push_back(h.addrs(i).substr(0, 64));
    }
    if (std::find(info.addrs.begin(), info.addrs.end(), remoteAddress_) == info.addrs.end()) {
        info.addrs.push_back(remoteAddress_);
    }
    info.listenPort = static_cast<uint16_t>(h.listenport());
    deadline_.cancel();
    established_ = true;
    if (!host_.onEstablished(shared_from_this(), info)) {
        established_ = false;
        closeNow("connection not kept");
        return;
    }
    lastReceive_ = std::chrono::steady_clock::now();
    tick();
    readHeader();
}

void Connection::readHeader() {
    if (closed_) {
        return;
    }
    if (heldBytes_.load() > kMaxHeldBytes) {
        readStalled_ = true;
        return;
    }
    readPending_ = true;
    auto self = shared_from_this();
    asio::async_read(ssl_, asio::buffer(header_),
                     asio::bind_executor(strand_, [this, self](const asio::error_code& e, size_t) {
                         readPending_ = false;
                         if (closed_) {
                             return;
                         }
                         if (e) {
                             closeNow(e == asio::error::eof ? "closed by peer"
                                                            : "connection lost: " + e.message());
                             return;
                         }
                         uint32_t length = readLength(header_);
                         if (length == 0 || length > options_.maxFrameSize) {
                             closeNow("frame size " + std::to_string(length) + " out of bounds");
                             return;
                         }
                         readBody(length);
                     }));
}

void Connection::readBody(uint32_t length) {
    auto body = std::make_shared<Bytes>(BufferPool::shared().take(length));
    readPending_ = true;
    auto self = shared_from_this();
    asio::async_read(
        ssl_, asio::buffer(*body),
        asio::bind_executor(strand_, [this, self, body](const asio::error_code& e, size_t) {
            readPending_ = false;
            if (closed_) {
                return;
            }
            if (e) {
                closeNow("connection lost: " + e.message());
                return;
            }
            lastReceive_ = std::chrono::steady_clock::now();
            dispatch(body);
        }));
}

void Connection::dispatch(std::shared_ptr<Bytes> body) {
    const uint8_t kind = (*body)[0];
    if (kind == static_cast<uint8_t>(FrameKind::Data)) {
        size_t payloadOffset = 0;
        auto header = parseDataHeader(body->data(), body->size(), payloadOffset);
        if (!header) {
            closeNow("malformed data frame");
            return;
        }
        heldBytes_ += static_cast<int64_t>(body->size());
        host_.onData(shared_from_this(), *header, std::move(body), payloadOffset);
    } else {
        peer::Frame frame;
        if (!parseMessage(body->data(), body->size(), frame)) {
            closeNow("malformed frame");
            return;
        }
        if (frame.has_hello()) {
            closeNow("unexpected hello");
            return;
        }
        BufferPool::shared().give(std::move(*body));
        host_.onMessage(shared_from_this(), frame);
    }
    readHeader();
}

void Connection::releaseBytes(size_t n) {
    int64_t now = heldBytes_ -= static_cast<int64_t>(n);
    if (now <= kMaxHeldBytes / 2) {
        auto self = shared_from_this();
        asio::post(strand_, [this, self]() {
            if (readStalled_ && !closed_ && heldBytes_.load() <= kMaxHeldBytes / 2) {
                readStalled_ = false;
                readHeader();
            }
        });
    }
}

void Connection::send(const peer::Frame& frame) {
    auto bytes = encodeMessage(frame);
    auto self = shared_from_this();
    asio::post(strand_, [this, self, bytes = std::move(bytes)]() mutable {
        if (closed_) {
            return;
        }
        controls_.push_back(std::move(bytes));
        doWrite();
    });
}

void Connection::addSource(std::shared_ptr<DataSource> source) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, source = std::move(source)]() {
        if (closed_) {
            return;
        }
        sources_.push_back(source);
        doWrite();
    });
}

void Connection::removeSource(const std::shared_ptr<DataSource>& source) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, source]() {
        sources_.erase(std::remove(sources_.begin(), sources_.end(), source), sources_.end());
    });
}

void Connection::kick() {
    auto self = shared_from_this();
    asio::post(strand_, [this, self]() { doWrite(); });
}

void Connection::doWrite() {
    if (writing_ || closed_ || !helloSent_) {
        return;
    }
    size_t batch = 0;
    while (!controls_.empty() && batch < kMaxBatchBytes) {
        batch += controls_.front().size();
        inflight_.push_back(std::move(controls_.front()));
        controls_.pop_front();
    }
    // Data only once the peer is known; round robin over the sending transfers.
    size_t idle = 0;
    while (established_ && batch < kMaxBatchBytes && !sources_.empty() && idle < sources_.size()) {
        nextSource_ %= sources_.size();
        auto& source = sources_[nextSource_];
        OutChunk chunk;
        if (source->pop(chunk)) {
            batch += chunk.frame.size();
            inflight_.push_back(std::move(chunk.frame));
            inflightData_.emplace_back(source, chunk.payload);
            idle = 0;
        } else {
            ++idle;
        }
        ++nextSource_;
    }
    if (inflight_.empty()) {
        return;
    }
    std::vector<asio::const_buffer> buffers;
    buffers.reserve(inflight_.size());
    for (const auto& b : inflight_) {
        buffers.emplace_back(asio::buffer(b));
    }
    writing_ = true;
    auto self = shared_from_this();
    asio::async_write(ssl_, buffers,
                      asio::bind_executor(strand_, [this, self](const asio::error_code& e, size_t) {
                          writing_ = false;
                          for (auto& b : inflight_) {
                              BufferPool::shared().give(std::move(b));
                          }
                          inflight_.clear();
                          auto done = std::move(inflightData_);
                          inflightData_.clear();
                          if (closed_) {
                              return;
                          }
                          if (e) {
                              closeNow("write failed: " + e.message());
                              return;
                          }
                          for (auto& [source, payload] : done) {
                              source->written(payload);
                          }
                          doWrite();
                      }));
}

void Connection::tick() {
    auto period = std::max(options_.idleTimeout / 3, std::chrono::milliseconds(10));
    ticker_.expires_after(period);
    auto self = shared_from_this();
    ticker_.async_wait([this, self](const asio::error_code& e) {
        if (e || closed_) {
            return;
        }
        if (!readStalled_ &&
            std::chrono::steady_clock::now() - lastReceive_ > options_.idleTimeout) {
            closeNow("peer silent for too long");
            return;
        }
        if (controls_.empty() && !writing_) {
            peer::Frame ping;
            ping.mutable_ping();
            controls_.push_back(encodeMessage(ping));
            doWrite();
        }
        tick();
    });
}

void Connection::close(const std::string& reason) {
    auto self = shared_from_this();
    asio::post(strand_, [this, self, reason]() { closeNow(reason); });
}

void Connection::closeNow(const std::string& reason) {
    if (closed_) {
        return;
    }
    closed_ = true;
    log(established_ ? LogLevel::Info : LogLevel::Warn, "closed: " + reason);
    asio::error_code ec;
    deadline_.cancel();
    ticker_.cancel();
    ssl_.next_layer().shutdown(Socket::shutdown_both, ec);
    ssl_.next_layer().close(ec);
    controls_.clear();
    sources_.clear();
    host_.onClosed(shared_from_this(), reason, established_);
}

}  // namespace plimo::net
