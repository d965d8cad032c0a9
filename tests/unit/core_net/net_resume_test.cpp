// Where transfers go on after a pause or a lost link: the position a resume
// starts at, who may resume a pause, and that a silent link counts as lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "net_test_support.h"

namespace plimo::net {
namespace {

using test::readFile;
using test::TestPeer;
using test::writeFile;

class ResumeTest : public ::testing::Test {
protected:
    explicit ResumeTest(test::TestPeerOptions options = {})
        : a("Sender", options), b("Receiver", options) {}

    void SetUp() override {
        proxy = std::make_unique<test::TcpProxy>(b.port());
        a.connectTo(b, proxy->port());
    }

    uint64_t offer(const Manifest& m) {
        const uint64_t id = nextId++;
        const Result r = a.net().sendOffer(id, b.id(), m);
        EXPECT_TRUE(r.ok()) << r.message;
        EXPECT_TRUE(b.rec().waitUntil([&] {
            for (const auto& o : b.rec().offers) {
                if (o.transferId == id) {
                    return true;
                }
            }
            return false;
        }));
        return id;
    }

    // Waits until the receiver's partial file holds at least `bytes`.
    bool partialHolds(uint64_t bytes) {
        return b.rec().waitUntil([&] {
            for (const auto& partial : test::partialFiles(b.downloads())) {
                std::error_code ec;
                if (std::filesystem::file_size(partial, ec) >= bytes) {
                    return true;
                }
            }
            return false;
        });
    }

    void expectBoth(uint64_t id, TransferState state,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        EXPECT_TRUE(a.rec().waitState(id, state, timeout)) << "sender";
        EXPECT_TRUE(b.rec().waitState(id, state, timeout)) << "receiver";
    }

    // bytesDone of the n-th Transferring report (1-based), 0 when there is none.
    static uint64_t nthTransferring(test::Recorder& rec, uint64_t id, int n) {
        for (const auto& s : rec.states(id)) {
            if (s.state == TransferState::Transferring && --n == 0) {
                return s.bytesDone;
            }
        }
        return 0;
    }

    TestPeer a;
    TestPeer b;
    std::unique_ptr<test::TcpProxy> proxy;
    uint64_t nextId = 3001;
};

TEST_F(ResumeTest, DropInTheSecondFileResumesAtThatFilesOffset) {
    const size_t firstSize = (3u << 20) + 7;
    const size_t secondSize = 16u << 20;
    writeFile(a.home() / "one.bin", test::patternBytes(firstSize, 41));
    writeFile(a.home() / "two.bin", test::patternBytes(secondSize, 42));
    writeFile(a.home() / "three.bin", test::patternBytes(300'000, 43));
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "one.bin"),
                                                test::fileSource(a.home() / "two.bin"),
                                                test::fileSource(a.home() / "three.bin")}));
    proxy->holdUpstreamAfter(firstSize + (4u << 20));
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(
        b.rec().waitUntil([&] { return std::filesystem::exists(b.downloads() / "one.bin"); }));
    ASSERT_TRUE(partialHolds(1u << 20));
    const uint64_t sentBeforeCut = proxy->waitUpstreamHeld();
    proxy->cutAll();
    expectBoth(id, TransferState::Paused);
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(test::snapshot(b.downloads()), test::snapshot(a.home()));

    // Both count the first file whole and the second from where it was cut.
    const uint64_t resumedAt = nthTransferring(b.rec(), id, 2);
    EXPECT_GE(resumedAt, firstSize + (1u << 20));
    EXPECT_LT(resumedAt, firstSize + secondSize);
    EXPECT_EQ(nthTransferring(a.rec(), id, 2), resumedAt);
    const uint64_t total = firstSize + secondSize + 300'000;
    EXPECT_LT(proxy->upstreamBytes() - sentBeforeCut, total - resumedAt + (256u << 10));
}

// One side pauses, the other resumes; the pause is lifted on both and the
// file arrives whole.
class PauseResumedByTheOtherSide : public ResumeTest, public ::testing::WithParamInterface<Side> {};

INSTANTIATE_TEST_SUITE_P(Pauser, PauseResumedByTheOtherSide,
                         ::testing::Values(Side::Sender, Side::Receiver),
                         [](const ::testing::TestParamInfo<Side>& info) {
                             return info.param == Side::Sender ? std::string("Sender")
                                                               : std::string("Receiver");
                         });

