// What strangers and known peers may cost, as plain counting: the offers a
// peer makes over time and the connections let in or dialled.
#include <gtest/gtest.h>

#include <chrono>

#include "net/peer_limits.h"
#include "net/refusal_log.h"

namespace plimo::net {
namespace {

using namespace std::chrono_literals;

// The window is 10 minutes. The pairs are {offers, bytes} for one stranger, for one known peer,
// and for all strangers together. A refused charge spends nothing: b asks for 101 bytes and is
// refused, then asks for 100 and is allowed. c is refused because a's two offers and b's one
// already make the strangers' shared 3. In the new window, a and c spend 100 + 10 = 110 of the
// shared 150 bytes, so d's 41 bytes (which would make 151) are refused.
TEST(OfferLedger, PacesOffersAndBytesPerPeerPerWindowTighterForStrangers) {
    // Starts an hour after the clock's zero point, so every step time lies well past it.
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

TEST(OfferLedger, AKnownPeerIsHeldToItsEntriesPerWindowAndOverTheLongerWindow) {
    const auto t0 = OfferLedger::Clock::time_point{} + 1h;
    // Each triple adds entries to {offers, bytes, entries}. The last triple gives limits over a 24
    // hour window, and these steps apply it to the known peer. Entries run 50 + 50 + 20 = 120,
    // which spends the day's entries. Bytes run 10 + 10 + 1 = 21, so the 1000 bytes at 50 minutes
    // fit the window's 1000 but make 1021 against the day's 1020, and are refused.
    OfferLedger ledger(10min, {2, 100, 10}, {100, 1000, 50}, {3, 150, 20}, 24h, {1000, 1020, 120});
    struct Step {
        const char* what;
        bool known;
        uint64_t bytes;
        uint64_t entries;
        std::chrono::minutes at;
        bool taken;
    };
    const Step steps[] = {
        {"a stranger's entries", false, 0, 10, 0min, true},
        {"one more is over its window", false, 0, 1, 1min, false},
        {"a known peer's entries", true, 0, 50, 0min, true},
        {"over its window", true, 0, 1, 1min, false},
        {"a new window", true, 10, 50, 10min, true},
        {"and the last of the day's entries", true, 10, 20, 20min, true},
        {"the day's entries are spent, whatever the window", true, 0, 1, 30min, false},
        {"bytes are still counted", true, 1, 0, 40min, true},
        {"a window's bytes past the day's", true, 1000, 0, 50min, false},
        {"the next day", true, 1000, 50, 25h, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // The peer key follows known, and no offers are charged, so only bytes and entries are
        // tested.
        EXPECT_EQ(ledger.charge(step.known ? "k" : "s", step.known, 0, step.bytes, t0 + step.at,
                                step.entries),
                  step.taken);
    }
}

TEST(ConnectionQuota, KnownPeersHaveRoomStrangersCannotKeep) {
    // Two incoming (two from one address) and one dialled, and one more of each for known peers.
    ConnectionQuota quota(2, 2, 1, 1);
    EXPECT_TRUE(quota.admitIncoming(1, "a"));
    EXPECT_TRUE(quota.admitIncoming(2, "a"));
    // Two connections from "a" are already in, which is that address's share, so a third is
    // refused.
    EXPECT_FALSE(quota.admitIncoming(3, "a"));  // one address's share
    EXPECT_TRUE(quota.admitIncoming(4, "b"));   // into the room, its peer not known yet
    EXPECT_FALSE(quota.admitIncoming(5, "c"));
    EXPECT_TRUE(quota.settleIncoming(1, false));
    EXPECT_TRUE(quota.settleIncoming(2, false));
    // 1 and 2 have settled as strangers and fill the strangers' room of two, so 4 cannot settle as
    // a third.
    EXPECT_FALSE(quota.settleIncoming(4, false));  // a third stranger
    quota.release(4);
    EXPECT_TRUE(quota.admitIncoming(6, "c"));
    EXPECT_TRUE(quota.settleIncoming(6, true));  // a known peer leaves the strangers' room
    EXPECT_TRUE(quota.admitIncoming(7, "d"));
    quota.release(1);
    // Releasing 1 leaves "a" with one connection, which makes room for 8.
    EXPECT_TRUE(quota.admitIncoming(8, "a"));

    // Outgoing connections have one place for strangers and one more for known peers. A released
    // dial frees its place.
    EXPECT_TRUE(quota.admitOutgoing(10, false));
    EXPECT_FALSE(quota.admitOutgoing(11, false));
    EXPECT_TRUE(quota.admitOutgoing(12, true));
    EXPECT_FALSE(quota.admitOutgoing(13, true));
    quota.release(10);
    EXPECT_TRUE(quota.admitOutgoing(14, true));
}

TEST(ConnectionQuota, AConnectionSilentPastTheGraceGivesItsPlaceToANewcomer) {
    const auto t0 = ConnectionQuota::Clock::time_point{} + 1h;
    // The fifth argument is the grace: an unsettled incoming connection silent at least this long
    // may give way to a newcomer.
    ConnectionQuota quota(2, 2, 1, 1, 2s);
    std::optional<uint64_t> gaveWay;
    EXPECT_TRUE(quota.admitIncoming(1, "a", t0, &gaveWay));
    EXPECT_TRUE(quota.admitIncoming(2, "b", t0 + 1s, &gaveWay));
    EXPECT_TRUE(quota.admitIncoming(3, "c", t0 + 1s, &gaveWay));
    EXPECT_TRUE(quota.settleIncoming(3, false));
    // Full, and nobody silent for long enough.
    EXPECT_FALSE(quota.admitIncoming(4, "d", t0 + 1500ms, &gaveWay));
    EXPECT_FALSE(gaveWay);
    // The oldest silent one gives way (a peer that said who it is never does).
    EXPECT_TRUE(quota.admitIncoming(5, "d", t0 + 3s, &gaveWay));
    EXPECT_EQ(gaveWay, std::optional<uint64_t>(1));
    gaveWay.reset();
    EXPECT_TRUE(quota.admitIncoming(6, "d", t0 + 3s, &gaveWay));
    EXPECT_EQ(gaveWay, std::optional<uint64_t>(2));
    gaveWay.reset();
    // Only 5 and 6, admitted this instant, are unsettled now, and neither has been silent long
    // enough, so 7 is refused.
    EXPECT_FALSE(quota.admitIncoming(7, "e", t0 + 3s, &gaveWay));
    quota.release(1);  // closed by its caller: no longer counted
    // 1 already left the count when it gave way, so releasing it frees no room.
    EXPECT_FALSE(quota.admitIncoming(8, "e", t0 + 3s, &gaveWay));
    // A known peer's hello leaves the count, and its room is free again.
    EXPECT_TRUE(quota.settleIncoming(5, true));
    EXPECT_TRUE(quota.admitIncoming(9, "e", t0 + 3s, &gaveWay));
    EXPECT_FALSE(gaveWay);
}

TEST(RefusalLog, LinesOfManyKeysAreCountedTogetherPastTheShareOfAnInterval) {
    const auto t0 = RefusalLog::Time{} + 1h;
    // The arguments are the interval, the words the summary line is built from, and a share of 2
    // keys per interval. Keys past that share are counted together as "other peers". At 10
    // seconds, the two lines owed for c and d come out as one count, then a's own count of 1, then
    // a3.
    RefusalLog log(10s, "refused", "frames", "peers", 2);
    struct Step {
        const char* what;
        const char* key;
        const char* line;
        std::chrono::seconds at;
        std::vector<std::string> logged;
    };
    const std::vector<Step> steps = {
        {"a first key in full", "a", "a1", 0s, {"a1"}},
        {"again within the interval: counted", "a", "a2", 1s, {}},
        {"a second key in full", "b", "b1", 1s, {"b1"}},
        {"a third key is over the share", "c", "c1", 2s, {}},
        {"and a fourth", "d", "d1", 2s, {}},
        {"a new interval: the counts, then the line",
         "a",
         "a3",
         10s,
         {"[PeerNetwork] refused 2 more frames from other peers",
          "[PeerNetwork] refused 1 more frames from a", "a3"}},
        {"a key's own interval", "b", "b2", 12s, {"b2"}},
        {"counted", "b", "b3", 13s, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(log.note(step.key, step.line, t0 + step.at), step.logged);
    }
    // Owed counts come out once due, and the key is dropped.
    EXPECT_TRUE(log.due(t0 + 15s).empty());
    // b's interval began at 12 seconds, so by 22 seconds it is over and b3's count is owed. Once
    // it is given, the key is gone and forget("b") finds nothing.
    EXPECT_EQ(log.due(t0 + 22s),
              std::vector<std::string>{"[PeerNetwork] refused 1 more frames from b"});
    EXPECT_FALSE(log.forget("b"));
}

}  // namespace
}  // namespace plimo::net
