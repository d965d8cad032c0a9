/*
 * Tracks each connection of PeerNetwork::Impl from dial or accept to close. Connection and timer
 * callbacks are posted to the hub with onHub, so establish and closed run there in turn against
 * peers_, transfers_ and the other state they share. A kept main connection replaces any older
 * one, interrupts the peer's transfers and then syncs them over the new link. A kept lane joins
 * the pumps and sinks already running for that peer.
 */
#include <unistd.h>

#include "net/peer_network_impl.h"

// Connections of PeerNetwork::Impl coming and going: dialled, accepted,
// authenticated and kept or refused, closed.

namespace plimo::net {

// Hooks the directory calls: dial opens an outgoing connection, connectFailed goes to the observer
// through emit, retryDue goes to the hub, and unfinished and known answer from the transfer table
// and the known-peer check.
PeerDirectory::Hooks PeerNetwork::Impl::directoryHooks() {
    PeerDirectory::Hooks h;
    h.dial = [this](const std::string& peerId, uint32_t lane) {
        return newConnection(true, peerId, lane);
    };
    h.connectFailed = [this](const std::string& peerId, const std::string& reason) {
        emit([this, peerId, reason] {
            if (obs_.connectFailed) {
                obs_.connectFailed(peerId, reason);
            }
        });
    };
    h.unfinished = [this](const std::string& peerId) { return transfers_.hasUnfinished(peerId); };
    h.known = [this](const std::string& peerId) { return known(peerId); };
    // A due retry is posted to the hub and dropped once the network has stopped, so no redial
    // starts after shutdown.
    h.retryDue = [this](const std::string& peerId) {
        onHub([this, peerId] {
            if (!stopped_.load()) {
                peers_.redialIfIdle(peerId);
            }
        });
    };
    return h;
}

void PeerNetwork::Impl::onEstablished(const std::shared_ptr<Connection>& conn,
                                      const PeerInfo& info) {
    // The connection learns whether it is kept only after establish has run on the hub.
    onHub([this, conn, info] { conn->kept(establish(conn, info)); });
}

bool PeerNetwork::Impl::establish(const std::shared_ptr<Connection>& conn, const PeerInfo& info) {
    // A connection finishing after stop, or one whose peer id is this network's own identity, is
    // refused.
    if (stopped_.load() || info.peerId == identity_.peerId) {
        return false;
    }
    if (!peers_.settle(conn, known(info.peerId))) {
        churn(conn->remoteAddress(), false, LogLevel::Debug,
              "[PeerNetwork] too many connections from strangers, refused " + info.peerId);
        return false;
    }
    // A lane (nonzero lane number) skips join and is attached to every pump already sending to
    // this peer and every sink receiving from it, so a lane arriving mid-transfer carries frames
    // at once.
    if (conn->lane() != 0) {
        // A lane is kept while the peer's main connection is up; it carries
        // the frames of every transfer being sent to the peer.
        if (!peers_.addLane(conn, info.peerId)) {
            return false;
        }
        logLine(LogLevel::Info,
                "[PeerNetwork] data lane " + std::to_string(conn->lane()) + " to " + info.peerId);
        for (const auto& [id, t] : transfers_.all()) {
            if (t->peerId == info.peerId && t->pump) {
                t->pumpConns->add(conn);
                conn->addSource(t->pump);
            }
            if (t->peerId == info.peerId) {
                routeSink(*t, conn);
            }
        }
        return true;
    }
    const PeerDirectory::Joined joined = peers_.join(conn, info);
    if (!joined.kept) {
        return false;
    }
    const std::string line =
        "[PeerNetwork] connected to " + info.peerId + " (" + info.deviceName + ")";
    // Only incoming connections from peers not yet known are logged through churn with their
    // address.
    if (conn->outgoing() || known(info.peerId)) {
        logLine(LogLevel::Info, line);
    } else {
        churn(conn->remoteAddress(), true, LogLevel::Info, line);
    }
    if (joined.first) {
        emit([this, info] {
            if (obs_.peerConnected) {
                obs_.peerConnected(info);
            }
        });
    }
    // The transfers are interrupted before the old connection is retired and before syncPeer
    // below, so they see the link lost first and the new link back after.
    if (joined.replaced) {
        interrupt(info.peerId);
        peers_.retire(info.peerId, joined.replaced);
    }
    for (const auto& [id, t] : transfers_.all()) {
        if (t->peerId == info.peerId) {
            routeSink(*t, conn);
        }
    }
    // The name may have changed since this connection's hello was made.
    conn->send(deviceUpdate());
    syncPeer(info.peerId, conn);
    return true;
}

void PeerNetwork::Impl::onClosed(const std::shared_ptr<Connection>& conn, const std::string& reason,
                                 bool established) {
    onHub([this, conn, reason, established] { closed(conn, reason, established); });
}

void PeerNetwork::Impl::closed(const std::shared_ptr<Connection>& conn, const std::string& reason,
                               bool established) {
    if (stopped_.load()) {
        peers_.closed(conn, {});
        return;
    }
    // Before establishment only the id the connection was created with is available.
    const std::string peerId = established ? conn->peerId() : conn->expectedPeerId();
    switch (peers_.closed(conn, peerId)) {
        case PeerDirectory::Closed::Lane:
            // Frames on their way over it are lost: the transfers pause and
            // resume from what was written, as after any lost connection.
            if (auto main = connOf(peerId); main && transfers_.hasTransferring(peerId)) {
                main->close("data lane lost: " + reason);
            }
            break;
        case PeerDirectory::Closed::Main:
            // A lost main connection ends the peer's session: held info is told, lookups and
            // refusal notes are dropped (an owed warning is logged now), transfers get LinkLost,
            // the observer hears of it and a redial is scheduled.
            tellHeldInfo(peerId, true);
            lookups_.forget(peerId);
            if (auto owed = refusals_.forget(peerId)) {
                logLine(LogLevel::Warn, *owed);
            }
            interrupt(peerId, conn->stalledHere());
            emit([this, peerId] {
                if (obs_.peerDisconnected) {
                    obs_.peerDisconnected(peerId);
                }
            });
            peers_.scheduleRedial(peerId);
            break;
        case PeerDirectory::Closed::Dial:
            emit([this, peerId, reason] {
                if (obs_.connectFailed) {
                    obs_.connectFailed(peerId, reason);
                }
            });
            peers_.scheduleRedial(peerId);
            break;
        default:
            break;  // a lane being dialled: the data goes over the other connections
    }
}

void PeerNetwork::Impl::accept() {
    acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        // operation_aborted means the acceptor was closed, so the loop ends without re-arming;
        // other errors still re-arm below.
        if (ec == asio::error::operation_aborted) {
            return;
        }
        if (stopped_.load()) {
            return;
        }
        if (!ec) {
            auto conn = newConnection(false, "");
            asio::error_code peerEc;
            const auto remote = socket.remote_endpoint(peerEc);
            // A peer whose address cannot be read is still admitted or refused, under "?".
            const std::string address = peerEc ? "?" : remote.address().to_string();
            if (peers_.admitIncoming(conn, address)) {
                // Clearing the flag after an admission lets the next run of refusals be logged.
                refusing_ = false;
                conn->startAccepted(std::move(socket));
            } else if (!refusing_) {
                // Said once per run of refusals: a flood must not flood the log.
                refusing_ = true;
                churn(address, false, LogLevel::Warn,
                      "[PeerNetwork] too many connections, refusing " + address +
                          " and others until there is room");
            }
        }
        // Re-armed after every completion, admitted, refused or failed.
        accept();
    });
}

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
void PeerNetwork::Impl::servePlain(int fd, const std::string& peerId) {
    const bool served = onHubWait(
        [this, fd, peerId] {
            if (!started_) {
                return false;
            }
            asio::ip::tcp::socket socket(io_);
            asio::error_code ec;
            socket.assign(asio::ip::tcp::v4(), fd, ec);
            if (ec) {
                return false;
            }
            auto conn = newConnection(false, peerId);
            peers_.track(conn);
            conn->startPlain(std::move(socket));
            return true;
        },
        false);
    // The descriptor is owned by the socket only when it was served; otherwise it is closed here.
    if (!served) {
        ::close(fd);
    }
}
#endif

}  // namespace plimo::net
