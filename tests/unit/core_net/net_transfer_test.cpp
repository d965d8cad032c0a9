// Transfers between two peer networks on 127.0.0.1, the sender dialling the
// receiver through a proxy that can hold back or cut the sender's traffic.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "net/chunked_digest.h"
#include "net/safe_names.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

using test::readFile;
using test::snapshot;
using test::TestPeer;
using test::writeFile;

// Larger than what can be in flight while the proxy holds the sender's traffic.
constexpr size_t kBig = 16u << 20;

// Fixture with two peers: a sends and b receives. The constructor takes the receiver's options
// first, but a is declared first and so is built first whatever the init list says. SetUp puts a
// proxy in front of b and has a dial through it, so a's traffic to b (upstream) and b's answers
// (downstream) both cross the proxy.
class TransferTest : public ::testing::Test {
protected:
    explicit TransferTest(test::TestPeerOptions receiverOptions = {},
                          test::TestPeerOptions senderOptions = {})
        : a("Sender", senderOptions), b("Receiver", receiverOptions) {}

    void SetUp() override {
        // The proxy is made here, not in the constructor, because it needs b's port and must exist
        // before a dials.
        proxy = std::make_unique<test::TcpProxy>(b.port());
        a.connectTo(b, proxy->port());
    }

    // Ids come from nextId, which starts at 1001 and rises by one per offer, so ids are never 0
    // (sendOffer refuses 0). The wait only reports a failure with EXPECT, so the id is returned
    // even if b never saw the offer, and the test fails at its next check.
    uint64_t offer(const Manifest& m) {
        uint64_t id = nextId++;
        Result r = a.net().sendOffer(id, b.id(), m);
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

    // One big file, accepted, with the sender's traffic held so that the
    // receiver has part of it and waits for more.
    uint64_t startHeldTransfer(const std::string& content) {
        // The proxy lets about 1 MiB of a's traffic through, then holds the rest. kBig is 16 MiB,
        // so the file cannot finish while the hold stands.
        writeFile(a.home() / "big.bin", content);
        uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
        proxy->holdUpstreamAfter(1u << 20);
        EXPECT_TRUE(b.net().acceptOffer(id).ok());
        // On disk rather than by progress reports: those are throttled, and
        // the last ones before the hold may be left out.
        EXPECT_TRUE(b.rec().waitUntil([&] {
            for (const auto& partial : test::partialFiles(b.downloads())) {
                // 256 KiB is well under the 1 MiB let through, so a partial file of that size
                // shows the transfer is running and now starved.
                if (std::filesystem::file_size(partial) >= (256u << 10)) {
                    return true;
                }
            }
            return false;
        }));
        return id;
    }

    // Both waits run even if the first fails, so a failure names the side that did not reach the
    // state.
    void expectBoth(uint64_t id, TransferState state) {
        EXPECT_TRUE(a.rec().waitState(id, state)) << "sender";
        EXPECT_TRUE(b.rec().waitState(id, state)) << "receiver";
    }

    // `side` pauses a held transfer of big.bin, the held bytes go through,
    // then the same side resumes it to the end.
    void pauseThenResume(Side side, uint64_t id, const std::string& content) {
        // The same side pauses and later resumes, as the manual reason and pausedBy check below
        // require.
        PeerNetwork& actor = side == Side::Sender ? a.net() : b.net();
        ASSERT_TRUE(actor.pause(id).ok());
        // The held bytes are released only after the pause, so they arrive while both sides are
        // paused. The file must still not exist under its final name.
        proxy->release();
        expectBoth(id, TransferState::Paused);
        for (auto* peer : {&a, &b}) {
            // lastState returns a pointer that is dereferenced at once, which relies on expectBoth
            // having seen a state for this id.
            auto s = peer->rec().lastState(id);
            EXPECT_EQ(s->pauseReason, PauseReason::Manual);
            EXPECT_EQ(s->pausedBy, side);
        }
        EXPECT_FALSE(std::filesystem::exists(b.downloads() / "big.bin"));
        ASSERT_TRUE(actor.resume(id).ok());
        expectBoth(id, TransferState::Completed);
        // Resuming must finish the file byte for byte after bytes arrived during the pause.
        EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
    }

    TestPeer a;
    TestPeer b;
    std::unique_ptr<test::TcpProxy> proxy;
    // Next id for offer(); tests that send offers themselves take ids from it too, so ids never
    // repeat within a fixture.
    uint64_t nextId = 1001;
};

TEST_F(TransferTest, FolderTreeArrivesByteForByte) {
    // The tree has empty files, a nested file of odd length and an empty folder chain
    // (assets/unused), so empty entries must be recreated as well.
    auto src = a.home() / "project";
    writeFile(src / "readme.md", "hello");
    writeFile(src / "empty.txt", "");
    writeFile(src / "src" / "deep" / "code.cpp", test::patternBytes(300'001, 1));
    writeFile(src / "src" / "deep" / "nothing", "");
    std::filesystem::create_directories(src / "assets" / "unused");
    writeFile(a.home() / "single.bin", test::patternBytes(200'000, 2));
    writeFile(a.home() / "zero.bin", "");

    Manifest m =
        test::manifestOf({test::folderSource(src), test::fileSource(a.home() / "single.bin"),
                          test::fileSource(a.home() / "zero.bin")});
    uint64_t id = offer(m);
    {
        std::lock_guard lock(b.rec().mu);
        EXPECT_EQ(b.rec().offers.front().manifest.files.size(), m.files.size());
        EXPECT_TRUE(b.rec().offers.front().manifest.files.front().sourcePath.empty());
    }
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);

    // a.home() holds only the three sources, so its snapshot must equal the downloads folder
    // exactly.
    auto got = snapshot(b.downloads());
    auto want = snapshot(a.home());
    EXPECT_EQ(got, want);
    std::lock_guard lock(b.rec().mu);
    // completedFiles maps file id to final path. In this manifest id 1 is project/empty.txt, so
    // the receiver reports its path under the downloads folder.
    EXPECT_EQ(b.rec().completedFiles[id].size(), m.files.size());
    EXPECT_EQ(b.rec().completedFiles[id][1], (b.downloads() / "project" / "empty.txt").string());
    // The last progress value must equal the manifest's total size, and no partial files may be
    // left.
    EXPECT_EQ(b.rec().progress[id], m.totalSize());
    EXPECT_TRUE(test::partialFiles(b.downloads()).empty());
}

TEST_F(TransferTest, SenderLearnsWhichFilesArrived) {
    writeFile(a.home() / "one.txt", "1");
    writeFile(a.home() / "two.txt", "22");
    Manifest m = test::manifestOf(
        {test::fileSource(a.home() / "one.txt"), test::fileSource(a.home() / "two.txt")});
    uint64_t id = offer(m);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    // The sender learns of arrivals after the state change, so this waits for both entries. The
    // sender keys them by file id but gives its own source path.
    ASSERT_TRUE(a.rec().waitUntil([&] { return a.rec().completedFiles[id].size() == 2; }));
    std::lock_guard lock(a.rec().mu);
    EXPECT_EQ(a.rec().completedFiles[id][2], (a.home() / "two.txt").string());
}

// After a rejection the id is still known: accepting gives InvalidState, while an id never offered
// (999) gives UnknownTransfer.
TEST_F(TransferTest, RejectEndsBothSidesAndWritesNothing) {
    writeFile(a.home() / "a.txt", "abc");
    uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "a.txt")}));
    ASSERT_TRUE(b.net().rejectOffer(id).ok());
    expectBoth(id, TransferState::Cancelled);
    EXPECT_EQ(a.rec().lastState(id)->cancelReason, CancelReason::ReceiverRejected);
    EXPECT_EQ(b.rec().lastState(id)->cancelReason, CancelReason::ReceiverRejected);
    EXPECT_EQ(b.net().acceptOffer(id).code, ErrorCode::InvalidState);
    EXPECT_EQ(b.net().acceptOffer(999).code, ErrorCode::UnknownTransfer);
    EXPECT_TRUE(snapshot(b.downloads()).empty());
}

