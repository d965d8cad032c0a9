// Two cores in two processes: a folder of many small files ends badly in the
// middle of its data (a cancel from either side or both at once, a cancel
// while the other side's pause holds it, a source file gone, a file the
// receiver cannot write). Once both records have ended, the
// receiver's item pages mark a file received exactly when it is on disk
// under its final name, identical to its source, a folder received exactly
// when all its files are, and no partial file is left. Both cores started
// again read the same from their stores.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <thread>

#include "core_process.h"
#include "net/saved_transfer.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;
using test::Core;
using test::transferCommand;
namespace entity = core2app_entity;
namespace fs = std::filesystem;

// What one receiving core says of a transfer's items, walked page by page.
struct Listing {
    std::map<std::string, std::string> receivedFiles;  // relative path -> local path
    std::set<std::string> missingFiles;                // relative paths
    std::map<std::string, bool> folders;               // relative path -> marked received
    bool operator==(const Listing&) const = default;
};

// The end's two records, and what the receiver lists.
struct Outcome {
    entity::TransferStatus receiver = entity::TRANSFER_STATUS_UNKNOWN;
    entity::TransferStatus sender = entity::TRANSFER_STATUS_UNKNOWN;
    entity::TransferCancelledReason receiverReason = entity::TRANSFER_CANCELLED_REASON_UNKNOWN;
    entity::TransferCancelledReason senderReason = entity::TRANSFER_CANCELLED_REASON_UNKNOWN;
    entity::TransferFailedReason receiverFailure = entity::TRANSFER_FAILED_REASON_UNKNOWN;
    entity::TransferFailedReason senderFailure = entity::TRANSFER_FAILED_REASON_UNKNOWN;
    Listing listing;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* out) {
    *out << "receiver " << o.receiver << "/" << o.receiverReason << ", sender " << o.sender << "/"
         << o.senderReason << ", " << o.listing.receivedFiles.size() << " files received, "
         << o.listing.missingFiles.size() << " not";
}

// Folders of small files, with one below another, then a large file, more
// than can be in flight past the held proxy (the end always comes before it),
// and a last small file.
// The sender's traffic is held after about a third of the small files' bytes.
constexpr int kFolders = 3;
constexpr int kFilesPerFolder = 200;
constexpr size_t kFileSize = 1500;
constexpr size_t kLargeSize = 24u << 20;
constexpr uint64_t kHeldAfter = kFolders * kFilesPerFolder * kFileSize / 3;
constexpr const char* kLargeFile = "album/zz/large.bin";
// The last file, after the large one: not opened yet when the hold is let go.
constexpr const char* kLastFile = "album/zz/tail.txt";
constexpr const char* kEmptyFolder = "album/d1/empty";
// A small file the receiver cannot write in one of the cases: the small files
// are all read and on their way before the hold is let go, the large file is
// not.
constexpr const char* kUnwritableFile = "album/d1/inner/f1100.txt";

class FolderEnd : public test::CoresThroughProxy {
public:
    // The folder offered, its files by relative path (from the folder's parent).
    fs::path album() const { return home.path() / "album"; }

