// What strangers and known peers may cost, as plain counting: the offers a
// peer makes over time and the connections let in or dialled.
#include <gtest/gtest.h>

#include <chrono>

#include "net/peer_limits.h"

namespace plimo::net {
namespace {

using namespace std::chrono_literals;

TEST(OfferLedger, PacesOffersAndBytesPerPeerPerWindowTighterForStrangers) {
    const auto t0 = OfferLedger::Clock::time_point{} + 1h;
    OfferLedger ledger(10min, {2, 100}, {5, 1000}, {3, 150});
    struct Step {
        const char* what;
        const char* peer;
        bool known;
        uint32_t offers;
        uint64_t bytes;
        std::chrono::minutes at;
        bool taken;
    };
    const Step steps[] = {
        {"a first offer", "a", false, 1, 10, 0min, true},
        {"a second offer", "a", false, 1, 10, 1min, true},
        {"a third offer is one too many", "a", false, 1, 0, 2min, false},
        {"more previews than a stranger may keep", "b", false, 0, 101, 2min, false},
        {"previews within what it may keep", "b", false, 1, 100, 2min, true},
        {"a byte more", "b", false, 0, 1, 3min, false},
        {"all strangers together spent their offers", "c", false, 1, 0, 3min, false},
        {"a known peer has its own", "k", true, 5, 900, 3min, true},
        {"and its own limit", "k", true, 1, 0, 4min, false},
        {"a new window", "a", false, 2, 100, 11min, true},
        {"for all strangers too", "c", false, 1, 10, 11min, true},
        {"whose bytes are spent as well", "d", false, 0, 41, 12min, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(ledger.charge(step.peer, step.known, step.offers, step.bytes, t0 + step.at),
                  step.taken);
    }
}

TEST(ConnectionQuota, KnownPeersHaveRoomStrangersCannotKeep) {
    // Two incoming (two from one address) and one dialled, and one more of each for known peers.
    ConnectionQuota quota(2, 2, 1, 1);
    EXPECT_TRUE(quota.admitIncoming(1, "a"));
    EXPECT_TRUE(quota.admitIncoming(2, "a"));
    EXPECT_FALSE(quota.admitIncoming(3, "a"));  // one address's share
    EXPECT_TRUE(quota.admitIncoming(4, "b"));   // into the room, its peer not known yet
    EXPECT_FALSE(quota.admitIncoming(5, "c"));
    EXPECT_TRUE(quota.settleIncoming(1, false));
    EXPECT_TRUE(quota.settleIncoming(2, false));
    EXPECT_FALSE(quota.settleIncoming(4, false));  // a third stranger
    quota.release(4);
    EXPECT_TRUE(quota.admitIncoming(6, "c"));
    EXPECT_TRUE(quota.settleIncoming(6, true));  // a known peer leaves the strangers' room
    EXPECT_TRUE(quota.admitIncoming(7, "d"));
    quota.release(1);
    EXPECT_TRUE(quota.admitIncoming(8, "a"));

    EXPECT_TRUE(quota.admitOutgoing(10, false));
    EXPECT_FALSE(quota.admitOutgoing(11, false));
    EXPECT_TRUE(quota.admitOutgoing(12, true));
    EXPECT_FALSE(quota.admitOutgoing(13, true));
    quota.release(10);
    EXPECT_TRUE(quota.admitOutgoing(14, true));
}

}  // namespace
}  // namespace plimo::net
