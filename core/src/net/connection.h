// One TLS connection to a peer: dialling or accepting, the handshake with its
// time limit, the exchange of hellos, the check that the certificate belongs
// to the claimed peer id, then framed reads and writes. The socket sees large
// reads and writes that carry many TLS records each.
//
// TLS and the protocol run on the connection's strand, which also reads and
// writes the socket without blocking: reads go into TLS's own buffer, and a
// data frame is encrypted from the buffer its file bytes were read into. The
// socket's waits (for bytes, for room) and its closing run on a second
// strand. Data frames go straight to the sink routed for their transfer
// (route()), the frames of one read handed over together. send(), kick(),
// close(), releaseBytes(), route() and kept() may be called from any thread.
#pragma once

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/frame_codec.h"
#include "net/frame_sink.h"
#include "net/peer_network.h"
#include "net/tls_session.h"
#include "peer.pb.h"

namespace plimo::net {

class Connection;

// One frame ready to go, and how many file bytes it carries.
struct OutChunk {
    Bytes frame;
    uint64_t payload = 0;
};

// Produces data frames for a connection (a transfer being sent).
class DataSource {
public:
    virtual ~DataSource() = default;
    // Next frame, or false when none is ready yet. Called on the connection's
    // strand; `taker` tells the connections apart.
    virtual bool pop(OutChunk& out, const void* taker) = 0;
    // The bytes of a popped frame were handed to the socket.
    virtual void written(uint64_t payload) = 0;
};

class ConnectionHost {
public:
    virtual ~ConnectionHost() = default;
    // The peer is authenticated. The connection reads no further frame until
    // the host answers with Connection::kept() (a probe needs no answer).
    virtual void onEstablished(const std::shared_ptr<Connection>&, const PeerInfo&) = 0;
    // Messages; data frames go to the sinks routed (Connection::route).
    virtual void onMessage(const std::shared_ptr<Connection>&, peer::Frame&) = 0;
    // Once per connection. `established` tells whether onEstablished accepted it.
    virtual void onClosed(const std::shared_ptr<Connection>&, const std::string& reason,
                          bool established) = 0;
    virtual void log(LogLevel, const std::string&) = 0;
    // The line of a connection closing.
    virtual void logClosed(const Connection&, LogLevel level, const std::string& line) {
        log(level, line);
    }
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Socket = asio::ip::tcp::socket;

    // `hello` is what this side says after the handshake (none for a probe).
    // `lane` 0 dials the connection that carries messages; 1 and up dials an
    // extra connection for data frames only. An accepted connection learns
    // its lane from the peer's hello.
    Connection(asio::io_context& io, asio::ssl::context& tls, ConnectionHost& host,
               const Options& options, std::shared_ptr<const peer::Hello> hello, bool outgoing,
               std::string expectedPeerId, uint32_t lane = 0);
    ~Connection();

    void startAccepted(Socket socket);
    void startDial(std::vector<asio::ip::tcp::endpoint> endpoints);

    // Dials `peerId` at `target` on a fresh connection and tells `done` (once,
    // on a thread of `io`) whether the peer answered: a TLS handshake with its
    // certificate within `limit`. The probe sends no hello and closes at once.
    static void probe(asio::io_context& io, asio::ssl::context& tls, ConnectionHost& logTo,
                      const std::string& peerId, const asio::ip::tcp::endpoint& target,
                      std::chrono::milliseconds limit, std::function<void(bool)> done);

    void send(const peer::Frame& frame);
    // The same with the frame already encoded (encodeMessage).
    void sendEncoded(Bytes bytes);
    // An answer to one of the peer's frames. A peer that leaves more than
    // Options::maxUnsentReplyBytes of answers unread is closed.
    void reply(const peer::Frame& frame);
    void addSource(std::shared_ptr<DataSource> source);
    void removeSource(const std::shared_ptr<DataSource>& source);
    void kick();  // a source has a frame ready
    void close(const std::string& reason);
    void releaseBytes(size_t n);
    // Data frames of `transferId` go to `sink` from now on; those of a
    // transfer without a live sink are dropped.
    void route(uint64_t transferId, std::weak_ptr<FrameSink> sink);
    // The host's answer to onEstablished: false closes the connection.
    void kept(bool keep);