    void writeAlbum() {
        for (int d = 0; d < kFolders; ++d) {
            const std::string folder = d == 2 ? "album/d1/inner" : "album/d" + std::to_string(d);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string rel = folder + "/f" + std::to_string(1000 + f) + ".txt";
                source[rel] =
                    net::test::patternBytes(kFileSize, static_cast<uint32_t>(d * 1000 + f));
                net::test::writeFile(home.path() / rel, source[rel]);
            }
        }
        // A folder's files go before its folders: the large file in a folder after the others.
        source[kLargeFile] = net::test::patternBytes(kLargeSize, 7);
        net::test::writeFile(home.path() / kLargeFile, source[kLargeFile]);
        source[kLastFile] = "the last file";
        net::test::writeFile(home.path() / kLastFile, source[kLastFile]);
        // A folder with nothing in it: received once it is there.
        fs::create_directories(home.path() / kEmptyFolder);
    }

    // Sends the album, B accepts it, and the sender's traffic is held part way.
    uint64_t startHeldMidway() {
        writeAlbum();
        FFIRequest send;
        auto* item = send.mutable_sendfile()->add_waitsenditems();
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
        item->mutable_directory()->set_absolutedirectorypath(album().string());
        send.mutable_sendfile()->set_destdeviceid(b.deviceId);
        const uint64_t id = a.ok(send).sendfile().transferid();
        EXPECT_TRUE(b.waitOffer(id));
        proxy->holdUpstreamAfter(kHeldAfter);
        b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
        proxy->waitUpstreamHeld();
        // The end comes once the receiver has verified files of what got through.
        EXPECT_TRUE(Core::poll([&] { return !listing(id).receivedFiles.empty(); }));
        return id;
    }

    Listing listing(uint64_t id) {
        Listing out;
        listFolder(id, "", out);
        return out;
    }

    Outcome outcome(uint64_t id) {
        Outcome o;
        const ReceiveRecord received = b.receiveRecord(id);
        const SendRecord sent = a.sendRecord(id);
        o.receiver = received.status();
        o.sender = sent.status();
        o.receiverReason = received.cancelledcontext().transfercancelledreason();
        o.senderReason = sent.cancelledcontext().transfercancelledreason();
        o.receiverFailure = received.failedcontext().transferfailedreason();
        o.senderFailure = sent.failedcontext().transferfailedreason();
        o.listing = listing(id);
        return o;
    }

    // The receiver's disk and what it lists agree: each file received is there under its own
    // name, as sent, and nothing else is; a folder is marked received exactly when all of its
    // files are and it is there. Once the transfer ended no partial file is left.
    void expectListingIsTheDisk(const Listing& listed, bool ended = true) {
        std::set<std::string> onDisk;
        std::vector<std::string> partial;
        for (const auto& e : fs::recursive_directory_iterator(b.downloads())) {
            if (!e.is_regular_file()) {
                continue;
            }
            if (e.path().extension() == ".plimo-part") {
                partial.push_back(e.path().string());
            } else {
                onDisk.insert(fs::relative(e.path(), b.downloads()).string());
            }
        }
        if (ended) {
            EXPECT_TRUE(partial.empty())
                << partial.size() << " partial files, first " << partial.front();
        }
        std::set<std::string> listedPaths;
        for (const auto& [rel, local] : listed.receivedFiles) {
            EXPECT_EQ(fs::path(local), b.downloads() / rel) << rel << " is not under its name";
            listedPaths.insert(fs::relative(local, b.downloads()).string());
            EXPECT_EQ(net::test::readFile(local), source[rel]) << rel << " differs from its source";
        }
        EXPECT_EQ(listedPaths, onDisk) << "the files marked received are not those on disk";
        EXPECT_EQ(listed.receivedFiles.size() + listed.missingFiles.size(), source.size());
        for (const auto& [folder, received] : listed.folders) {
            bool all = fs::is_directory(b.downloads() / folder);
            for (const auto& [rel, content] : source) {
                if (rel.starts_with(folder + "/") && !onDisk.contains(rel)) {
                    all = false;
                }
            }
            EXPECT_EQ(received, all) << "folder " << folder;
        }
    }

    // The bytes of the files received and of the partial file of the next
    // one in sending order (here the order of the relative paths; file ids
    // count from 1 in it).
    uint64_t bytesOnDisk(uint64_t id, const Listing& listed) {
        uint64_t bytes = 0;
        uint64_t fileId = 0;
        for (const auto& [rel, content] : source) {
            ++fileId;
            if (listed.receivedFiles.contains(rel)) {
                bytes += content.size();
                continue;
            }
            std::error_code ec;
            const fs::path partial =
                b.downloads() / fs::path(rel).parent_path() / net::partialFileName(id, fileId);
            const auto size = fs::file_size(partial, ec);
            return bytes + (ec ? 0 : size);
        }
        return bytes;
    }

    bool someFileNamed() const {
        for (const auto& e : fs::recursive_directory_iterator(b.downloads())) {
            if (e.is_regular_file() && e.path().extension() != ".plimo-part") {
                return true;
            }
        }
        return false;
    }

    std::map<std::string, std::string> source;