TEST_F(TransferTest, PreviewsReachTheReceiverWithinLimits) {
    writeFile(a.home() / "photo.jpg", "not really a photo");
    writeFile(a.home() / "notes.txt", "words");
    uint64_t id = offer(test::manifestOf(
        {test::fileSource(a.home() / "photo.jpg"), test::fileSource(a.home() / "notes.txt")}));
    // A 5002-byte image. Previews are keyed by the pair (transfer id, file id).
    const std::string image = "\xff\xd8" + test::patternBytes(5000, 9);
    ASSERT_TRUE(a.net().sendPreview(id, 1, image).ok());
    const auto key = std::make_pair(id, uint64_t{1});
    ASSERT_TRUE(b.rec().waitUntil([&] { return b.rec().previews.count(key) != 0; }));
    {
        std::lock_guard lock(b.rec().mu);
        EXPECT_EQ(b.rec().previews[key], image);
    }

    struct Refused {
        const char* what;
        uint64_t transferId;
        uint64_t fileId;
        std::string image;
        ErrorCode code;
    };
    // Refusals: an empty image; one byte over 2 MiB ((2u << 20) + 1); file id 3, which a two-file
    // manifest lacks; a transfer id never used. None of these may reach the receiver, which the
    // count of one at the end confirms.
    for (const auto& c : std::vector<Refused>{
             {"empty", id, 2, "", ErrorCode::InvalidArgument},
             {"too large", id, 2, std::string((2u << 20) + 1, 'x'), ErrorCode::InvalidArgument},
             {"no such file", id, 3, "x", ErrorCode::InvalidArgument},
             {"no such transfer", id + 100, 1, "x", ErrorCode::UnknownTransfer}}) {
        EXPECT_EQ(a.net().sendPreview(c.transferId, c.fileId, c.image).code, c.code) << c.what;
    }
    // Only the sender sends previews.
    EXPECT_EQ(b.net().sendPreview(id, 1, image).code, ErrorCode::UnknownTransfer);
    ASSERT_TRUE(b.net().rejectOffer(id).ok());
    expectBoth(id, TransferState::Cancelled);
    // Once the transfer has ended, a preview for a valid file is refused as InvalidState.
    EXPECT_EQ(a.net().sendPreview(id, 2, image).code, ErrorCode::InvalidState);
    std::lock_guard lock(b.rec().mu);
    EXPECT_EQ(b.rec().previews.size(), 1u);
}

TEST_F(TransferTest, AcceptingTwiceIsRefused) {
    writeFile(a.home() / "a.txt", "abc");
    uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "a.txt")}));
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    // The second accept comes while the first is still running and is refused as InvalidState. The
    // transfer still completes.
    EXPECT_EQ(b.net().acceptOffer(id).code, ErrorCode::InvalidState);
    expectBoth(id, TransferState::Completed);
}

// The first transfers of fresh networks start the file threads: offers both
// ways, accepted at the same time, all arrive whole.
TEST_F(TransferTest, FirstTransfersAcceptedAtOnceAllArrive) {
    // Odd sizes, and two.bin is one.bin's content less its first byte, so a mix-up between the two
    // files would show in the byte checks.
    const std::string fromA = test::patternBytes(3'000'001, 7);
    const std::string fromB = test::patternBytes(2'000'003, 8);
    writeFile(a.home() / "one.bin", fromA);
    writeFile(a.home() / "two.bin", fromA.substr(1));
    writeFile(b.home() / "back.bin", fromB);
    const uint64_t one = offer(test::manifestOf({test::fileSource(a.home() / "one.bin")}));
    const uint64_t two = offer(test::manifestOf({test::fileSource(a.home() / "two.bin")}));
    // This offer goes the other way, b to a. a.net() dialled through the proxy, and the offer
    // travels on that same link.
    const uint64_t back = nextId++;
    ASSERT_TRUE(
        b.net()
            .sendOffer(back, a.id(), test::manifestOf({test::fileSource(b.home() / "back.bin")}))
            .ok());
    ASSERT_TRUE(a.rec().waitUntil([&] {
        for (const auto& o : a.rec().offers) {
            if (o.transferId == back) {
                return true;
            }
        }
        return false;
    }));
    // Each thread spins on go before it accepts, so the three accepts start as close together as
    // possible. Each thread writes only results[i], so no lock is needed; join() orders those
    // writes before the checks.
    std::atomic<bool> go{false};
    std::vector<std::thread> accepting;
    std::vector<Result> results(3);
    const std::vector<std::pair<PeerNetwork*, uint64_t>> answers = {
        {&b.net(), one}, {&b.net(), two}, {&a.net(), back}};
    for (size_t i = 0; i < answers.size(); ++i) {
        accepting.emplace_back([&, i] {
            while (!go) {
                std::this_thread::yield();
            }
            results[i] = answers[i].first->acceptOffer(answers[i].second);
        });
    }
    go = true;
    for (auto& t : accepting) {
        t.join();
    }
    for (const Result& r : results) {
        EXPECT_TRUE(r.ok()) << r.message;
    }
    expectBoth(one, TransferState::Completed);
    expectBoth(two, TransferState::Completed);
    expectBoth(back, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "one.bin"), fromA);
    EXPECT_EQ(readFile(b.downloads() / "two.bin"), fromA.substr(1));
    EXPECT_EQ(readFile(a.downloads() / "back.bin"), fromB);
}

// Names the parameter "Sender" or "Receiver" in the test names.
std::string sideName(const ::testing::TestParamInfo<Side>& info) {
    return info.param == Side::Sender ? "Sender" : "Receiver";
}

// Each side gets fresh peers and a fresh proxy: bytes still in flight from an
// earlier transfer must not eat the next transfer's held budget.
class TransferBySide : public TransferTest, public ::testing::WithParamInterface<Side> {};

