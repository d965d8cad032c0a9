// The peers of a PeerNetwork and their connections: the main connection of
// each peer (one per pair: both ends keep the one dialled by the smaller peer
// id), the extra data connections (lanes), dialling and redialling with
// backoff, and the connection quota. Not thread-safe: the owner calls it on
// one strand, and `Hooks::retryDue` goes to that strand before redialling.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/peer_limits.h"
#include "net/peer_network.h"

namespace plimo::net {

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
    bool redialDue = false;  // `retry` is set to go off
    // `info` as last told to the observer, and whether a newer one waits.
    std::chrono::steady_clock::time_point infoToldAt{};
    bool infoHeld = false;
    std::chrono::milliseconds backoff{0};
};

class PeerDirectory {
public:
    struct Hooks {
        // A connection this device dials (not started yet).
        std::function<std::shared_ptr<Connection>(const std::string& peerId, uint32_t lane)> dial;
        std::function<void(const std::string& peerId, const std::string& reason)> connectFailed;
        // Whether the peer has transfers left to finish (worth redialling for).
        std::function<bool(const std::string& peerId)> unfinished;
        // Whether the peer has a completed or accepted transfer here.
        std::function<bool(const std::string& peerId)> known;
        // A redial is due (on a network thread): redialIfIdle() on the owner's strand.
        std::function<void(const std::string& peerId)> retryDue;
    };

    PeerDirectory(asio::io_context& io, const Options& options, Hooks hooks);

    void setLocalPeerId(std::string peerId) { localPeerId_ = std::move(peerId); }

    PeerEntry* find(const std::string& peerId);
    std::shared_ptr<Connection> connOf(const std::string& peerId) const;
    std::vector<std::shared_ptr<Connection>> mainConnections() const;
    const std::vector<std::shared_ptr<Connection>>& lanesOf(const std::string& peerId) const;

    // connectPeer: dials unless connected or dialling.
    void connect(const std::string& peerId, const std::vector<std::string>& addrs, uint16_t port);
    void disconnect(const std::string& peerId);
    // Dials the peer at the addresses it was asked for, unless connected or dialling.
    void redialIfIdle(const std::string& peerId);

    // Connections peers open to this device; false refuses it.
    bool admitIncoming(const std::shared_ptr<Connection>& conn, const std::string& address);
    void track(const std::shared_ptr<Connection>& conn) { conns_.insert(conn); }
    // The peer of a connection is authenticated: a stranger over the cap of
    // incoming connections is refused (false).
    bool settle(const std::shared_ptr<Connection>& conn, bool known);

    // An authenticated main connection. `kept` false: the pair keeps another.
    struct Joined {
        bool kept = false;
        bool first = false;  // the peer was not connected before
        std::shared_ptr<Connection> replaced;
    };
    Joined join(const std::shared_ptr<Connection>& conn, const PeerInfo& info);
    // Closes a connection `join` replaced, with the lanes that went with it.
    void retire(const std::string& peerId, const std::shared_ptr<Connection>& replaced);
    // An authenticated lane; false refuses it.
    bool addLane(const std::shared_ptr<Connection>& conn, const std::string& peerId);
    // Dials the lanes once per main connection (at its address and the port
    // the peer listens on).
    void dialLanes(const std::string& peerId);

    enum class Closed { Unknown, LaneDial, Lane, Main, Dial, DialWhileConnected };
    // Forgets a closed connection and says what it was to its peer.
    Closed closed(const std::shared_ptr<Connection>& conn, const std::string& peerId);
    // After a lost main connection or a failed dial.
    void scheduleRedial(const std::string& peerId);

    void clear();
    // Peers held: connected, being dialled, or with a redial due.
    size_t size() const { return peers_.size(); }

private:
    void dial(const std::string& peerId, PeerEntry& p);
    void closeLanes(PeerEntry& p, const std::string& reason);
    // Lets go of a peer with no connection and no redial due: identities cost
    // a peer nothing to make, and whatever a later connection needs comes
    // with it (the hello, or connect()'s addresses).
    void forgetIfIdle(const std::string& peerId);

    asio::io_context& io_;
    const Options& opts_;
    Hooks hooks_;
    std::string localPeerId_;
    std::map<std::string, PeerEntry> peers_;
    std::set<std::shared_ptr<Connection>> conns_;
    ConnectionQuota quota_;
};

}  // namespace plimo::net