TEST_P(PauseResumedByTheOtherSide, TransferCompletes) {
    const Side pauser = GetParam();
    const std::string content = test::patternBytes(16u << 20, 44);
    writeFile(a.home() / "big.bin", content);
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
    proxy->holdUpstreamAfter(1u << 20);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(partialHolds(256u << 10));
    PeerNetwork& pausing = pauser == Side::Sender ? a.net() : b.net();
    PeerNetwork& resuming = pauser == Side::Sender ? b.net() : a.net();
    ASSERT_TRUE(pausing.pause(id).ok());
    // A sender told late could push the whole file through once the link
    // opens, and the transfer would complete instead of pausing.
    if (pauser == Side::Receiver) {
        ASSERT_TRUE(a.rec().waitState(id, TransferState::Paused, std::chrono::seconds(20)));
    }
    proxy->release();
    expectBoth(id, TransferState::Paused);
    for (auto* peer : {&a, &b}) {
        const auto paused = peer->rec().lastState(id);
        EXPECT_EQ(paused->pauseReason, PauseReason::Manual);
        EXPECT_EQ(paused->pausedBy, pauser);
    }
    ASSERT_TRUE(resuming.resume(id).ok());
    expectBoth(id, TransferState::Completed);
    for (auto* peer : {&a, &b}) {
        EXPECT_NE(nthTransferring(peer->rec(), id, 2), 0u) << "resumed on both sides";
    }
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
}

// A pause shows on both sides what the receiver has written: the sender
// counts what the receiver confirmed, not what it sent, and frames still on
// their way when it paused count once they are written.
class PausedCount : public ResumeTest, public ::testing::WithParamInterface<Side> {
protected:
    uint64_t partialSize() {
        uint64_t size = 0;
        for (const auto& partial : test::partialFiles(b.downloads())) {
            std::error_code ec;
            size += std::filesystem::file_size(partial, ec);
        }
        return size;
    }

    // Both sides report the bytes in the receiver's partial file.
    bool bothShowThePartialFile(uint64_t id) {
        return a.rec().waitUntil([&] {
            std::lock_guard lock(b.rec().mu);
            const uint64_t written = partialSize();
            return written > 0 && a.rec().progress[id] == written &&
                   b.rec().progress[id] == written;
        });
    }

    std::string shown(uint64_t id) {
        std::lock_guard lockA(a.rec().mu);
        std::lock_guard lockB(b.rec().mu);
        return "sender " + std::to_string(a.rec().progress[id]) + ", receiver " +
               std::to_string(b.rec().progress[id]) + ", on disk " + std::to_string(partialSize());
    }
};

INSTANTIATE_TEST_SUITE_P(Pauser, PausedCount, ::testing::Values(Side::Receiver, Side::Sender),
                         [](const ::testing::TestParamInfo<Side>& info) {
                             return info.param == Side::Sender ? std::string("Sender")
                                                               : std::string("Receiver");
                         });