// Two instances, one per side that acts.
INSTANTIATE_TEST_SUITE_P(Sides, TransferBySide, ::testing::Values(Side::Sender, Side::Receiver),
                         sideName);

TEST_P(TransferBySide, CancelMidwayLeavesNoFile) {
    const Side side = GetParam();
    {
        uint64_t id = startHeldTransfer(test::patternBytes(kBig, 3));
        // Whichever side cancels, the other must report the same reason: BySender or ByReceiver.
        PeerNetwork& canceller = side == Side::Sender ? a.net() : b.net();
        ASSERT_TRUE(canceller.cancel(id).ok());
        // Releasing lets the held data and the cancel drain, so the cancel competes with real
        // bytes still in flight.
        proxy->release();
        expectBoth(id, TransferState::Cancelled);
        CancelReason want =
            side == Side::Sender ? CancelReason::BySender : CancelReason::ByReceiver;
        EXPECT_EQ(a.rec().lastState(id)->cancelReason, want);
        EXPECT_EQ(b.rec().lastState(id)->cancelReason, want);
        // A second cancel of an ended transfer is refused as InvalidState.
        EXPECT_EQ(canceller.cancel(id).code, ErrorCode::InvalidState);
        // Removal of the partial file happens on the file thread, after the state change.
        EXPECT_TRUE(b.rec().waitUntil([&] { return test::partialFiles(b.downloads()).empty(); },
                                      std::chrono::seconds(5)));
        EXPECT_FALSE(std::filesystem::exists(b.downloads() / "big.bin"));
    }
}

// The receiver verified and renamed everything before the sender's cancel
// reached it: the cancel comes too late and both sides end Completed.
TEST_F(TransferTest, CancelAfterTheReceiverCompletedEndsCompletedOnBothSides) {
    // 300,000 bytes fit in one burst once released.
    const std::string content = test::patternBytes(300'000, 7);
    writeFile(a.home() / "late.bin", content);
    uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "late.bin")}));
    // With a hold at 0, a's data stops at the proxy from the start, so the sender is Transferring
    // while the receiver has nothing.
    proxy->holdUpstreamAfter(0);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    ASSERT_TRUE(a.rec().waitState(id, TransferState::Transferring));
    // From here b's answers stay in the proxy. b can finish on its side, but a cannot learn of it
    // yet, so a's cancel is sent while a still thinks the transfer runs.
    proxy->holdDownstreamAfter(0);  // the receiver's answers stay in the proxy
    proxy->releaseUpstream();
    ASSERT_TRUE(b.rec().waitState(id, TransferState::Completed));
    ASSERT_TRUE(a.net().cancel(id).ok());
    proxy->releaseDownstream();
    // Once the answers go through, the sender must settle on Completed. The loop checks that no
    // Cancelled state was ever reported on its way there.
    expectBoth(id, TransferState::Completed);
    for (const auto& change : a.rec().states(id)) {
        EXPECT_NE(change.state, TransferState::Cancelled);
    }
    EXPECT_EQ(readFile(b.downloads() / "late.bin"), content);
}

// A cancel racing the last bytes, by either side: whichever wins, both sides
// agree, and the file is either complete under its name or gone entirely.
TEST_F(TransferTest, CancelRacingTheLastBytesEndsAlikeOnBothSides) {
    for (int round = 0; round < 6; ++round) {
        // Even rounds cancel from the sender, odd rounds from the receiver. Each round uses its
        // own file name and pattern seed, so a file left over from an earlier round cannot pass
        // the checks.
        const bool bySender = round % 2 == 0;
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string name = "race" + std::to_string(round) + ".bin";
        const std::string content = test::patternBytes(200'000, 20 + round);
        writeFile(a.home() / name, content);
        uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / name)}));
        proxy->holdUpstreamAfter(0);
        ASSERT_TRUE(b.net().acceptOffer(id).ok());
        ASSERT_TRUE(a.rec().waitState(id, TransferState::Transferring));
        // The hold is lifted just before the cancel, so the last bytes and the cancel are in
        // flight together.
        proxy->release();
        ASSERT_TRUE((bySender ? a.net() : b.net()).cancel(id).ok());
        // Waits for either end state, Completed or Cancelled, in the state log for this id,
        // because which one wins differs from run to run.
        auto ended = [](test::Recorder& rec, uint64_t transferId) {
            return rec.waitUntil([&] {
                for (const auto& c : rec.stateLog) {
                    if (c.transferId == transferId && (c.state == TransferState::Completed ||
                                                       c.state == TransferState::Cancelled)) {
                        return true;
                    }
                }
                return false;
            });
        };
        ASSERT_TRUE(ended(a.rec(), id));
        ASSERT_TRUE(ended(b.rec(), id));
        // The receiver's end is taken as the outcome, and the sender must agree with it.
        const TransferState end = b.rec().lastState(id)->state;
        EXPECT_EQ(a.rec().lastState(id)->state, end);
        // Partial files are removed on a separate thread, so the wait comes before the file
        // checks. Then the file is either whole under its name or absent.
        EXPECT_TRUE(b.rec().waitUntil([&] { return test::partialFiles(b.downloads()).empty(); },
                                      std::chrono::seconds(5)));
        if (end == TransferState::Completed) {
            EXPECT_EQ(readFile(b.downloads() / name), content);
        } else {
            EXPECT_FALSE(std::filesystem::exists(b.downloads() / name));
        }
    }
}

TEST_P(TransferBySide, PauseAndResume) {
    const std::string content = test::patternBytes(kBig, 4);
    // startHeldTransfer runs first, so the pause always hits a transfer that is held part way.
    pauseThenResume(GetParam(), startHeldTransfer(content), content);
}

