// Two transfer cores in two processes on 127.0.0.1, each loaded by the core
// driver and spoken to only with the core messages. The sender reaches the
// receiver through a proxy that can hold back or cut its traffic.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core_process.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app::FFIResponse;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;
using net::test::readFile;
using net::test::snapshot;
using net::test::TempDir;
using net::test::writeFile;
using test::Core;
using test::folderBytes;
using test::ForeignPeer;
namespace fs = std::filesystem;

// Larger than what can be in flight between the sender and the held proxy
// (its batches, its socket buffer and the proxy's), so a pause or cancel sent
// while traffic is held always lands before the last bytes reach the receiver.
constexpr size_t kBig = 24u << 20;

// Fixture built on test::CoresThroughProxy. It adds helpers that start a transfer and bring it to
// a held midpoint; the cores, the home folder and the proxy all come from the base.
class TwoCores : public test::CoresThroughProxy {
protected:
    // Builds one SendFile request for all the paths. Each path is typed as a directory or a file
    // by what is on disk, so a path that does not exist counts as a file. The request is addressed
    // to b.deviceId with protocol version 2.
    uint64_t send(const std::vector<fs::path>& paths) {
        FFIRequest r;
        auto* s = r.mutable_sendfile();
        for (const auto& p : paths) {
            auto* item = s->add_waitsenditems();
            if (fs::is_directory(p)) {
                item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
                item->mutable_directory()->set_absolutedirectorypath(p.string());
            } else {
                item->set_itemtype(core2app_entity::WAIT_SEND_ITEM_TYPE_FILE);
                item->mutable_file()->set_absolutefilepath(p.string());
            }
        }
        s->set_destdeviceid(b.deviceId);
        s->set_protocolversion(2);
        uint64_t id = a.ok(r).sendfile().transferid();
        // EXPECT rather than ASSERT: a zero id or an offer b never sees is recorded as a failure,
        // yet the id is still returned and the test goes on.
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(b.waitOffer(id));
        return id;
    }

    // Every accept, reject, pause, resume and cancel in these tests is built here from just the
    // transfer id and the request case.
    static FFIRequest command(uint64_t id, core2app::FFIRequest::RequestCase which) {
        return test::transferCommand(id, which);
    }

    // One big file, accepted, with the sender's traffic held after 3 MiB.
    uint64_t startHeld(const std::string& content) {
        // The file sits directly in home, so big.bin is also the name the tests look for in
        // b.downloads().
        writeFile(home.path() / "big.bin", content);
        uint64_t id = send({home.path() / "big.bin"});
        // The hold is armed before the accept is sent, so it is already in place when the file's
        // bytes start to move.
        proxy->holdUpstreamAfter(3u << 20);
        b.ok(command(id, FFIRequest::kAcceptReceiveFile));
        // The 1 MiB waited for lies within the 3 MiB let through, so the transfer is known to be
        // running before the caller acts. The record is printed if it never gets there.
        EXPECT_TRUE(b.waitReceived(id, 1u << 20)) << b.receiveRecord(id).ShortDebugString();
        return id;
    }
};

TEST_F(TwoCores, FolderTreeIsReceivedByteForByte) {
    // The tree covers empty files, a nested empty folder, names with spaces and an odd-sized file
    // of 1,500,001 bytes, and a loose file is sent beside it as a second item.
    auto src = home.path() / "album";
    writeFile(src / "cover.txt", "cover");
    writeFile(src / "empty.txt", "");
    writeFile(src / "disc 1" / "track.bin", net::test::patternBytes(1'500'001, 1));
    writeFile(src / "disc 1" / "notes" / "blank", "");
    fs::create_directories(src / "disc 2" / "empty folder");
    writeFile(home.path() / "loose.bin", net::test::patternBytes(70'000, 2));

    uint64_t id = send({src, home.path() / "loose.bin"});
    ReceiveRecord pending = b.receiveRecord(id);
    EXPECT_EQ(pending.status(), core2app_entity::TRANSFER_STATUS_PENDING);
    EXPECT_EQ(pending.senderdeviceid(), a.deviceId);
    b.ok(command(id, FFIRequest::kAcceptReceiveFile));
    b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    // home holds exactly the two sent items, so the whole downloads folder must match it; anything
    // else written into home before this line would break the comparison.
    EXPECT_EQ(snapshot(b.downloads()), snapshot(home.path()));
}

// The reject is issued on b alone. Both records must still end cancelled with the same reason, and
// nothing may be written to b's downloads.
TEST_F(TwoCores, RejectCancelsBothRecords) {
    writeFile(home.path() / "a.txt", "abc");
    uint64_t id = send({home.path() / "a.txt"});
    b.ok(command(id, FFIRequest::kRejectReceiveFile));
    auto received = b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_CANCELLED);
    auto sent = a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(received.cancelledcontext().transfercancelledreason(),
              core2app_entity::TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED);
    EXPECT_EQ(sent.cancelledcontext().transfercancelledreason(),
              core2app_entity::TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED);
    EXPECT_TRUE(snapshot(b.downloads()).empty());
}

// Each side gets fresh cores and a fresh proxy: bytes still in flight from an
// earlier transfer must not eat the next transfer's held budget.
class TwoCoresBySide : public TwoCores, public ::testing::WithParamInterface<bool> {
protected:
    // true sends each command through a and false through b; the expected reasons and paused-by
    // texts follow the same choice.
    bool bySender() const { return GetParam(); }
};

// Names the two instances Sender and Receiver instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Sides, TwoCoresBySide, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Sender") : std::string("Receiver");
                         });