    uint64_t id() const { return id_; }
    bool outgoing() const { return outgoing_; }
    // Set before onEstablished.
    uint32_t lane() const { return lane_; }
    const std::string& expectedPeerId() const { return expectedPeerId_; }
    // Set once the handshake succeeded.
    const std::string& peerId() const { return peerId_; }
    // Closed as this side went on after its own loop stood still (the
    // program was stopped): the peer may have given the link up meanwhile.
    bool stalledHere() const { return stalledHere_; }
    const std::string& remoteAddress() const { return remoteAddress_; }

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // An accepted connection without TLS, whose peer is taken to be the
    // expected peer id: lets a fuzzer feed frames.
    void startPlain(Socket socket);
#endif

private:
    void onConnected();
    void startTls();
    void waitReadable();
    bool socketStopped();
    void onReadError(const asio::error_code& error);
    void advance();
    void readFrames();
    void readFramesNow();
    void onHello(const uint8_t* body, size_t size);
    void dispatch(Bytes body);
    void takeData(Bytes body);
    // Hands the data frames gathered in this read to their sink.
    void passFrames();
    void dropFrames();
    void queueReply(Bytes bytes);
    void doWrite();
    bool encrypt(Bytes&& frame, const std::shared_ptr<DataSource>& source, uint64_t payload);
    void unstage();
    bool flushStaged();
    bool sendUnsent();
    void waitWritable();
    void onWritable();
    void closeSocket();
    void tick();
    std::chrono::milliseconds tickPeriod() const;
    void checkLink();
    void onProbed(uint32_t run, bool answered);
    void closeNow(const std::string& reason);
    std::string tagged(const std::string& message) const;
    std::chrono::steady_clock::time_point now() const;
    bool frameOverdue();
    void log(LogLevel level, const std::string& message);

    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> strand_;
    asio::strand<asio::io_context::executor_type> socketStrand_;
    Socket socket_;
    asio::ssl::context& tlsContext_;
    std::unique_ptr<TlsSession> tls_;
    asio::steady_timer deadline_;
    asio::steady_timer ticker_;
    ConnectionHost& host_;
    const Options& options_;
    const std::shared_ptr<const peer::Hello> hello_;
    const bool outgoing_;
    const std::string expectedPeerId_;
    const uint64_t id_;
    std::string peerId_;
    std::string remoteAddress_;
    uint32_t lane_ = 0;

    // A silent link is given up only when a fresh connection to the peer does
    // not get through either: after an outage TCP's retransmission back-off
    // holds the old connection's first bytes back well past the outage.
    enum class LinkCheck { None, Probing, Answered };
    asio::ip::tcp::endpoint probeTarget_;  // port 0: cannot be probed
    LinkCheck linkCheck_ = LinkCheck::None;
    uint32_t probeRun_ = 0;
    // Set on a probe itself: it owns its host and stops after the handshake.
    bool probeOnly_ = false;
    std::unique_ptr<ConnectionHost> ownHost_;

    bool plain_ = false;
    bool handshaken_ = false;
    bool helloReceived_ = false;
    bool established_ = false;
    bool awaitingHost_ = false;  // established, the host's answer not in yet
    bool closed_ = false;
    bool helloSent_ = false;

    // Reading: TLS reads the socket on the strand while it has bytes, then
    // waits for more (readWaiting_); then the frame being assembled.
    bool socketStarted_ = false;
    bool readWaiting_ = false;
    uint8_t header_[kLengthSize] = {};
    size_t headerFilled_ = 0;
    Bytes body_;
    size_t bodyFilled_ = 0;
    // Data frames by transfer (connection_route.cpp): where they go, and
    // those of this read not handed over yet, all for batchSink_.
    std::vector<std::pair<uint64_t, std::weak_ptr<FrameSink>>> routes_;
    std::vector<ReceivedFrame> batch_;
    std::shared_ptr<FrameSink> batchSink_;
    uint64_t batchTransfer_ = 0;
    size_t batchBytes_ = 0;
    std::shared_ptr<const FrameRelease> release_;
    std::atomic<int64_t> heldBytes_{0};
    std::atomic<bool> readStalled_{false};  // set and cleared on the strand
    std::chrono::steady_clock::time_point lastReceive_;
    // The ticker's last turn, and whether this side's own loop stood still
    // (its ticks overdue) when it closed.
    std::chrono::steady_clock::time_point lastTick_;
    std::optional<std::chrono::steady_clock::time_point> wokeAt_;  // a tick came late then
    bool stalledHere_ = false;
    // The last whole frame (or the end of a stall of this side's reading).
    std::chrono::steady_clock::time_point lastFrame_;

    // Writing: small frames are gathered into one TLS record; a larger frame
    // is encrypted from its own buffer. What the socket did not take yet
    // waits in unsent_ (in order) until it has room (writeWaiting_).
    struct Control {
        Bytes bytes;
        bool reply = false;
    };
    using DataSent = std::vector<std::pair<std::shared_ptr<DataSource>, uint64_t>>;
    struct Unsent {
        Bytes bytes;
        DataSent data;  // the file bytes it carries, by source
        bool staged = false;
    };
    std::deque<Control> controls_;
    size_t unsentReplyBytes_ = 0;  // of the replies in controls_
    bool repliesRefused_ = false;  // over the bound: closing
    bool replyWritePosted_ = false;
    bool writePosted_ = false;
    std::atomic<bool> kickPosted_{false};
    std::vector<std::shared_ptr<DataSource>> sources_;
    size_t nextSource_ = 0;
    Bytes staged_;
    DataSent stagedData_;
    std::deque<Unsent> unsent_;
    bool writeWaiting_ = false;
    bool readWantsRoom_ = false;  // TLS has to write before it reads on

    // On the socket strand.
    bool socketOpen_ = true;
};

}  // namespace plimo::net