TEST_F(TransferTest, EitherSideMayResumeAPause) {
    const std::string content = test::patternBytes(kBig, 5);
    uint64_t id = startHeldTransfer(content);
    ASSERT_TRUE(b.net().pause(id).ok());
    proxy->release();
    expectBoth(id, TransferState::Paused);
    // Pausing an already paused transfer from the other side gives Ok, not an error.
    EXPECT_EQ(a.net().pause(id).code, ErrorCode::Ok);  // already paused
    // The sender resumes a pause the receiver made.
    ASSERT_TRUE(a.net().resume(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
}

TEST_F(TransferTest, DroppedConnectionResumesWithoutResendingFinishedBytes) {
    const std::string content = test::patternBytes(kBig, 6);
    uint64_t id = startHeldTransfer(content);
    // waitUpstreamHeld gives the count of upstream bytes passed before the hold. It is the base
    // for counting what is sent after the cut.
    uint64_t sentBeforeCut = proxy->waitUpstreamHeld();
    proxy->cutAll();
    // A lost connection pauses both sides with reason Unknown and pausedBy None, unlike a manual
    // pause.
    expectBoth(id, TransferState::Paused);
    EXPECT_EQ(b.rec().lastState(id)->pauseReason, PauseReason::Unknown);
    EXPECT_EQ(b.rec().lastState(id)->pausedBy, Side::None);
    // The sender dials again by itself; the receiver continues where it was.
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);

    // The receiver's second Transferring state marks the resume. Its bytesDone is where the
    // receiver went on from.
    uint64_t resumedAt = 0;
    int transferring = 0;
    for (const auto& s : b.rec().states(id)) {
        if (s.state == TransferState::Transferring && ++transferring == 2) {
            resumedAt = s.bytesDone;
        }
    }
    // At least the 256 KiB that startHeldTransfer saw on disk must be kept.
    EXPECT_GE(resumedAt, 256u << 10);
    uint64_t sentAfterCut = proxy->upstreamBytes() - sentBeforeCut;
    // Bytes sent after the cut must be less than the rest of the file plus 256 KiB of slack. If
    // resumedAt were 1 MiB, the bound would be 15 MiB + 256 KiB, so resending the whole 16 MiB
    // would fail.
    EXPECT_LT(sentAfterCut, kBig - resumedAt + (256u << 10));
}

// The disk space for the rest of a large file is taken when its partial file
// is made, while the file's size stays what was written (a resume starts there).
TEST_F(TransferTest, PartialFileReservesTheRestButHoldsOnlyWhatWasWritten) {
    const std::string content = test::patternBytes(kBig, 8);
    uint64_t id = startHeldTransfer(content);
    auto partials = test::partialFiles(b.downloads());
    ASSERT_EQ(partials.size(), 1u);
    // st_size is the length written so far and must be under kBig. st_blocks counts 512-byte
    // blocks on disk, so blocks × 512 ≥ kBig shows the space for the whole file was taken up
    // front.
    struct stat st {};
    ASSERT_EQ(::stat(partials.front().c_str(), &st), 0);
    EXPECT_LT(static_cast<uint64_t>(st.st_size), kBig);
    EXPECT_GE(static_cast<uint64_t>(st.st_blocks) * 512, kBig);
    proxy->release();
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
}

// A byte of the partial file changed while the transfer was paused: the file
// does not match its digest at the end; a sender that lists its chunks
// sends the one that differs again, an older one cannot and the transfer
// fails as corrupted.
class CorruptedPartialFile : public TransferTest, public ::testing::WithParamInterface<uint32_t> {
protected:
    // The parameter sets only the sender's protocol version. The receiver keeps the default.
    CorruptedPartialFile() : TransferTest({}, senderSpeaking(GetParam())) {}
    static test::TestPeerOptions senderSpeaking(uint32_t version) {
        test::TestPeerOptions o;
        o.protocolVersion = version;
        return o;
    }
};

// One instance speaks the chunk-list version, the other the version just before it.
INSTANTIATE_TEST_SUITE_P(SenderVersion, CorruptedPartialFile,
                         ::testing::Values(kChunkDigestsVersion, kChunkDigestsVersion - 1));

TEST_P(CorruptedPartialFile, IsMendedOrFailsAsDataCorrupted) {
    const std::string content = test::patternBytes(kBig, 7);
    uint64_t id = startHeldTransfer(content);
    ASSERT_TRUE(b.net().pause(id).ok());
    // The sender stops before the held bytes go through, so that the file
    // is not whole when it is paused.
    ASSERT_TRUE(a.rec().waitState(id, TransferState::Paused));
    proxy->release();
    expectBoth(id, TransferState::Paused);
    auto partials = test::partialFiles(b.downloads());
    ASSERT_EQ(partials.size(), 1u);
    {
        // The flipped byte at offset 100 lies inside the first 256 KiB, which the partial file
        // already holds. XOR with 0x01 always changes the byte.
        std::fstream f(partials[0], std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(100);
        char c = 0;
        f.read(&c, 1);
        c = static_cast<char>(c ^ 0x01);
        f.seekp(100);
        f.write(&c, 1);
    }
    ASSERT_TRUE(b.net().resume(id).ok());
    // A sender at the chunk-list version resends the changed chunk, so the file ends whole and no
    // partial file is left. An older sender cannot, so both sides fail as DataCorrupted and the
    // file is removed.
    if (GetParam() >= kChunkDigestsVersion) {
        expectBoth(id, TransferState::Completed);
        EXPECT_TRUE(readFile(b.downloads() / "big.bin") == content);
        EXPECT_TRUE(test::partialFiles(b.downloads()).empty());
        return;
    }
    expectBoth(id, TransferState::Failed);
    EXPECT_EQ(b.rec().lastState(id)->failReason, FailReason::DataCorrupted);
    EXPECT_EQ(a.rec().lastState(id)->failReason, FailReason::DataCorrupted);
    EXPECT_FALSE(std::filesystem::exists(b.downloads() / "big.bin"));
    EXPECT_TRUE(test::partialFiles(b.downloads()).empty());
}

TEST_F(TransferTest, HostileNamesAreRefusedBeforeAnyoneSeesThem) {
    // Every case sends the same real 4-byte payload, so only the names differ between cases.
    writeFile(a.home() / "payload", "evil");
    struct Case {
        const char* what;
        ItemKind kind;
        std::string itemName;
        std::string filePath;
    };
    const Case cases[] = {
        {"climbing file", ItemKind::File, "../../x", "../../x"},
        {"absolute file", ItemKind::File, "/tmp/x", "/tmp/x"},
        {"NUL in name", ItemKind::File, std::string("x\0y", 3), std::string("x\0y", 3)},
        {"backslash", ItemKind::File, "..\\x", "..\\x"},
        {"device name", ItemKind::File, "NUL", "NUL"},
        {"bidi override", ItemKind::File, "invoice\xe2\x80\xaetxt.exe",
         "invoice\xe2\x80\xaetxt.exe"},
        {"climbing inside a folder", ItemKind::Directory, "dir", "dir/../../x"},
    };
    // Each case gets a fresh id. sendOffer succeeds locally, then the sender sees Failed. The
    // receiver must record no offer and write nothing, as the checks after the loop show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest m;
        m.items.push_back({c.kind, c.itemName, 0, 0, 0, {}});
        if (c.kind == ItemKind::Directory) {
            // A folder item also needs its directory entry, so that the file's climbing path is
            // checked as a path inside a declared folder.
            m.directories.push_back({0, c.itemName});
        }
        ManifestFile f;
        f.fileId = 1;
        f.relativePath = c.filePath;
        f.size = 4;
        f.sourcePath = (a.home() / "payload").string();
        m.files.push_back(f);
        uint64_t id = nextId++;
        ASSERT_TRUE(a.net().sendOffer(id, b.id(), m).ok());
        ASSERT_TRUE(a.rec().waitState(id, TransferState::Failed));
    }
    std::lock_guard lock(b.rec().mu);
    EXPECT_TRUE(b.rec().offers.empty());
    EXPECT_TRUE(snapshot(b.downloads()).empty());
}

TEST_F(TransferTest, HostileFolderEntriesAreRefusedAndNothingLandsOutside) {
    // Each entry's parent is a folder the offer declares, so only the name
    // check stands between the chain and the folder above the downloads.
    const std::string escape = "escaped-" + std::to_string(::getpid());
    const std::vector<std::vector<std::string>> chains = {
        {"photos/.."},
        {"photos/..", "photos/../..", "photos/../../" + escape},
        {"photos/..", "photos/../" + escape},
        {"photos/a\x01"
         "b"},
        {"photos/a\nb"},
    };
    // Each chain lists extra directory entries under "photos". SCOPED_TRACE labels a failure with
    // the chain's last entry.
    for (const auto& chain : chains) {
        SCOPED_TRACE(chain.back());
        Manifest m;
        m.items.push_back({ItemKind::Directory, "photos", 0, 0, 0, {}});
        m.directories.push_back({0, "photos"});
        for (const auto& entry : chain) {
            m.directories.push_back({0, entry});
        }
        uint64_t id = nextId++;
        ASSERT_TRUE(a.net().sendOffer(id, b.id(), m).ok());
        bool refused = a.rec().waitState(id, TransferState::Failed, std::chrono::seconds(5));
        // If an offer got through, accepting it makes the folders real, so the checks on the
        // parent folders below can show where they would have landed.
        if (!refused) {
            b.net().acceptOffer(id);  // shows where the folders would go
            b.rec().waitState(id, TransferState::Completed, std::chrono::seconds(5));
        }
        EXPECT_TRUE(refused);
    }
    // Both one and two levels above the downloads folder are checked, matching the chains that
    // climb once and twice.
    EXPECT_FALSE(std::filesystem::exists(b.downloads().parent_path() / escape));
    EXPECT_FALSE(std::filesystem::exists(b.downloads().parent_path().parent_path() / escape));
    EXPECT_TRUE(snapshot(b.downloads()).empty());
    std::lock_guard lock(b.rec().mu);
    EXPECT_TRUE(b.rec().offers.empty());
}

// An existing a.txt and an existing photos folder are already in downloads.
TEST_F(TransferTest, CollisionsGetNumberedNamesAndKeepExistingFiles) {
    writeFile(b.downloads() / "a.txt", "old a");
    writeFile(b.downloads() / "photos" / "x.jpg", "old x");
    writeFile(a.home() / "a.txt", "new a");
    writeFile(a.home() / "photos" / "x.jpg", "new x");
    // a.txt is offered twice and photos once. The new copies get (2) and (3), the folder becomes
    // "photos (2)", and the existing files keep their old content.
    Manifest m = test::manifestOf({test::fileSource(a.home() / "a.txt"),
                                   test::folderSource(a.home() / "photos"),
                                   test::fileSource(a.home() / "a.txt")});
    uint64_t id = offer(m);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(snapshot(b.downloads()), (std::map<std::string, std::string>{
                                           {"a.txt", "old a"},
                                           {"a (2).txt", "new a"},
                                           {"a (3).txt", "new a"},
                                           {"photos/", ""},
                                           {"photos/x.jpg", "old x"},
                                           {"photos (2)/", ""},
                                           {"photos (2)/x.jpg", "new x"},
                                       }));
}

// A receiver that records the names before the renames (as the store does),
// where something takes the recorded name of taken.txt meanwhile.
class NamingReceiverTest : public TransferTest {
protected:
    NamingReceiverTest() : TransferTest(receiverOptions()) {}

    // The naming hook gets the planned local paths before the renames. Writing "other" to
    // taken.txt's path makes that name taken by the time the file is renamed into place.
    static test::TestPeerOptions receiverOptions() {
        test::TestPeerOptions o;
        o.naming = [](const std::vector<NamedFile>& files) {
            for (const auto& f : files) {
                if (std::filesystem::path(f.localPath).filename() == "taken.txt") {
                    writeFile(f.localPath, "other");
                }
            }
        };
        return o;
    }
};

// The recorded names stand: only the file that had to take another name is
// reported again, with that name.
TEST_F(NamingReceiverTest, OnlyAFileWhoseRecordedNameWasTakenIsReportedAgain) {
    writeFile(a.home() / "docs" / "kept.txt", "kept");
    writeFile(a.home() / "docs" / "taken.txt", "mine");
    Manifest m = test::manifestOf({test::folderSource(a.home() / "docs")});
    uint64_t id = offer(m);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    const auto docs = b.downloads() / "docs";
    // The outside file keeps its content, and the received one falls back to the next free number.
    EXPECT_EQ(readFile(docs / "taken.txt"), "other");
    EXPECT_EQ(readFile(docs / "taken (2).txt"), "mine");
    // named holds every file under its planned name. renamed holds only the file that had to move,
    // which is all that completedFiles may report.
    std::map<uint64_t, std::string> named;
    std::map<uint64_t, std::string> renamed;
    for (const auto& f : m.files) {
        const std::string name = std::filesystem::path(f.relativePath).filename().string();
        named[f.fileId] = (docs / name).string();
        if (name == "taken.txt") {
            renamed[f.fileId] = (docs / "taken (2).txt").string();
        }
    }
    std::lock_guard lock(b.rec().mu);
    EXPECT_EQ(b.rec().namedFiles[id], named);
    EXPECT_EQ(b.rec().completedFiles[id], renamed);
}

TEST_F(TransferTest, CollisionsOfTheLongestNamesShortenTheStem) {
    // 251 characters plus ".txt" make a 255-byte name. Adding " (2)" would make 259, so the stem
    // is cut by 4 to 247 to stay at 255.
    const std::string file = std::string(251, 'f') + ".txt";
    const std::string folder(255, 'd');
    writeFile(b.downloads() / file, "old file");
    writeFile(b.downloads() / folder / "x", "old x");
    writeFile(a.home() / file, "new file");
    writeFile(a.home() / folder / "x", "new x");
    uint64_t id = offer(test::manifestOf(
        {test::fileSource(a.home() / file), test::folderSource(a.home() / folder)}));
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    // The 255-character folder is cut the same way: 251 'd' plus " (2)" make 255.
    const std::string numberedFolder = std::string(251, 'd') + " (2)";
    EXPECT_EQ(snapshot(b.downloads()), (std::map<std::string, std::string>{
                                           {file, "old file"},
                                           {std::string(247, 'f') + " (2).txt", "new file"},
                                           {folder + "/", ""},
                                           {folder + "/x", "old x"},
                                           {numberedFolder + "/", ""},
                                           {numberedFolder + "/x", "new x"},
                                       }));
}

TEST_F(TransferTest, MissingOrChangedSourceFailsWithItsReason) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> spoil;
        FailReason reason;
    };
    // Deleting the source gives OriginalFileNotFound. Rewriting it with different, longer content
    // gives OriginalFileModified. Both happen after the offer, so only the read at accept time can
    // notice.
    const Case cases[] = {
        {"deleted", [](const auto& p) { std::filesystem::remove(p); },
         FailReason::OriginalFileNotFound},
        {"rewritten", [](const auto& p) { writeFile(p, "a different, longer content"); },
         FailReason::OriginalFileModified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = a.home() / (std::string(c.what) + ".txt");
        writeFile(path, "content");
        uint64_t id = offer(test::manifestOf({test::fileSource(path)}));
        c.spoil(path);
        ASSERT_TRUE(b.net().acceptOffer(id).ok());
        expectBoth(id, TransferState::Failed);
        EXPECT_EQ(a.rec().lastState(id)->failReason, c.reason);
        EXPECT_EQ(b.rec().lastState(id)->failReason, c.reason);
        EXPECT_FALSE(std::filesystem::exists(b.downloads() / path.filename()));
        // The receiver learns which file, never where it lives on the sender.
        const std::string told = b.rec().lastState(id)->detail;
        EXPECT_EQ(told.find(a.home().string()), std::string::npos) << told;
        EXPECT_NE(told.find(path.filename().string()), std::string::npos) << told;
    }
}

