// What the peer directory holds once connections are gone: identities cost a
// peer nothing to make, so a peer is held only while it has a connection, a
// dial under way or a redial due. Connections here are never started: the
// directory is driven by hand.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <asio/ssl.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/peer_directory.h"

namespace plimo::net {
namespace {

// Every callback and the log line are ignored, so connections built on this host report nothing
// and only the directory's own state is checked.
class NoHost : public ConnectionHost {
public:
    void onEstablished(const std::shared_ptr<Connection>&, const PeerInfo&) override {}
    void onMessage(const std::shared_ptr<Connection>&, peer::Frame&) override {}
    void onClosed(const std::shared_ptr<Connection>&, const std::string&, bool) override {}
    void log(LogLevel, const std::string&) override {}
};

// The members are declared in the order they must be built: peers comes last, so the io context
// and options it is given, and the fields its hooks reach through this, already exist when it is
// constructed.
struct Directory {
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls};
    NoHost host;
    Options options;
    // The unfinished hook gives this answer for every peer. A case sets it to true so that a peer
    // that closes is due a redial.
    bool unfinished = false;  // the peers have transfers left to finish
    // Holds each connection the dial hook made, oldest first. A case closes dialled.back() to act
    // as the dial it just started failing.
    std::vector<std::shared_ptr<Connection>> dialled;
    PeerDirectory peers{io, options, hooks()};

    PeerDirectory::Hooks hooks() {
        PeerDirectory::Hooks h;
        // Builds an outgoing connection (the true flag) for the peer and lane without starting it,
        // and keeps it so the case can close it later.
        h.dial = [this](const std::string& peerId, uint32_t lane) {
            dialled.push_back(
                std::make_shared<Connection>(io, tls, host, options, nullptr, true, peerId, lane));
            return dialled.back();
        };
        h.connectFailed = [](const std::string&, const std::string&) {};
        h.unfinished = [this](const std::string&) { return unfinished; };
        // No peer is ever known, so every peer here is treated as a stranger. retryDue does
        // nothing, so a redial that is scheduled stays pending for the whole case.
        h.known = [](const std::string&) { return false; };
        h.retryDue = [](const std::string&) {};
        return h;
    }

    // A peer that dialled this device, said who it is and was kept.
    std::shared_ptr<Connection> joinIncoming(const std::string& peerId) {
        // An incoming connection has no peer id until it joins. It must pass admitIncoming, settle
        // as not known, and then join, and each step is expected to succeed.
        auto conn = std::make_shared<Connection>(io, tls, host, options, nullptr, false, "");
        EXPECT_TRUE(peers.admitIncoming(conn, "10.0.0.9"));
        EXPECT_TRUE(peers.settle(conn, false));
        PeerInfo info;
        info.peerId = peerId;
        EXPECT_TRUE(peers.join(conn, info).kept);
        return conn;
    }
    // What the network does when a main connection or a dial closes.
    void close(const std::shared_ptr<Connection>& conn, const std::string& peerId) {
        // Only a closed main connection or dial leads to scheduleRedial. Whether the peer stays
        // held is up to the directory: with unfinished false, no peer is held afterward.
        const auto what = peers.closed(conn, peerId);
        if (what == PeerDirectory::Closed::Main || what == PeerDirectory::Closed::Dial) {
            peers.scheduleRedial(peerId);
        }
    }
};

TEST(PeerDirectory, HoldsOnlyPeersWithAConnectionADialOrARedialDue) {
    struct Case {
        const char* what;
        std::function<void(Directory&)> run;
        size_t held;
    };
    // Each case leaves the directory in a state and gives the size expected afterward. The loops
    // of 100 check that peers which are gone leave nothing behind.
    const Case cases[] = {
        {"strangers that connected and left",
         [](Directory& d) {
             for (int i = 0; i < 100; ++i) {
                 const std::string id = "stranger-" + std::to_string(i);
                 d.close(d.joinIncoming(id), id);
             }
         },
         0},
        {"strangers still connected",
         [](Directory& d) {
             for (int i = 0; i < 3; ++i) {
                 d.joinIncoming("stranger-" + std::to_string(i));
             }
         },
         3},
        {"peers found on the network whose dials failed",
         [](Directory& d) {
             for (int i = 0; i < 100; ++i) {
                 const std::string id = "found-" + std::to_string(i);
                 d.peers.connect(id, {"10.0.0.7"}, 4000);
                 d.close(d.dialled.back(), id);
             }
         },
         0},
        {"a peer being dialled", [](Directory& d) { d.peers.connect("found", {"10.0.0.7"}, 4000); },
         1},
        {"a peer found at no usable address",
         [](Directory& d) { d.peers.connect("found", {"not an address"}, 4000); }, 0},
        {"a peer that left with transfers to finish is dialled again later",
         [](Directory& d) {
             // With transfers left, the failed dial leads to a pending redial, which alone keeps
             // the peer held: one peer.
             d.unfinished = true;
             d.peers.connect("peer", {"10.0.0.7"}, 4000);
             d.close(d.dialled.back(), "peer");
         },
         1},
        {"a peer whose redial was due but who was disconnected meanwhile",
         [](Directory& d) {
             d.unfinished = true;
             d.peers.connect("peer", {"10.0.0.7"}, 4000);
             d.close(d.dialled.back(), "peer");
             // A disconnect after the redial was scheduled drops the pending redial, so nothing
             // holds the peer and the count is zero.
             d.peers.disconnect("peer");
         },
         0},
        {"a peer that left after it was disconnected on request",
         [](Directory& d) {
             const auto conn = d.joinIncoming("peer");
             // The disconnect comes before the close, so the close that follows does not bring the
             // peer back.
             d.peers.disconnect("peer");
             d.close(conn, "peer");
         },
         0},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh directory, so peers from one case never count toward another.
        Directory d;
        c.run(d);
        EXPECT_EQ(d.peers.size(), c.held) << c.what;
    }
}

}  // namespace
}  // namespace plimo::net