private:
    void listFolder(uint64_t id, const std::string& parent, Listing& out) {
        uint32_t offset = 0;
        for (;;) {
            FFIRequest page;
            auto* p = page.mutable_pagetransferitems();
            p->set_transferid(id);
            p->set_category(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
            if (!parent.empty()) {
                p->set_parentrelativepath(parent);
            }
            p->set_offset(offset);
            p->set_pagesize(50);
            const auto reply = b.ok(page).pagetransferitems();
            for (const auto& item : reply.items()) {
                if (item.nodetype() == entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY) {
                    out.folders[item.relativepath()] = item.transfercompleted();
                    listFolder(id, item.relativepath(), out);
                } else if (item.transfercompleted()) {
                    EXPECT_FALSE(item.localpath().empty()) << item.relativepath();
                    out.receivedFiles[item.relativepath()] = item.localpath();
                } else {
                    EXPECT_TRUE(item.localpath().empty()) << item.relativepath();
                    out.missingFiles.insert(item.relativepath());
                }
            }
            if (!reply.hasmore() || reply.items_size() == 0) {
                return;
            }
            offset = reply.nextoffset();
        }
    }
};

enum class Act {
    SenderCancels,
    ReceiverCancels,
    SenderPauses,
    ReceiverPauses,
    SourceDeleted,        // the last file, which the sender has not come to yet
    ReceiverCannotWrite,  // a later small file's partial file cannot be made
};

struct EndCase {
    const char* name;
    std::optional<Act> pause;  // while the sender's traffic is held
    // Once the pause holds both sides and the traffic goes again (else while
    // it is held); more than one at the same moment, from threads of their own.
    std::vector<Act> ends;
    entity::TransferStatus status;  // of both records
    // Of both records, when cancelled; unknown: either, the same on both.
    entity::TransferCancelledReason reason = entity::TRANSFER_CANCELLED_REASON_UNKNOWN;
    bool flowing = false;  // the ends come once the traffic goes again
};

class FolderEndsMidway : public FolderEnd, public ::testing::WithParamInterface<EndCase> {
protected:
    // A cancel on its own must be taken; one of several at once may find
    // the transfer already ended by the other.
    void act(uint64_t id, Act what, bool alone) {
        if (what == Act::SourceDeleted) {
            fs::remove(home.path() / kLastFile);
            return;
        }
        if (what == Act::ReceiverCannotWrite) {
            fs::create_directories(unwritable(id));
            return;
        }
        static const std::map<Act, FFIRequest::RequestCase> commands{
            {Act::SenderCancels, FFIRequest::kCancelSendFile},
            {Act::ReceiverCancels, FFIRequest::kCancelReceiveFile},
            {Act::SenderPauses, FFIRequest::kPauseSendFile},
            {Act::ReceiverPauses, FFIRequest::kPauseReceiveFile}};
        Core& side = what == Act::SenderCancels || what == Act::SenderPauses ? a : b;
        const FFIRequest request = transferCommand(id, commands.at(what));
        if (alone) {
            side.ok(request);
        } else {
            side.call(request);
        }
    }

