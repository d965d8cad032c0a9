/*
 * Tests PeerConnectionCoordinator, which takes resolved peer services and hands connectable ones
 * to the connector as LanPeerConnectionRequest values with trimmed, de-duplicated fields. Peers
 * with a blank id or the coordinator's own id are skipped silently; a bad port or a missing host
 * and address is skipped with a warning. For each peer id, a repeat attempt is held back for 3 s
 * from the last attempt, and only one attempt may be in flight. A lost peer is forgotten, and
 * attempt records that can no longer throttle anything are pruned.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "shared/network/peer_connection_coordinator.h"

namespace {

class CoordinatorTest : public ::testing::Test {
protected:
    FakeClock clock;
    LogCapture logs{QStringLiteral("plimo.app")};
    std::shared_ptr<FakeLanPeerConnector> connector = std::make_shared<FakeLanPeerConnector>();
    std::shared_ptr<PeerConnectionCoordinator> coordinator =
        std::make_shared<PeerConnectionCoordinator>(connector, QStringLiteral("me"), clock);

    static DiscoveredPeerService peer(const QString& id, QString host = QStringLiteral("h.local"),
                                      QStringList ips = {QStringLiteral("10.0.0.2")},
                                      int port = 4000) {
        return {id, std::move(host), std::move(ips), port};
    }
    // Expects handleResolvedService to finish at once; if it does not, the failed expectation
    // already marks the test and success is returned so the checks that follow still run.
    DiscoveryResult<> resolve(const DiscoveredPeerService& service) {
        auto run = launch(coordinator->handleResolvedService(service));
        EXPECT_TRUE(run.done());
        return run.done() ? run.value() : DiscoveryResult<>::success();
    }
};

TEST_F(CoordinatorTest, HandsAPeerToTheCoreWithCleanedValues) {
    resolve(peer(QStringLiteral(" p1 "), QStringLiteral(" h "),
                 {QStringLiteral(" 10.0.0.2 "), QString(), QStringLiteral("10.0.0.2"),
                  QStringLiteral("10.0.0.3")}));
    ASSERT_EQ(connector->requests.size(), 1u);
    EXPECT_EQ(connector->requests[0],
              (LanPeerConnectionRequest{QStringLiteral("p1"),
                                        QStringLiteral("h"),
                                        {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")},
                                        4000}));
}

TEST_F(CoordinatorTest, FiltersWhatIsNotAConnectablePeer) {
    struct Case {
        const char* what;
        DiscoveredPeerService service;
        QString warning;
    };
    const std::vector<Case> cases = {
        {"empty id", peer(QStringLiteral("  ")), {}},
        {"this device", peer(QStringLiteral("me")), {}},
        {"port 0", peer(QStringLiteral("a"), QStringLiteral("h"), {}, 0),
         QStringLiteral("[Mdns] skip connect: invalid port, peer=a, port=0")},
        {"negative port", peer(QStringLiteral("b"), QStringLiteral("h"), {}, -1),
         QStringLiteral("[Mdns] skip connect: invalid port, peer=b, port=-1")},
        {"port above 65535", peer(QStringLiteral("c"), QStringLiteral("h"), {}, 70000),
         QStringLiteral("[Mdns] skip connect: invalid port, peer=c, port=70000")},
        {"no host or address",
         peer(QStringLiteral("d"), QStringLiteral(" "), {QStringLiteral(" ")}),
         QStringLiteral("[Mdns] skip connect: no host/ip, peer=d")},
    };
    for (const auto& c : cases) {
        logs.clear();
        resolve(c.service);
        EXPECT_TRUE(connector->requests.empty()) << c.what;
        // An empty warning means the skip must be silent, with no log line at all.
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(logs.appLog().empty()) << c.what;
        } else {
            EXPECT_TRUE(logs.has(LogLevel::warning, c.warning)) << c.what;
        }
    }
}

TEST_F(CoordinatorTest, HostOnlyOrAddressOnlyIsEnough) {
    // Host alone, or address alone, passes the host/ip check.
    resolve(peer(QStringLiteral("a"), QStringLiteral("h"), {}));
    resolve(peer(QStringLiteral("b"), QString(), {QStringLiteral("10.0.0.9")}));
    EXPECT_EQ(connector->requests.size(), 2u);
}

TEST_F(CoordinatorTest, ThrottlesRepeatsForThreeSeconds) {
    resolve(peer(QStringLiteral("p")));
    clock.advance(1000ms);
    resolve(peer(QStringLiteral("p")));  // updated 1 s later
    EXPECT_EQ(connector->requests.size(), 1u);
    // 1000 + 1999 = 2999 ms since the first attempt, still inside the throttle.
    clock.advance(1999ms);
    resolve(peer(QStringLiteral("p")));
    EXPECT_EQ(connector->requests.size(), 1u);
    clock.advance(1ms);  // exactly 3 s after the first attempt
    // The throttle counts from the first attempt, not from the held-back repeats, and ends at
    // exactly 3000 ms.
    resolve(peer(QStringLiteral("p")));
    EXPECT_EQ(connector->requests.size(), 2u);
}

// Peers announced once and never said gone: the attempts that no longer
// throttle anything are not kept.
TEST_F(CoordinatorTest, AttemptsPastTheThrottleAreNotKeptForPeersNeverLost) {
    struct Step {
        int peers;  // new ones, a millisecond apart
        std::chrono::milliseconds after;
        qsizetype rememberedAtMost;
    };
    // Rows give: 50 peers; 1000 more inside 3 s, so up to 1050 kept; after a 3 s gap, older
    // attempts may go, so at most 2000; another gap and 5000 peers spread over 5 s, so at most
    // 5000.
    const Step steps[] = {
        {50, 0ms, 50}, {1000, 0ms, 1050}, {1000, 3000ms, 2000}, {5000, 3000ms, 5000}};
    int made = 0;
    for (const Step& step : steps) {
        clock.advance(step.after);
        for (int i = 0; i < step.peers; ++i, ++made) {
            resolve(peer(QStringLiteral("p%1").arg(made)));
            clock.advance(1ms);
        }
        EXPECT_LE(coordinator->remembered(), step.rememberedAtMost) << made;
    }
    // Pruning must not block anyone: each distinct peer was connected once.
    EXPECT_EQ(connector->requests.size(), static_cast<size_t>(made));
    // A peer seen within the throttle is still held back.
    resolve(peer(QStringLiteral("p%1").arg(made - 1)));
    EXPECT_EQ(connector->requests.size(), static_cast<size_t>(made));
}

TEST_F(CoordinatorTest, LostPeerIsConnectedAgainAtOnce) {
    resolve(peer(QStringLiteral("p")));
    // The lost service's id is trimmed before lookup, so " p " clears the record for p.
    coordinator->handleLostService(peer(QStringLiteral(" p ")));
    resolve(peer(QStringLiteral("p")));
    EXPECT_EQ(connector->requests.size(), 2u);
}

TEST_F(CoordinatorTest, OneAttemptInFlightPerPeer) {
    // The gate keeps the connector's first attempt open until the test completes it.
    connector->gate.emplace();
    auto first = launch(coordinator->handleResolvedService(peer(QStringLiteral("p"))));
    // Past the throttle, but the core still works on the first attempt.
    clock.advance(5000ms);
    auto blocked = launch(coordinator->handleResolvedService(peer(QStringLiteral("p"))));
    // Past the throttle but still in flight: the call returns at once without a request.
    EXPECT_TRUE(blocked.done());
    EXPECT_EQ(connector->requests.size(), 1u);
    auto other = launch(coordinator->handleResolvedService(peer(QStringLiteral("q"))));
    EXPECT_EQ(connector->requests.size(), 2u);  // other peers connect at the same time
    // Releasing the gate finishes the first attempt; q's attempt, made after it, is done by then
    // too.
    connector->gate->complete(true);
    EXPECT_TRUE(first.done());
    EXPECT_TRUE(other.done());
    // With the first attempt done and 5 s past the throttle, p connects again.
    resolve(peer(QStringLiteral("p")));
    EXPECT_EQ(connector->requests.size(), 3u);
}

TEST_F(CoordinatorTest, FailureIsPassedOnAfterClearingInFlight) {
    connector->failure = DiscoveryFailure::stateError(QStringLiteral("core gone"));
    // The connector's failure is returned to the caller as is.
    EXPECT_EQ(resolve(peer(QStringLiteral("p"))), connector->failure);
    // Still throttled from the attempt, but no longer in flight.
    clock.advance(3000ms);
    resolve(peer(QStringLiteral("p")));
    // A second request proves the failed attempt no longer counted as in flight.
    EXPECT_EQ(connector->requests.size(), 2u);
}

}  // namespace