// A tree of small files read on several threads at once: a source gone in
// the middle fails both sides with its reason and name, and no file after it
// in the transfer's order reaches the receiver.
TEST_F(TransferTest, ASourceGoneInATreeStopsTheFilesAfterIt) {
    // 6 folders of 30 files each, 180 small files in all, so several reader threads are busy at
    // once.
    for (int d = 0; d < 6; ++d) {
        for (int f = 0; f < 30; ++f) {
            writeFile(a.home() / "tree" / ("d" + std::to_string(d)) / ("f" + std::to_string(f)),
                      "file " + std::to_string(d) + "/" + std::to_string(f));
        }
    }
    Manifest m = test::manifestOf({test::folderSource(a.home() / "tree")});
    // gone starts past the end. The ASSERT below stops the test if tree/d3/f17 is not in the
    // manifest.
    size_t gone = m.files.size();
    for (size_t i = 0; i < m.files.size(); ++i) {
        if (m.files[i].relativePath == "tree/d3/f17") {
            gone = i;
        }
    }
    ASSERT_LT(gone, m.files.size());
    uint64_t id = offer(m);
    std::filesystem::remove(m.files[gone].sourcePath);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Failed);
    EXPECT_EQ(a.rec().lastState(id)->failReason, FailReason::OriginalFileNotFound);
    EXPECT_EQ(b.rec().lastState(id)->failReason, FailReason::OriginalFileNotFound);
    const std::string told = b.rec().lastState(id)->detail;
    EXPECT_NE(told.find("tree/d3/f17"), std::string::npos) << told;
    // Files from the gone one onwards in manifest order must be absent. Earlier ones may or may
    // not have arrived, but any that did must match their source.
    for (size_t i = 0; i < m.files.size(); ++i) {
        const auto path = b.downloads() / m.files[i].relativePath;
        if (i >= gone) {
            EXPECT_FALSE(std::filesystem::exists(path)) << m.files[i].relativePath;
        } else if (std::filesystem::exists(path)) {
            EXPECT_EQ(readFile(path), readFile(m.files[i].sourcePath));
        }
    }
}

