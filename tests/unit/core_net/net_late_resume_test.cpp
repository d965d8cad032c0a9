// Asks of the receiver (ResumeFrom) that come late, or over a connection that
// is not the peer's main one: the sender goes on with the run under way, so
// that only what was in flight is ever sent again.
#include <gtest/gtest.h>

#include <map>

#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

constexpr uint64_t kTransferId = 4101;
constexpr size_t kFileSize = 32u << 20;
// Little in flight between the sender and the receiver, so that a late ask
// reaches the sender long before the file's end has gone out.
constexpr int kReceiveBuffer = 64 << 10;

peer::Frame resumeFrom(uint64_t transferId, uint32_t run, uint64_t offset) {
    peer::Frame f;
    auto* r = f.mutable_resumefrom();
    r->set_transferid(transferId);
    r->set_fileindex(0);
    r->set_offset(offset);
    r->set_run(run);
    return f;
}

class LateResumeFrom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(receiver.connect(sender.port(), {}, kReceiveBuffer));
        receiver.sendHello(receiver.id());
        ASSERT_TRUE(sender.rec().waitUntil([&] {
            for (const auto& p : sender.rec().connected) {
                if (p.peerId == receiver.id()) {
                    return true;
                }
            }
            return false;
        }));
        test::writeFile(sender.home() / "big.bin", test::patternBytes(kFileSize, 61));
        const Result offered =
            sender.net().sendOffer(kTransferId, receiver.id(),
                                   test::manifestOf({test::fileSource(sender.home() / "big.bin")}));
        ASSERT_TRUE(offered.ok()) << offered.message;
    }

    bool logged(const std::string& text) {
        return sender.rec().waitUntil([&] {
            for (const auto& line : sender.rec().logs) {
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    TestPeer sender{"Sender"};
    RawPeer receiver;
};

// The receiver asked for run 3 after a reconnect; its ask for run 2, from the
// connection before, comes after it. The sender goes on with run 3 to the
// end and sends nothing of run 2 (which the receiver would drop unwritten).
TEST_F(LateResumeFrom, AnOlderRunSendsNothingAgain) {
    constexpr uint64_t kHeld = 8u << 20;
    receiver.sendFrame(resumeFrom(kTransferId, 3, kHeld));
    std::map<uint32_t, uint64_t> bytesOfRun;
    bool lateAskSent = false;
    uint32_t lastRun = 0;
    while (lastRun == 0) {
        auto body = receiver.readFrame();
        ASSERT_TRUE(body) << "the file did not come to its end";
        if ((*body)[0] != static_cast<uint8_t>(FrameKind::Data)) {
            continue;
        }
        size_t payloadOffset = 0;
        auto header = parseDataHeader(body->data(), body->size(), payloadOffset);
        ASSERT_TRUE(header);
        bytesOfRun[header->run] += body->size() - payloadOffset;
        if (!lateAskSent) {
            receiver.sendFrame(resumeFrom(kTransferId, 2, kHeld));
            lateAskSent = true;
        }
        if (header->last) {
            lastRun = header->run;
        }
    }
    EXPECT_EQ(lastRun, 3u);
    EXPECT_EQ(bytesOfRun[3], kFileSize - kHeld);
    EXPECT_EQ(bytesOfRun[2], 0u) << "bytes sent again for a stale run";
    EXPECT_TRUE(logged("send from file 0 offset 8388608 (run 3), 0 bytes already sent go again"));
    EXPECT_TRUE(logged("stale ResumeFrom of run 2 ignored (run 3 under way)"));
}

// A ResumeFrom over a lane (as one read from a connection being replaced)
// starts nothing: the offer still waits for its answer.
TEST_F(LateResumeFrom, OneOverAnotherConnectionStartsNothing) {
    RawPeer lane(receiver);
    ASSERT_TRUE(lane.connect(sender.port()));
    lane.sendHello(receiver.id(), kPeerProtocolVersion, [](peer::Hello& h) { h.set_lane(1); });
    ASSERT_TRUE(logged("data lane 1 to " + receiver.id()));
    lane.sendFrame(resumeFrom(kTransferId, 1, 0));
    // Answered once the ResumeFrom before it was taken in.
    constexpr uint64_t kUnknown = 999;
    peer::Frame query;
    query.mutable_control()->set_transferid(kUnknown);
    query.mutable_control()->set_action(peer::Control::QUERY);
    lane.sendFrame(query);
    for (;;) {
        auto body = receiver.readFrame();
        ASSERT_TRUE(body) << "no answer to the query";
        peer::Frame answer;
        if ((*body)[0] == static_cast<uint8_t>(FrameKind::Message) &&
            parseMessage(body->data(), body->size(), answer) && answer.has_control() &&
            answer.control().transferid() == kUnknown) {
            break;
        }
    }
    EXPECT_EQ(sender.net().pause(kTransferId).code, ErrorCode::InvalidState) << "it runs";
    EXPECT_TRUE(logged("stale ResumeFrom of run 1 ignored (not the main connection)"));
}

}  // namespace
}  // namespace plimo::net