    // A folder where that file's partial file goes (file ids count from 1 in sending order).
    fs::path unwritable(uint64_t id) {
        const auto place = source.find(kUnwritableFile);
        const auto fileId = static_cast<uint64_t>(std::distance(source.begin(), place)) + 1;
        return b.downloads() / fs::path(kUnwritableFile).parent_path() /
               net::partialFileName(id, fileId);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Ends, FolderEndsMidway,
    ::testing::Values(
        EndCase{"SenderCancels",
                {},
                {Act::SenderCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
        EndCase{"ReceiverCancels",
                {},
                {Act::ReceiverCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
        // The receiver decides: its cancel is the end of both.
        EndCase{"BothCancelAtOnce",
                {},
                {Act::SenderCancels, Act::ReceiverCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
        // Each side's cancel may reach the other before its own is taken.
        EndCase{"BothCancelAtOnceWhileDataFlows",
                {},
                {Act::SenderCancels, Act::ReceiverCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_UNKNOWN,
                true},
        EndCase{"SenderPausesReceiverCancels",
                Act::SenderPauses,
                {Act::ReceiverCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
        EndCase{"ReceiverPausesSenderCancels",
                Act::ReceiverPauses,
                {Act::SenderCancels},
                entity::TRANSFER_STATUS_CANCELLED,
                entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
        EndCase{"SourceDeleted", {}, {Act::SourceDeleted}, entity::TRANSFER_STATUS_FAILED},
        EndCase{
            "ReceiverCannotWrite", {}, {Act::ReceiverCannotWrite}, entity::TRANSFER_STATUS_FAILED}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_P(FolderEndsMidway, WhatIsMarkedReceivedIsWhatIsOnDisk) {
    const EndCase& c = GetParam();
    const uint64_t id = startHeldMidway();
    if (c.pause) {
        act(id, *c.pause, true);
        proxy->release();
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_PAUSED);
        a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED);
    }
    if (c.flowing) {
        proxy->release();
    }
    std::vector<std::thread> others;
    for (size_t k = 1; k < c.ends.size(); ++k) {
        others.emplace_back([this, id, what = c.ends[k]] { act(id, what, false); });
    }
    act(id, c.ends.front(), c.ends.size() == 1);
    for (auto& t : others) {
        t.join();
    }
    proxy->release();

    b.waitStatus<ReceiveRecord>(id, c.status);
    a.waitStatus<SendRecord>(id, c.status);
    fs::remove(unwritable(id));
    ASSERT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    const Outcome live = outcome(id);
    if (c.status == entity::TRANSFER_STATUS_CANCELLED &&
        c.reason == entity::TRANSFER_CANCELLED_REASON_UNKNOWN) {
        EXPECT_NE(live.receiverReason, c.reason);
        EXPECT_EQ(live.senderReason, live.receiverReason);
    } else {
        EXPECT_EQ(live.receiverReason, c.reason);
        EXPECT_EQ(live.senderReason, c.reason);
    }
    EXPECT_FALSE(live.listing.receivedFiles.empty()) << "files verified before the end stay";
    EXPECT_TRUE(live.listing.missingFiles.contains(kLargeFile));
    if (c.ends.front() == Act::ReceiverCannotWrite) {
        EXPECT_TRUE(live.listing.missingFiles.contains(kUnwritableFile));
    }
    expectListingIsTheDisk(live.listing);

    // Both programs closed and started again: their stores say the same.
    ASSERT_TRUE(a.quit());
    ASSERT_TRUE(b.quit());
    a.restart();
    b.restart();
    EXPECT_EQ(outcome(id), live);
    expectListingIsTheDisk(live.listing);
}

// The receiving program is closed (its window, not a kill) in the middle of
// the folder: started again, its record reads paused by the lost link and
// lists what is on disk; once the link is back the folder arrives whole.
TEST_F(FolderEnd, ReceiverClosedMidwayTakesTheTransferUpAfterItsStart) {
    const uint64_t id = startHeldMidway();
    // Closed while the files verified before the hold are being named.
    ASSERT_TRUE(Core::poll([&] { return someFileNamed(); }));
    ASSERT_TRUE(b.quit());
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED);
    b.restart();
    const ReceiveRecord restarted = b.receiveRecord(id);
    EXPECT_EQ(restarted.status(), entity::TRANSFER_STATUS_PAUSED) << restarted.ShortDebugString();
    EXPECT_EQ(restarted.pausedcontext().transferpausedreason(),
              entity::TRANSFER_PAUSED_REASON_UNKNOWN);
    const Listing before = listing(id);
    EXPECT_FALSE(before.receivedFiles.empty());
    EXPECT_TRUE(before.missingFiles.contains(kLargeFile));
    expectListingIsTheDisk(before, false);
    // The paused card's count is what is on disk: the files received, and
    // the part written of the one it goes on in.
    EXPECT_EQ(restarted.transferringcontext().transferredsize(), bytesOnDisk(id, before));

    b.connect(a.peerId, a.port);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    ASSERT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    const Listing after = listing(id);
    EXPECT_TRUE(after.missingFiles.empty());
    expectListingIsTheDisk(after);
}

// A transfer paused by one side, both programs closed and started again:
// each record reads as it did live, paused by the same side with the same
// count, and the receiver lists what is on its disk; the pausing side's
// resume then takes it to the end.
class PausedThroughARestart : public FolderEnd, public ::testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Sides, PausedThroughARestart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ByTheSender" : "ByTheReceiver");
                         });

TEST_P(PausedThroughARestart, BothRecordsReadAsTheyDidLive) {
    const uint64_t id = startHeldMidway();
    if (GetParam()) {
        a.ok(transferCommand(id, FFIRequest::kPauseSendFile));
    } else {
        b.ok(transferCommand(id, FFIRequest::kPauseReceiveFile));
    }
    proxy->release();
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_PAUSED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED);
    // The data on its way lands and both sides settle on its count.
    ASSERT_TRUE(Core::poll([&] {
        const uint64_t received = b.receiveRecord(id).transferringcontext().transferredsize();
        return received > 0 &&
               a.sendRecord(id).transferringcontext().transferredsize() == received &&
               net::test::partialFiles(b.downloads()).size() <= 1 &&
               received == bytesOnDisk(id, listing(id));
    }));
    const ReceiveRecord receivedLive = b.receiveRecord(id);
    const SendRecord sentLive = a.sendRecord(id);
    const Listing listedLive = listing(id);
    expectListingIsTheDisk(listedLive, false);
    EXPECT_EQ(receivedLive.transferringcontext().transferredsize(), bytesOnDisk(id, listedLive));

    ASSERT_TRUE(a.quit());
    ASSERT_TRUE(b.quit());
    a.restart();
    b.restart();
    const ReceiveRecord received = b.receiveRecord(id);
    const SendRecord sent = a.sendRecord(id);
    EXPECT_EQ(received.status(), entity::TRANSFER_STATUS_PAUSED);
    EXPECT_EQ(sent.status(), entity::TRANSFER_STATUS_PAUSED);
    EXPECT_EQ(received.pausedcontext().ShortDebugString(),
              receivedLive.pausedcontext().ShortDebugString());
    EXPECT_EQ(sent.pausedcontext().ShortDebugString(), sentLive.pausedcontext().ShortDebugString());
    EXPECT_EQ(received.transferringcontext().transferredsize(),
              receivedLive.transferringcontext().transferredsize());
    EXPECT_EQ(sent.transferringcontext().transferredsize(),
              sentLive.transferringcontext().transferredsize());
    EXPECT_EQ(listing(id), listedLive);

    // The side that paused goes on once the link is back; the folder arrives whole.
    b.connect(a.peerId, a.port);
    ASSERT_TRUE(a.waitConnectedTo(b.deviceId));
    ASSERT_TRUE(b.waitConnectedTo(a.deviceId));
    if (GetParam()) {
        a.ok(transferCommand(id, FFIRequest::kResumeSendFile));
    } else {
        b.ok(transferCommand(id, FFIRequest::kResumeReceiveFile));
    }
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    ASSERT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    const Listing after = listing(id);
    EXPECT_TRUE(after.missingFiles.empty());
    expectListingIsTheDisk(after);
}

// One program is closed in the middle of the folder and the other cancels
// while it is away: once the closed one is started again and the link is
// back, both records read cancelled with the canceller's reason, and the
// receiver lists what is on its disk.
struct AwayCase {
    const char* name;
    bool receiverCloses;  // else the sender
    entity::TransferCancelledReason reason;
};

class CancelWhileAway : public FolderEnd, public ::testing::WithParamInterface<AwayCase> {};

INSTANTIATE_TEST_SUITE_P(
    Sides, CancelWhileAway,
    ::testing::Values(AwayCase{"ReceiverClosedSenderCancels", true,
                               entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
                      AwayCase{"SenderClosedReceiverCancels", false,
                               entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER}),
    [](const ::testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.name); });

TEST_P(CancelWhileAway, BothEndCancelledOnceItIsBack) {
    const AwayCase& c = GetParam();
    const uint64_t id = startHeldMidway();
    Core& closed = c.receiverCloses ? b : a;
    Core& other = c.receiverCloses ? a : b;
    ASSERT_TRUE(Core::poll([&] { return someFileNamed(); }));
    ASSERT_TRUE(closed.quit());
    proxy->cutAll();
    if (c.receiverCloses) {
        a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED);
        a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
        a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    } else {
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_PAUSED);
        b.ok(transferCommand(id, FFIRequest::kCancelReceiveFile));
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
        ASSERT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
        expectListingIsTheDisk(listing(id));
    }

    closed.restart();
    closed.connect(other.peerId, other.port);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    ASSERT_TRUE(Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); }));
    const Outcome ended = outcome(id);
    EXPECT_EQ(ended.receiverReason, c.reason);
    EXPECT_EQ(ended.senderReason, c.reason);
    EXPECT_FALSE(ended.listing.receivedFiles.empty());
    EXPECT_TRUE(ended.listing.missingFiles.contains(kLargeFile));
    expectListingIsTheDisk(ended.listing);
}

}  // namespace
}  // namespace plimo