// After the offer, a file of an offered folder (or a folder in it) is swapped
// for a link to, or a copy of, something of the same size and time: what the
// walk did not find is never sent.
TEST_F(TransferTest, SourceSwappedAfterTheOfferFailsAsModified) {
    namespace fs = std::filesystem;
    // "SECRET!" is 7 bytes, as long as "content", and the mtime is copied from the original, so
    // size and time cannot tell the swapped file apart.
    auto sameSizeAndTime = [](const fs::path& original, const fs::path& other) {
        writeFile(other, "SECRET!");
        fs::last_write_time(other, fs::last_write_time(original));
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& tree, const fs::path& outside)> swap;
    };
    const Case cases[] = {
        {"file for a link",
         [&](const fs::path& tree, const fs::path& outside) {
             sameSizeAndTime(tree / "sub" / "f.txt", outside / "f.txt");
             fs::remove(tree / "sub" / "f.txt");
             fs::create_symlink(outside / "f.txt", tree / "sub" / "f.txt");
         }},
        {"folder for a link",
         [&](const fs::path& tree, const fs::path& outside) {
             sameSizeAndTime(tree / "sub" / "f.txt", outside / "f.txt");
             fs::remove_all(tree / "sub");
             fs::create_directory_symlink(outside, tree / "sub");
         }},
        {"file for another file",
         [&](const fs::path& tree, const fs::path& outside) {
             sameSizeAndTime(tree / "sub" / "f.txt", outside / "f.txt");
             fs::rename(outside / "f.txt", tree / "sub" / "f.txt");
         }},
        // The same file or folder (device and inode) reached through a link:
        // only opening without following links refuses it.
        {"file moved out and linked back",
         [&](const fs::path& tree, const fs::path& outside) {
             fs::rename(tree / "sub" / "f.txt", outside / "f.txt");
             fs::create_symlink(outside / "f.txt", tree / "sub" / "f.txt");
         }},
        {"folder moved out and linked back",
         [&](const fs::path& tree, const fs::path& outside) {
             fs::rename(tree / "sub", outside / "sub");
             fs::create_directory_symlink(outside / "sub", tree / "sub");
         }},
    };
    // n numbers each case's tree and outside folder, so cases share no paths.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tree = a.home() / ("tree" + std::to_string(++n));
        const auto outside = a.home() / ("outside" + std::to_string(n));
        writeFile(tree / "sub" / "f.txt", "content");
        fs::create_directories(outside);
        uint64_t id = offer(test::manifestOf({test::folderSource(tree)}));
        // The swap comes after the offer, so the walk saw only the original file. Reading the
        // swapped file must fail as OriginalFileModified on both sides.
        c.swap(tree, outside);
        ASSERT_TRUE(b.net().acceptOffer(id).ok());
        expectBoth(id, TransferState::Failed);
        EXPECT_EQ(a.rec().lastState(id)->failReason, FailReason::OriginalFileModified);
        EXPECT_EQ(b.rec().lastState(id)->failReason, FailReason::OriginalFileModified);
        EXPECT_FALSE(fs::exists(b.downloads() / tree.filename() / "sub" / "f.txt"));
    }
}

TEST_F(TransferTest, ReceiverMayRefuseAnOffer) {
    // The decision hook turns every offer down on arrival. The sender sees Failed, and the
    // receiver keeps no record of the id.
    b.rec().offerDecision = [](const test::Offer&) { return false; };
    writeFile(a.home() / "a.txt", "abc");
    uint64_t id = nextId++;
    ASSERT_TRUE(a.net()
                    .sendOffer(id, b.id(), test::manifestOf({test::fileSource(a.home() / "a.txt")}))
                    .ok());
    ASSERT_TRUE(a.rec().waitState(id, TransferState::Failed));
    EXPECT_EQ(b.net().acceptOffer(id).code, ErrorCode::UnknownTransfer);
}