TEST_P(TwoCoresBySide, CancelMidway) {
    const auto reason = bySender() ? core2app_entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER
                                   : core2app_entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER;
    uint64_t id = startHeld(net::test::patternBytes(kBig, 3));
    if (bySender()) {
        a.ok(command(id, FFIRequest::kCancelSendFile));
    } else {
        b.ok(command(id, FFIRequest::kCancelReceiveFile));
    }
    // Released only after the cancel request has returned. The held bytes then flow, and the
    // checks below show they do not complete the file.
    proxy->release();
    auto received = b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_CANCELLED);
    auto sent = a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(received.cancelledcontext().transfercancelledreason(), reason);
    EXPECT_EQ(sent.cancelledcontext().transfercancelledreason(), reason);
    // Polled, since the partial files may still be on disk when the cancelled status is already
    // reported.
    EXPECT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    EXPECT_FALSE(fs::exists(b.downloads() / "big.bin"));
}

TEST_P(TwoCoresBySide, PauseAndResume) {
    const char* pausedBy = bySender() ? "TRANSFER_PAUSED_BY_SENDER" : "TRANSFER_PAUSED_BY_RECEIVER";
    const std::string content = net::test::patternBytes(kBig, 4);
    uint64_t id = startHeld(content);
    // The pause and the resume come from the same core, the one the parameter picks.
    Core& actor = bySender() ? a : b;
    actor.ok(command(id, bySender() ? FFIRequest::kPauseSendFile : FFIRequest::kPauseReceiveFile));
    proxy->release();
    auto received = b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_PAUSED);
    auto sent = a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_PAUSED);
    for (const auto& paused : {received.pausedcontext(), sent.pausedcontext()}) {
        EXPECT_EQ(paused.transferpausedreason(), core2app_entity::TRANSFER_PAUSED_REASON_MANUAL);
        // pausedby is compared as text, so both records must carry exactly this string.
        EXPECT_EQ(paused.pausedby(), pausedBy);
    }
    actor.ok(
        command(id, bySender() ? FFIRequest::kResumeSendFile : FFIRequest::kResumeReceiveFile));
    b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
}

TEST_F(TwoCores, DroppedConnectionResumesWithoutResendingFinishedBytes) {
    const std::string content = net::test::patternBytes(kBig, 5);
    uint64_t id = startHeld(content);
    // Takes the proxy's upstream byte count at the moment it holds; only bytes counted after this
    // are treated as sent again.
    uint64_t beforeCut = proxy->waitUpstreamHeld();
    // Read before the cut: what b already had is what must not cross again.
    uint64_t kept = b.receiveRecord(id).transferringcontext().transferredsize();
    // No command follows the cut, so the cores must reconnect and carry the same transfer id to
    // completion on their own.
    proxy->cutAll();
    b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(readFile(b.downloads() / "big.bin"), content);
    EXPECT_GE(kept, 1u << 20);
    // Only what the receiver did not have crossed again (plus framing and TLS).
    EXPECT_LT(proxy->upstreamBytes() - beforeCut, kBig - kept + (1u << 20));
}

// A byte of the partial file changed during a pause: the chunk that holds it
// comes again and the file arrives whole.
TEST_F(TwoCores, CorruptedByteIsFetchedAgain) {
    const std::string content = net::test::patternBytes(kBig, 6);
    uint64_t id = startHeld(content);
    b.ok(command(id, FFIRequest::kPauseReceiveFile));
    proxy->release();
    // Waits until a also reports paused before the partial file is touched.
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_PAUSED);
    auto partials = net::test::partialFiles(b.downloads());
    // ASSERT, so the test stops here rather than index an empty list below.
    ASSERT_EQ(partials.size(), 1u);
    {
        // Opened for reading and writing without truncation. The enclosing block closes the
        // stream, so the change is on disk before the resume.
        std::fstream f(partials[0], std::ios::in | std::ios::out | std::ios::binary);
        char c = 0;
        f.seekg(4096);
        f.read(&c, 1);
        // XOR with 0x40 always changes the byte, whatever it held: 0x41, for example, becomes
        // 0x01.
        c = static_cast<char>(c ^ 0x40);
        f.seekp(4096);
        f.write(&c, 1);
    }
    // The resume is issued on b, which must detect the changed byte and fetch its chunk again
    // instead of keeping the partial file as it is.
    b.ok(command(id, FFIRequest::kResumeReceiveFile));
    b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "big.bin") == content);
    EXPECT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
}

