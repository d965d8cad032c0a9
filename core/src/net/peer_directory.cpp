/*
 * Keeps one entry per peer id and a set of every tracked connection, and sends each admission
 * through the quota. Outgoing dials go from connect() or redialIfIdle() through dial() to
 * hooks_.dial and startDial. Authenticated connections come back through settle(), join() or
 * addLane(), and every closed one comes through closed(), which releases its quota and reports its
 * role. scheduleRedial() arms a doubling backoff timer, and forgetIfIdle() drops an entry once it
 * holds nothing.
 */
#include "net/peer_directory.h"

#include <algorithm>

namespace plimo::net {

namespace {

// Counts authenticated lanes only; addLane refuses the fifth.
constexpr size_t kMaxLanes = 4;  // accepted from one peer

// Removes the first match only; the result tells closed() which list held the connection.
bool eraseConnection(std::vector<std::shared_ptr<Connection>>& list,
                     const std::shared_ptr<Connection>& conn) {
    auto it = std::find(list.begin(), list.end(), conn);
    if (it == list.end()) {
        return false;
    }
    list.erase(it);
    return true;
}

}  // namespace

// opts_ is kept by reference, so the Options must outlive the directory.
PeerDirectory::PeerDirectory(asio::io_context& io, const Options& options, Hooks hooks)
    : io_(io),
      opts_(options),
      hooks_(std::move(hooks)),
      quota_(options.maxIncomingConnections, options.maxIncomingPerAddress,
             options.maxOutgoingConnections, options.knownConnectionRoom) {}

PeerEntry* PeerDirectory::find(const std::string& peerId) {
    auto it = peers_.find(peerId);
    return it == peers_.end() ? nullptr : &it->second;
}

std::shared_ptr<Connection> PeerDirectory::connOf(const std::string& peerId) const {
    auto it = peers_.find(peerId);
    return it == peers_.end() ? nullptr : it->second.conn;
}

std::vector<std::shared_ptr<Connection>> PeerDirectory::mainConnections() const {
    std::vector<std::shared_ptr<Connection>> out;
    for (const auto& [id, p] : peers_) {
        if (p.conn) {
            out.push_back(p.conn);
        }
    }
    return out;
}

// The static empty vector keeps the returned reference valid for an unknown peer.
const std::vector<std::shared_ptr<Connection>>& PeerDirectory::lanesOf(
    const std::string& peerId) const {
    static const std::vector<std::shared_ptr<Connection>> none;
    auto it = peers_.find(peerId);
    return it == peers_.end() ? none : it->second.lanes;
}

// operator[] creates the entry when needed; the zero backoff makes the next failed dial wait
// reconnectDelay first.
void PeerDirectory::connect(const std::string& peerId, const std::vector<std::string>& addrs,
                            uint16_t port) {
    auto& p = peers_[peerId];
    p.dialAddrs = addrs;
    p.dialPort = port;
    p.backoff = std::chrono::milliseconds(0);
    if (!p.conn && !p.dialing) {
        dial(peerId, p);
    }
}

void PeerDirectory::disconnect(const std::string& peerId) {
    PeerEntry* p = find(peerId);
    if (!p) {
        return;
    }
    // With no addresses left, neither scheduleRedial() nor redialIfIdle() dials this peer again.
    p->dialAddrs.clear();
    if (p->retry) {
        p->retry->cancel();
    }
    p->redialDue = false;
    if (p->conn) {
        p->conn->close("disconnected on request");
    }
    if (p->dialing) {
        p->dialing->close("disconnected on request");
    }
    forgetIfIdle(peerId);
}

void PeerDirectory::redialIfIdle(const std::string& peerId) {
    PeerEntry* p = find(peerId);
    if (!p) {
        return;
    }
    // Cleared first so that forgetIfIdle() can erase an entry whose only hold was the due redial.
    p->redialDue = false;
    if (!p->conn && !p->dialing && !p->dialAddrs.empty()) {
        dial(peerId, *p);
    } else {
        forgetIfIdle(peerId);
    }
}

bool PeerDirectory::admitIncoming(const std::shared_ptr<Connection>& conn,
                                  const std::string& address) {
    std::optional<uint64_t> gaveWay;
    if (!quota_.admitIncoming(conn->id(), address, std::chrono::steady_clock::now(), &gaveWay)) {
        return false;
    }
    // The quota may evict a connection still waiting for its hello; it is found in conns_ by id.
    if (gaveWay) {
        for (const auto& c : conns_) {
            if (c->id() == *gaveWay) {
                c->close("no hello in time, its place taken by a newcomer");
                break;
            }
        }
    }
    conns_.insert(conn);
    return true;
}

bool PeerDirectory::settle(const std::shared_ptr<Connection>& conn, bool known) {
    // Outgoing connections were already counted by admitOutgoing, so only incoming ones are
    // settled.
    return conn->outgoing() || quota_.settleIncoming(conn->id(), known);
}

PeerDirectory::Joined PeerDirectory::join(const std::shared_ptr<Connection>& conn,
                                          const PeerInfo& info) {
    Joined out;
    auto& p = peers_[info.peerId];
    if (p.dialing == conn) {
        p.dialing.reset();
    }
    // Example: local "a" and peer "b". An outgoing connection has dialer "a" < "b" and is kept; an
    // incoming one has dialer "b" and is dropped, so both ends keep the connection "a" dialled.
    if (p.conn && p.conn != conn) {
        // Two connections between the same pair: both ends keep the one
        // dialled by the smaller peer id.
        const std::string& dialer = conn->outgoing() ? localPeerId_ : info.peerId;
        const std::string& acceptor = conn->outgoing() ? info.peerId : localPeerId_;
        if (!(dialer < acceptor)) {
            return out;
        }
        // The caller must pass `replaced` to retire(); join() only swaps the pointer.
        out.replaced = p.conn;
    }
    out.kept = true;
    p.conn = conn;
    p.info = info;
    p.backoff = std::chrono::milliseconds(0);
    if (p.retry) {
        p.retry->cancel();
    }
    p.redialDue = false;
    // `connected` is cleared only when the main connection closes, so a replacement is not
    // reported as first.
    out.first = !p.connected;
    p.connected = true;
    return out;
}

void PeerDirectory::retire(const std::string& peerId, const std::shared_ptr<Connection>& replaced) {
    replaced->close("replaced by another connection");
    if (PeerEntry* p = find(peerId)) {
        closeLanes(*p, "replaced by another connection");
    }
}

bool PeerDirectory::addLane(const std::shared_ptr<Connection>& conn, const std::string& peerId) {
    PeerEntry* p = find(peerId);
    if (!p || !p->conn || p->lanes.size() >= kMaxLanes) {
        return false;
    }
    // A lane this side dialled moves from laneDials to lanes, so closed() later reports it as
    // Lane.
    eraseConnection(p->laneDials, conn);
    p->lanes.push_back(conn);
    return true;
}

void PeerDirectory::dialLanes(const std::string& peerId) {
    PeerEntry* p = find(peerId);
    // lanesDialled makes this run once per main connection; closeLanes() resets it. It stays set
    // even when the address or port proves unusable below.
    if (!p || p->lanesDialled || !p->conn) {
        return;
    }
    p->lanesDialled = true;
    // For an outgoing main connection the port it dialled is reused; for an incoming one, the port
    // the peer announced.
    const uint16_t port = p->conn->outgoing() ? p->dialPort : p->info.listenPort;
    asio::error_code ec;
    auto address = asio::ip::make_address(p->conn->remoteAddress(), ec);
    if (ec || port == 0) {
        return;
    }
    // Lanes are numbered from 1; lane 0 is the main connection that dial() makes.
    for (uint32_t lane = 1; lane <= opts_.extraLanes; ++lane) {
        auto conn = hooks_.dial(peerId, lane);
        // The first refusal ends the run, and the connection just made is neither tracked nor
        // started.
        if (!quota_.admitOutgoing(conn->id(), hooks_.known(peerId))) {
            break;  // the run goes over the connections there are
        }
        conns_.insert(conn);
        p->laneDials.push_back(conn);
        conn->startDial({asio::ip::tcp::endpoint(address, port)});
    }
}

PeerDirectory::Closed PeerDirectory::closed(const std::shared_ptr<Connection>& conn,
                                            const std::string& peerId) {
    // The quota is released before the peer lookup, so a connection of an unknown peer still gives
    // back its place.
    conns_.erase(conn);
    quota_.release(conn->id());
    PeerEntry* p = find(peerId);
    if (!p) {
        return Closed::Unknown;
    }
    if (eraseConnection(p->laneDials, conn)) {
        return Closed::LaneDial;
    }
    if (eraseConnection(p->lanes, conn)) {
        return Closed::Lane;
    }
    // Losing the main connection also closes every lane and lane dial, since lanes live as long as
    // it does.
    if (p->conn == conn) {
        p->conn.reset();
        p->connected = false;
        closeLanes(*p, "main connection closed");
        return Closed::Main;
    }
    if (p->dialing == conn) {
        p->dialing.reset();
        // DialWhileConnected: the dial ended after another connection to the peer was already
        // established.
        return p->conn ? Closed::DialWhileConnected : Closed::Dial;
    }
    return Closed::Unknown;
}

void PeerDirectory::scheduleRedial(const std::string& peerId) {
    PeerEntry* p = find(peerId);
    if (!p) {
        return;
    }
    // Without addresses or unfinished transfers there is nothing to redial for.
    if (p->dialAddrs.empty() || !hooks_.unfinished(peerId)) {
        forgetIfIdle(peerId);
        return;
    }
    p->redialDue = true;
    // With, say, 1 s and 30 s as the two delays: 1, 2, 4, 8, 16, then 30 for each later failure,
    // since min(32, 30) is 30.
    p->backoff = p->backoff.count() == 0 ? opts_.reconnectDelay
                                         : std::min(p->backoff * 2, opts_.maxReconnectDelay);
    if (!p->retry) {
        p->retry = std::make_unique<asio::steady_timer>(io_);
    }
    // expires_after cancels any pending wait, and that handler then gets an error.
    p->retry->expires_after(p->backoff);
    p->retry->async_wait([this, peerId](const asio::error_code& e) {
        // Only a real expiry passes; a cancelled wait is ignored, and retryDue runs on a network
        // thread.
        if (!e) {
            hooks_.retryDue(peerId);
        }
    });
}

void PeerDirectory::clear() {
    // Destroying the entries destroys their timers and so cancels pending redials; no connection
    // is closed here.
    peers_.clear();
    conns_.clear();
}

void PeerDirectory::dial(const std::string& peerId, PeerEntry& p) {
    std::vector<asio::ip::tcp::endpoint> endpoints;
    // Addresses that do not parse are skipped; only the rest are dialled.
    for (const auto& a : p.dialAddrs) {
        asio::error_code ec;
        auto address = asio::ip::make_address(a, ec);
        if (!ec) {
            endpoints.emplace_back(address, p.dialPort);
        }
    }
    if (endpoints.empty() || p.dialPort == 0) {
        // No redial is scheduled, so the entry is dropped unless something else holds it.
        hooks_.connectFailed(peerId, "no usable address");
        forgetIfIdle(peerId);
        return;
    }
    auto conn = hooks_.dial(peerId, 0);
    // On a quota refusal the new connection is discarded and the dial is retried after the
    // backoff.
    if (!quota_.admitOutgoing(conn->id(), hooks_.known(peerId))) {
        hooks_.connectFailed(peerId, "too many connections");
        scheduleRedial(peerId);
        return;
    }
    conns_.insert(conn);
    // join() clears `dialing` once this connection authenticates; closed() clears it when it ends.
    p.dialing = conn;
    conn->startDial(std::move(endpoints));
}

void PeerDirectory::forgetIfIdle(const std::string& peerId) {
    auto it = peers_.find(peerId);
    if (it == peers_.end()) {
        return;
    }
    const PeerEntry& p = it->second;
    if (!p.conn && !p.dialing && p.lanes.empty() && p.laneDials.empty() && !p.redialDue) {
        peers_.erase(it);
    }
}

void PeerDirectory::closeLanes(PeerEntry& p, const std::string& reason) {
    // The moved-from vectors are cleared because a move leaves them valid but not guaranteed
    // empty; the resets also let dialLanes() run for the next main connection.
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

}  // namespace plimo::net