// The receiving side stores an offer at its own pace; meanwhile the network
// serves the same peer and others, and a late refusal still reaches the sender.
TEST_F(TransferTest, AnOfferBeingStoredHoldsUpNoOtherFrames) {
    // A third peer connects straight to b, not through the proxy.
    test::TestPeer c("Other");
    c.connectTo(b);
    {
        std::lock_guard lock(b.rec().mu);
        // With holdAnswers set, the recorder keeps each offer's answer callback in heldAnswers
        // instead of answering, so both offers stay unstored.
        b.rec().holdAnswers = true;
    }
    writeFile(a.home() / "a.txt", "abc");
    const Manifest m = test::manifestOf({test::fileSource(a.home() / "a.txt")});
    const uint64_t stored = offer(m);
    const uint64_t refused = offer(m);
    ASSERT_TRUE(c.net().sendClipboardText(b.id(), "from another peer").ok());
    ASSERT_TRUE(a.net().sendClipboardText(b.id(), "from the same peer").ok());
    // Clipboard text from c and from a, the same peer whose offers wait, must both arrive while
    // the answers are held.
    ASSERT_TRUE(b.rec().waitUntil([&] { return b.rec().clipboard.size() == 2; }));
    std::vector<std::function<void(bool)>> answers;
    {
        std::lock_guard lock(b.rec().mu);
        // The callbacks are swapped out under the lock and called outside it. answers[0] belongs
        // to the first offer, which is stored; answers[1] refuses the second.
        answers.swap(b.rec().heldAnswers);
    }
    ASSERT_EQ(answers.size(), 2u);
    answers[0](true);
    answers[1](false);
    ASSERT_TRUE(a.rec().waitState(refused, TransferState::Failed));
    // A refused offer is unknown to b, while the stored one can be accepted and runs to the end.
    EXPECT_EQ(b.net().acceptOffer(refused).code, ErrorCode::UnknownTransfer);
    ASSERT_TRUE(b.net().acceptOffer(stored).ok());
    EXPECT_TRUE(b.rec().waitState(stored, TransferState::Completed));
}

TEST_F(TransferTest, OffersNeedAConnectionAndAFreshId) {
    writeFile(a.home() / "a.txt", "abc");
    Manifest m = test::manifestOf({test::fileSource(a.home() / "a.txt")});
    // Id 0 is refused. A 52-character peer id that is not connected gives NotConnected. Reusing id
    // 6 gives InvalidArgument, not a second offer.
    EXPECT_EQ(a.net().sendOffer(0, b.id(), m).code, ErrorCode::InvalidArgument);
    EXPECT_EQ(a.net().sendOffer(5, std::string(52, 'f'), m).code, ErrorCode::NotConnected);
    ASSERT_TRUE(a.net().sendOffer(6, b.id(), m).ok());
    EXPECT_EQ(a.net().sendOffer(6, b.id(), m).code, ErrorCode::InvalidArgument);
    // Pausing an offer not yet accepted gives InvalidState. Resuming an id never used gives
    // UnknownTransfer.
    EXPECT_EQ(a.net().pause(6).code, ErrorCode::InvalidState);  // not accepted yet
    EXPECT_EQ(a.net().resume(77).code, ErrorCode::UnknownTransfer);
}

class SmallReceiverTest : public TransferTest {
protected:
    SmallReceiverTest() : TransferTest(options()) {}
    static test::TestPeerOptions options() {
        test::TestPeerOptions o;
        // Two pending offers per peer at most, and a free-space margin of 2^60 bytes, so every
        // accept finds too little space.
        o.maxPendingOffers = 2;
        o.freeSpaceMargin = 1ULL << 60;  // no disk is that large
        return o;
    }
};

TEST_F(SmallReceiverTest, PendingOffersPerPeerAreCapped) {
    writeFile(a.home() / "a.txt", "abc");
    Manifest m = test::manifestOf({test::fileSource(a.home() / "a.txt")});
    offer(m);
    offer(m);
    uint64_t third = nextId++;
    // The third offer is over the cap. The sender sees Failed with ReceiverBusy, and the receiver
    // records only two offers.
    ASSERT_TRUE(a.net().sendOffer(third, b.id(), m).ok());
    ASSERT_TRUE(a.rec().waitState(third, TransferState::Failed));
    EXPECT_EQ(a.rec().lastState(third)->failReason, FailReason::ReceiverBusy);
    std::lock_guard lock(b.rec().mu);
    EXPECT_EQ(b.rec().offers.size(), 2u);
}

// Both sides name the full disk, so that each can tell its user.
TEST_F(SmallReceiverTest, AcceptWithoutFreeSpaceFailsAsNoSpaceOnBothSides) {
    writeFile(a.home() / "a.txt", "abc");
    uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "a.txt")}));
    // acceptOffer itself returns NoSpace, and the failure also reaches the sender.
    EXPECT_EQ(b.net().acceptOffer(id).code, ErrorCode::NoSpace);
    expectBoth(id, TransferState::Failed);
    EXPECT_EQ(b.rec().lastState(id)->failReason, FailReason::NoSpace);
    EXPECT_EQ(a.rec().lastState(id)->failReason, FailReason::NoSpace);
    // The sender's detail says what ran short but not the receiver's download path.
    const std::string told = a.rec().lastState(id)->detail;
    EXPECT_EQ(told.find(b.downloads().string()), std::string::npos) << told;
    EXPECT_NE(told.find("not enough free space"), std::string::npos) << told;
}

// Both sides stripe every run over two extra connections (lanes), which a
// first small transfer brings up, so that the proxy carries all three.
class LaneTest : public TransferTest {
protected:
    LaneTest() : TransferTest(lanes(), lanes()) {}
    static test::TestPeerOptions lanes() {
        test::TestPeerOptions o;
        // Two extra lanes, and a threshold of 0, so every run is striped.
        o.extraLanes = 2;
        o.laneThreshold = 0;
        return o;
    }

    // A small warm-up transfer brings the lanes up. SetUp waits until the proxy carries 3
    // connections and b has logged two "data lane" lines, then removes the warm-up files so later
    // snapshots compare only what the test writes.
    void SetUp() override {
        TransferTest::SetUp();
        writeFile(a.home() / "warm-up.txt", "lanes");
        uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "warm-up.txt")}));
        ASSERT_TRUE(b.net().acceptOffer(id).ok());
        expectBoth(id, TransferState::Completed);
        ASSERT_TRUE(b.rec().waitUntil([&] { return proxy->connections() == 3; }));
        ASSERT_TRUE(b.rec().waitUntil([&] {
            return std::count_if(b.rec().logs.begin(), b.rec().logs.end(), [](const auto& line) {
                       return line.find("[PeerNetwork] data lane") != std::string::npos;
                   }) == 2;
        }));
        std::filesystem::remove(a.home() / "warm-up.txt");
        std::filesystem::remove(b.downloads() / "warm-up.txt");
    }

    uint64_t startHeldBig(const std::string& content) {
        writeFile(a.home() / "big.bin", content);
        uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "big.bin")}));
        // 2 MiB is let through before the hold. The wait returns once the proxy holds, without
        // waiting on disk, unlike startHeldTransfer.
        proxy->holdUpstreamAfter(2u << 20);
        EXPECT_TRUE(b.net().acceptOffer(id).ok());
        proxy->waitUpstreamHeld();
        return id;
    }
};