TEST_F(TwoCores, BoundPreviewReachesTheReceiversCard) {
    writeFile(home.path() / "photo.jpg", net::test::patternBytes(30'000, 8));
    uint64_t id = send({home.path() / "photo.jpg"});
    // The bytes start with the PNG signature while the file is named .tmp, so the .png extension
    // expected below cannot come from the file name.
    const std::string image = "\x89PNG" + net::test::patternBytes(4000, 9);
    writeFile(home.path() / "thumb.tmp", image);
    FFIRequest r;
    r.mutable_bindtransferpreview()->set_transferid(id);
    // File id 1 is the transfer's only file, the one that b's single node describes.
    r.mutable_bindtransferpreview()->set_fileid(1);
    r.mutable_bindtransferpreview()->set_previewpath((home.path() / "thumb.tmp").string());
    a.ok(r);
    // Waits for any change to b's record of this transfer; the preview path is then read from the
    // record.
    auto changed = b.process().awaitEvent([id](const core2app::Event& e) {
        return e.has_receivedrecordchanged() && e.receivedrecordchanged().transferid() == id;
    });
    ASSERT_TRUE(changed.has_value());
    const auto nodes = b.receiveRecord(id).transferitemcontext().transferitemnodelist();
    ASSERT_EQ(nodes.size(), 1);
    const std::string path = nodes[0].filenode().previewpath();
    // Kept under the receiver's own name in its own previews folder.
    EXPECT_EQ(fs::path(path).parent_path().parent_path(), b.root() / "db" / "previews");
    EXPECT_EQ(fs::path(path).extension(), ".png");
    EXPECT_EQ(readFile(path), image);
}

TEST_F(TwoCores, ClipboardTextIsDelivered) {
    FFIRequest r;
    r.mutable_sendclipboardtext()->set_destdeviceid(b.deviceId);
    r.mutable_sendclipboardtext()->set_text("copied on the sender");
    a.ok(r);
    auto event = b.process().awaitEvent(
        [](const core2app::Event& e) { return e.has_clipboardtextreceived(); });
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->clipboardtextreceived().text(), "copied on the sender");
    EXPECT_EQ(event->clipboardtextreceived().sourcedeviceid(), a.deviceId);
    EXPECT_EQ(event->clipboardtextreceived().sourcedevicename(), "Sender");
}

TEST_F(TwoCores, HostileNameIsRefused) {
    // Connects straight to b's port, bypassing the proxy, and the link is confirmed on both sides
    // before the offer goes out.
    ForeignPeer evil;
    evil.net().connectPeer(b.peerId, {"127.0.0.1"}, b.port);
    ASSERT_TRUE(b.waitConnectedTo(evil.deviceId));
    ASSERT_TRUE(evil.rec().waitUntil([&] { return !evil.rec().connected.empty(); }));
    writeFile(home.path() / "payload", "evil");
    net::Manifest m;
    // Both the item name and the file's relative path try to climb two folders up.
    m.items.push_back({net::ItemKind::File, "../../x", 0, 0, 0, {}});
    net::ManifestFile f;
    f.fileId = 1;
    f.relativePath = "../../x";
    f.size = 4;
    f.sourcePath = (home.path() / "payload").string();
    m.files.push_back(f);
    ASSERT_TRUE(evil.net().sendOffer(77, b.peerId, m).ok());
    // The offer failing on the peer's side means b has handled it before its events are checked
    // below.
    ASSERT_TRUE(evil.rec().waitState(77, net::TransferState::Failed));
    for (const auto& e : b.process().events()) {
        EXPECT_FALSE(e.has_newreceivedrecord()) << e.ShortDebugString();
    }
    EXPECT_TRUE(snapshot(b.downloads()).empty());
    EXPECT_FALSE(fs::exists(b.root() / "x"));
}

TEST_F(TwoCores, OffersFromAStrangerCostLittleSpace) {
    const net::Options product;
    ForeignPeer evil;
    evil.net().connectPeer(b.peerId, {"127.0.0.1"}, b.port);
    ASSERT_TRUE(b.waitConnectedTo(evil.deviceId));
    ASSERT_TRUE(evil.rec().waitUntil([&] { return !evil.rec().connected.empty(); }));
    // Baseline of b's db folder, so only what the flood adds is measured.
    const uint64_t before = folderBytes(b.root() / "db");

    // More offers than one peer may have waiting, each with the largest
    // covers, and the largest previews for the files of the first.
    constexpr uint64_t kFirst = 1000;
    // Four more offers than one peer may have waiting, so four of them should be refused.
    const uint32_t offers = product.maxPendingOffersPerPeer + 4;
    net::Manifest m;
    for (uint64_t i = 1; i <= 3; ++i) {
        const auto path = home.path() / ("p" + std::to_string(i) + ".jpg");
        writeFile(path, "jpeg");
        net::ManifestItem item{net::ItemKind::File, path.filename().string(), 0, 0, 0, {}};
        // Each cover is the 4-byte signature plus 999,000 bytes, so each manifest carries about 3
        // MB of covers.
        item.coverBytes = "\x89PNG" + net::test::patternBytes(999'000, static_cast<uint32_t>(i));
        m.items.push_back(item);
        net::ManifestFile f;
        f.fileId = i;
        f.itemIndex = static_cast<uint32_t>(i - 1);
        f.relativePath = item.name;
        f.size = 4;
        f.sourcePath = path.string();
        m.files.push_back(f);
    }
    for (uint64_t id = kFirst; id < kFirst + offers; ++id) {
        ASSERT_TRUE(evil.net().sendOffer(id, b.peerId, m).ok());
    }
    for (uint64_t fileId = 1; fileId <= 3; ++fileId) {
        // Previews go only to the first offer, and each fills maxPreviewBytes exactly once its
        // 4-byte signature is counted.
        ASSERT_TRUE(
            evil.net()
                .sendPreview(kFirst, fileId,
                             "\x89PNG" + net::test::patternBytes(product.maxPreviewBytes - 4, 9))
                .ok());
    }
    // Handled after everything before it on the same connection.
    ASSERT_TRUE(evil.net().sendClipboardText(b.peerId, "done").ok());
    ASSERT_TRUE(
        b.process()
            .awaitEvent([](const core2app::Event& e) { return e.has_clipboardtextreceived(); })
            .has_value());

    size_t recorded = 0;
    for (const auto& e : b.process().events()) {
        // Counts only the flood's ids, which start at kFirst; each bool adds 0 or 1.
        recorded += e.has_newreceivedrecord() && e.newreceivedrecord().transferid() >= kFirst;
    }
    EXPECT_EQ(recorded, product.maxPendingOffersPerPeer);
    EXPECT_LE(folderBytes(b.root() / "db" / "previews"),
              product.maxPendingOffersPerPeer * product.pendingPreviewBudget);
    // The extra 4 MiB leaves room for the rest of the db to grow beyond the previews folder.
    EXPECT_LE(folderBytes(b.root() / "db") - before,
              product.maxPendingOffersPerPeer * product.pendingPreviewBudget + (4u << 20));

    // The user's own device still sends.
    writeFile(home.path() / "own.bin", net::test::patternBytes(500'000, 7));
    // This transfer goes from a through the fixture's proxy after the flood.
    const uint64_t id = send({home.path() / "own.bin"});
    b.ok(command(id, FFIRequest::kAcceptReceiveFile));
    b.waitStatus<ReceiveRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, core2app_entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(readFile(b.downloads() / "own.bin"), readFile(home.path() / "own.bin"));
}

// Uses one Core and two ForeignPeers, without the fixture's second core or its proxy.
TEST(CoreAlone, PeerWithAForgedIdIsRefused) {
    Core a("Sender");
    ForeignPeer impostor;
    ForeignPeer claimed;
    // A is told that `claimed` listens at the impostor's address.
    a.connect(claimed.id, impostor.port);
    // True once the impostor has logged any line containing closed:.
    auto sawClose = [&] {
        for (const auto& line : impostor.rec().logs) {
            if (line.find("closed:") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(impostor.rec().waitUntil(sawClose));
    {
        // connected is read under the recorder's lock, like the log scan that waitUntil runs.
        std::lock_guard lock(impostor.rec().mu);
        EXPECT_TRUE(impostor.rec().connected.empty());
    }
    // None of a's devices may show as connected, whether listed under the claimed id or any other.
    for (const auto& d : a.devices()) {
        EXPECT_NE(d.connectionstatus(), core2app_entity::CONNECTION_STATUS_CONNECTED)
            << d.ShortDebugString();
    }
}

}  // namespace
}  // namespace plimo