TEST_P(PausedCount, BothSidesShowWhatTheReceiverWrote) {
    const std::string content = test::patternBytes(16u << 20, 45);
    writeFile(a.home() / "big.bin", content);
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
    // The sender's frames pile up in front of the receiver.
    proxy->holdUpstreamAfter(2u << 20);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(partialHolds(1u << 20));
    proxy->waitUpstreamHeld();
    const bool byReceiver = GetParam() == Side::Receiver;
    PeerNetwork& pausing = byReceiver ? b.net() : a.net();
    ASSERT_TRUE(pausing.pause(id).ok());
    if (byReceiver) {
        // The receiver's notice and counts come back past the held frames.
        expectBoth(id, TransferState::Paused);
        EXPECT_TRUE(bothShowThePartialFile(id)) << shown(id);
    }

    // What was on its way lands while paused (the sender's notice with it).
    proxy->release();
    expectBoth(id, TransferState::Paused);
    EXPECT_TRUE(bothShowThePartialFile(id)) << shown(id);

    ASSERT_TRUE(pausing.resume(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
}

// A link over which nothing comes any more (no data, no pings) counts as
// lost after the idle timeout: both sides pause, then go on once it is back.
// The proxy holds the link silent for as long as the test waits, so the limit
// need not be short: it is long enough that the stalls of a loaded machine
// before and after the hold are not taken for silence.
class SilentLinkTest : public ResumeTest {
protected:
    static constexpr std::chrono::milliseconds kLimit{10000};
    static test::TestPeerOptions limited() {
        test::TestPeerOptions o;
        o.idleTimeout = kLimit;
        return o;
    }
    SilentLinkTest() : ResumeTest(limited()) {}
};

TEST_F(SilentLinkTest, PausesBothSidesThenGoesOn) {
    const std::string content = test::patternBytes(16u << 20, 45);
    writeFile(a.home() / "big.bin", content);
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
    proxy->holdUpstreamAfter(1u << 20);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(partialHolds(256u << 10));
    proxy->holdDownstreamAfter(0);
    expectBoth(id, TransferState::Paused, kLimit + std::chrono::seconds(20));
    EXPECT_EQ(b.rec().lastState(id)->pauseReason, PauseReason::Unknown);
    const auto partials = test::partialFiles(b.downloads());
    ASSERT_EQ(partials.size(), 1u);
    const uint64_t held = std::filesystem::file_size(partials[0]);
    proxy->release();
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
    // Both go on from what the partial file held, not from a count recorded before.
    EXPECT_EQ(nthTransferring(b.rec(), id, 2), held);
    EXPECT_EQ(nthTransferring(a.rec(), id, 2), held);
}

// With the product's limit, a link that drops for less than it keeps its
// transfers going although TCP's back-off holds its bytes back past the
// limit; one that stays down longer pauses them. A paced sender keeps the
// transfer running when the link drops. A side whose fresh connection gets
// through gives a silent link twice the limit, and a loaded machine may start
// that connection late enough to get through as the drop ends: the long drop
// is long enough that the back-off then still holds the bytes back past that,
// with a margin of seconds for a side whose silence check runs late.
struct LinkDrop {
    std::chrono::milliseconds length;
    bool pauses;
};

void PrintTo(const LinkDrop& drop, std::ostream* os) {
    *os << drop.length.count() << " ms";
}

class LinkDropTest : public ResumeTest, public ::testing::WithParamInterface<LinkDrop> {
protected:
    static test::TestPeerOptions productLimit() {
        test::TestPeerOptions o;
        o.idleTimeout = kIdleTimeout;
        return o;
    }
    LinkDropTest() : ResumeTest(productLimit()) {}
};

TEST_P(LinkDropTest, PausesOnlyWhenLongerThanTheLimit) {
    const std::string content = test::patternBytes(8u << 20, 46);
    writeFile(a.home() / "big.bin", content);
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
    proxy->limitUpstreamRate(2u << 20);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(partialHolds(1u << 20));
    proxy->dropLink(GetParam().length);
    expectBoth(id, TransferState::Completed, std::chrono::seconds(60));
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
    for (TestPeer* side : {&a, &b}) {
        bool paused = false;
        for (const auto& change : side->rec().states(id)) {
            paused = paused || change.state == TransferState::Paused;
        }
        EXPECT_EQ(paused, GetParam().pauses) << (side == &a ? "sender" : "receiver");
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LinkDropTest,
                         ::testing::Values(LinkDrop{std::chrono::seconds(2), false},
                                           LinkDrop{std::chrono::seconds(9), true}),
                         [](const auto& info) {
                             return std::to_string(info.param.length.count()) + "ms";
                         });

// A sender's cancel made as the link goes down reaches the receiver on the
// link that comes back: it goes from paused straight to cancelled, and never
// reads the transfer going on again in between.
TEST_F(LinkDropTest, ACancelMetOnTheLinkBackIsToldStraightAfterThePause) {
    writeFile(a.home() / "big.bin", test::patternBytes(8u << 20, 47));
    const uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
    proxy->limitUpstreamRate(2u << 20);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(partialHolds(1u << 20));
    proxy->dropLink(std::chrono::seconds(7));
    ASSERT_TRUE(a.net().cancel(id).ok());
    expectBoth(id, TransferState::Cancelled, std::chrono::seconds(60));
    std::vector<TransferState> told;
    for (const auto& change : b.rec().states(id)) {
        told.push_back(change.state);
    }
    const auto paused = std::find(told.begin(), told.end(), TransferState::Paused);
    ASSERT_NE(paused, told.end()) << "the receiver never found the link lost";
    // Paused again when a connection made meanwhile goes too, but never going on.
    EXPECT_EQ(std::find(paused, told.end(), TransferState::Transferring), told.end())
        << "told going on after the pause";
    EXPECT_EQ(told.back(), TransferState::Cancelled);
    EXPECT_TRUE(b.rec().waitUntil([&] { return test::partialFiles(b.downloads()).empty(); }));
    EXPECT_FALSE(std::filesystem::exists(b.downloads() / "big.bin"));
}

}  // namespace
}  // namespace plimo::net
