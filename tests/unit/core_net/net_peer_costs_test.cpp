// What a hostile peer can make this device read, hold and log beyond what a
// frame costs: the chunk digests of its files, the connection places kept for
// known devices, the log, and a known device's offers over time. Each peer
// here is scripted by hand against a real PeerNetwork.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/chunk_repair.h"
#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

bool logged(TestPeer& peer, const std::string& text) {
    return peer.rec().waitUntil([&] {
        return std::any_of(
            peer.rec().logs.begin(), peer.rec().logs.end(),
            [&](const std::string& line) { return line.find(text) != std::string::npos; });
    });
}

void helloAndWait(RawPeer& raw, TestPeer& victim, const std::string& from = {}) {
    ASSERT_TRUE(raw.connect(victim.port(), from));
    raw.sendHello(raw.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] {
        return std::any_of(victim.rec().connected.begin(), victim.rec().connected.end(),
                           [&](const PeerInfo& p) { return p.peerId == raw.id(); });
    }));
}

// The chunk digest answers the raw peer reads before the clipboard text `until`.
std::vector<std::string> digestAnswersBefore(RawPeer& raw, const std::string& until) {
    std::vector<std::string> answers;
    for (;;) {
        auto body = raw.readFrame();
        if (!body) {
            ADD_FAILURE() << "no \"" << until << "\"";
            return answers;
        }
        peer::Frame f;
        if ((*body)[0] != static_cast<uint8_t>(FrameKind::Message) ||
            !parseMessage(body->data(), body->size(), f)) {
            continue;  // the file's data
        }
        if (f.has_chunkdigests()) {
            answers.push_back(f.chunkdigests().digests());
        } else if (f.has_clipboard() && f.clipboard().text() == until) {
            return answers;
        }
    }
}

TEST(PeerCosts, ChunkDigestsAreReadOnlyForAFileTakenUpFromAPartialFileOncePerRun) {
    TestPeer victim("Victim");
    RawPeer raw;
    helloAndWait(raw, victim);
    constexpr uint64_t kSize = 4u << 20;
    constexpr uint64_t kId = 5;
    test::writeFile(victim.home() / "big.bin", test::patternBytes(kSize, 5));
    ASSERT_TRUE(victim.net()
                    .sendOffer(kId, raw.id(),
                               test::manifestOf({test::fileSource(victim.home() / "big.bin")}))
                    .ok());
    size_t asked = 0;
    auto asks = [&](uint32_t run, int count) {
        for (int i = 0; i < count; ++i) {
            peer::Frame f;
            f.mutable_chunkdigestsasked()->set_transferid(kId);
            f.mutable_chunkdigestsasked()->set_fileindex(0);
            f.mutable_chunkdigestsasked()->set_run(run);
            raw.sendFrame(f);
        }
        // Frames of one connection are taken in order: this one comes after them.
        peer::Frame text;
        text.mutable_clipboard()->set_text("asked");
        raw.sendFrame(text);
        ++asked;
        ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == asked; }));
    };

    // Offered, never accepted: every ask, for any run, is refused unread.
    asks(0, 100);
    asks(1, 100);
    EXPECT_TRUE(logged(victim, "chunk digests of transferId=5 not sent to " + raw.id()));
    ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "offered").ok());
    EXPECT_EQ(digestAnswersBefore(raw, "offered").size(), 0u);

    // Accepted and taken up from 1 MiB into the file: the asks of that run get one answer.
    peer::Frame resume;
    resume.mutable_resumefrom()->set_transferid(kId);
    resume.mutable_resumefrom()->set_run(1);
    resume.mutable_resumefrom()->set_offset(1u << 20);
    raw.sendFrame(resume);
    ASSERT_TRUE(victim.rec().waitState(kId, TransferState::Transferring));
    asks(1, 1);
    std::vector<std::string> answers;
    for (int round = 0; answers.empty() && round < 50; ++round) {
        ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "resumed").ok());
        auto more = digestAnswersBefore(raw, "resumed");
        answers.insert(answers.end(), more.begin(), more.end());
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].size(), chunkCountOf(kSize) * sizeof(FileDigest));
    asks(1, 100);
    ASSERT_TRUE(victim.net().sendClipboardText(raw.id(), "again").ok());
    EXPECT_EQ(digestAnswersBefore(raw, "again").size(), 0u);
}

}  // namespace
}  // namespace plimo::net