TEST_F(LaneTest, StripedTreeArrivesByteForByte) {
    auto src = a.home() / "project";
    // A 16 MiB file, empty files and folders, and 40 small files of 100 to 139 bytes, all striped
    // over three connections.
    writeFile(src / "big.bin", test::patternBytes(kBig, 30));
    writeFile(src / "empty.txt", "");
    writeFile(src / "deep" / "er" / "code.cpp", test::patternBytes(300'001, 31));
    std::filesystem::create_directories(src / "assets" / "unused");
    for (int i = 0; i < 40; ++i) {
        writeFile(src / "small" / (std::to_string(i) + ".txt"), test::patternBytes(100 + i, i));
    }
    writeFile(a.home() / "single.bin", test::patternBytes(3u << 20, 32));
    Manifest m =
        test::manifestOf({test::folderSource(src), test::fileSource(a.home() / "single.bin")});
    uint64_t id = offer(m);
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(snapshot(b.downloads()), snapshot(a.home()));
    EXPECT_TRUE(test::partialFiles(b.downloads()).empty());
    // Still 3 connections: the transfer opened no new ones.
    EXPECT_EQ(proxy->connections(), 3u);
}

class TransferBySideWithLanes : public LaneTest, public ::testing::WithParamInterface<Side> {};

INSTANTIATE_TEST_SUITE_P(Sides, TransferBySideWithLanes,
                         ::testing::Values(Side::Sender, Side::Receiver), sideName);

TEST_P(TransferBySideWithLanes, PauseAndResume) {
    const std::string content = test::patternBytes(kBig, 33);
    pauseThenResume(GetParam(), startHeldBig(content), content);
}

// Frames that were on the lost lane never arrive: both sides pause as after
// any lost connection and go on from what the receiver wrote.
TEST_F(LaneTest, LostLanePausesThenResumesFromWhatWasWritten) {
    const std::string content = test::patternBytes(kBig, 34);
    uint64_t id = startHeldBig(content);
    // A single proxied connection is cut while the others stay up. Both sides must pause with
    // reason Unknown, as after losing the main link.
    proxy->cut(1);
    expectBoth(id, TransferState::Paused);
    EXPECT_EQ(b.rec().lastState(id)->pauseReason, PauseReason::Unknown);
    // Releasing lets what is still held through. The resume starts from what the receiver wrote,
    // and the file ends whole with no partial left.
    proxy->release();
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
    EXPECT_TRUE(test::partialFiles(b.downloads()).empty());
}

// Frames of the product's size: each holds many digest chunks, hashed
// together, and is written in several pieces.
class LargeFrameTest : public TransferTest {
protected:
    LargeFrameTest() : TransferTest(largeFrames(), largeFrames()) {}
    static test::TestPeerOptions largeFrames() {
        test::TestPeerOptions o;
        // Frames of 1 MiB.
        o.chunkSize = 1u << 20;
        return o;
    }
};

TEST_F(LargeFrameTest, FilesArriveByteForByte) {
    // Files of 3 MiB plus 5 bytes, exactly one digest chunk, and nine chunks plus one byte, so
    // frames end both on and off chunk edges.
    writeFile(a.home() / "three.bin", test::patternBytes((3u << 20) + 5, 43));
    writeFile(a.home() / "chunk.bin", test::patternBytes(kDigestChunkSize, 44));
    writeFile(a.home() / "odd.bin", test::patternBytes(kDigestChunkSize * 9 + 1, 45));
    uint64_t id = offer(test::manifestOf({test::fileSource(a.home() / "three.bin"),
                                          test::fileSource(a.home() / "chunk.bin"),
                                          test::fileSource(a.home() / "odd.bin")}));
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(snapshot(b.downloads()), snapshot(a.home()));
}

// Frames of several digest chunks: files verify, also across a resume.
class SeveralChunksPerFrameTest : public TransferTest {
protected:
    SeveralChunksPerFrameTest() : TransferTest(frames(), frames()) {}
    static test::TestPeerOptions frames() {
        test::TestPeerOptions o;
        // 256 KiB frames, each holding several digest chunks.
        o.chunkSize = 256u << 10;
        return o;
    }
};

// A core of the protocol before the current digest would fail every file on
// it: whichever side dials, the current one refuses it at its hello, says
// why, and never lists it.
TEST(PeerVersions, ACoreOfThePreviousDigestIsRefusedWhicheverSideDials) {
    // One below the lowest version this core accepts. why is the exact log line expected on the
    // current side.
    const uint32_t previous = kMinPeerProtocolVersion - 1;
    const std::string why = "peer speaks protocol version " + std::to_string(previous) +
                            ", this core needs " + std::to_string(kMinPeerProtocolVersion);
    // Both dial directions run, each with fresh peers, and connect directly without the proxy. The
    // current side must log the reason and list no connected peer.
    for (const bool currentDials : {true, false}) {
        test::TestPeerOptions older;
        older.protocolVersion = previous;
        test::TestPeer current("Current");
        test::TestPeer old("Old", older);
        test::TestPeer& dialler = currentDials ? current : old;
        test::TestPeer& dialled = currentDials ? old : current;
        dialler.net().connectPeer(dialled.id(), {"127.0.0.1"}, dialled.port());
        EXPECT_TRUE(current.rec().waitUntil([&] {
            return std::any_of(
                current.rec().logs.begin(), current.rec().logs.end(),
                [&](const std::string& line) { return line.find(why) != std::string::npos; });
        })) << (currentDials ? "current dials" : "old dials");
        std::lock_guard lock(current.rec().mu);
        EXPECT_TRUE(current.rec().connected.empty());
    }
}

TEST_F(SeveralChunksPerFrameTest, FilesVerifyAlsoAfterAResume) {
    // Two and a half MiB plus 3 bytes, so the last frame holds a partial chunk.
    writeFile(a.home() / "medium.bin", test::patternBytes((5u << 20) / 2 + 3, 40));
    writeFile(a.home() / "small.bin", test::patternBytes(200'000, 41));
    uint64_t id = offer(test::manifestOf(
        {test::fileSource(a.home() / "medium.bin"), test::fileSource(a.home() / "small.bin")}));
    ASSERT_TRUE(b.net().acceptOffer(id).ok());
    expectBoth(id, TransferState::Completed);
    EXPECT_EQ(snapshot(b.downloads()), snapshot(a.home()));

    // A second, held transfer on the same peers, paused and resumed by the receiver, checks that
    // verification across a resume also holds with these frames.
    const std::string content = test::patternBytes(kBig + 5, 42);
    pauseThenResume(Side::Receiver, startHeldTransfer(content), content);
}

}  // namespace
}  // namespace plimo::net
