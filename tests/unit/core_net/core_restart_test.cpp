// Two transfer cores in two processes: one of them is killed (kill -9) in the
// middle of a transfer and started again on the same folders. Both records
// agree at every step, the transfer goes on from the verified bytes on disk,
// and where it cannot, no partial file is left behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core_process.h"
#include "net/saved_transfer.h"
#include "transfer/record_state.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app_entity::ReceiveRecord;
using core2app_entity::SendRecord;
using test::Core;
using test::transferCommand;
namespace entity = core2app_entity;
namespace fs = std::filesystem;

// Large enough that half of it is well beyond what is in flight while the
// proxy holds the sender's traffic.
constexpr size_t kSize = 24u << 20;

// Public: the cases below act on it.
class Restart : public test::CoresThroughProxy {
public:
    // big.bin, accepted, held by the proxy at about half of it; returns the
    // transfer's id. With `firstSize`, first.bin of that size goes before it
    // and last.bin after it.
    uint64_t startHalfway(size_t firstSize = 0) {
        net::test::writeFile(source(), content);
        std::vector<fs::path> files{source()};
        if (firstSize > 0) {
            files.insert(files.begin(), home.path() / "first.bin");
            net::test::writeFile(files.front(), net::test::patternBytes(firstSize, 32));
            files.push_back(home.path() / "last.bin");
            net::test::writeFile(files.back(), net::test::patternBytes(100'000, 33));
        }
        FFIRequest r;
        auto* s = r.mutable_sendfile();
        for (const auto& file : files) {
            auto* item = s->add_waitsenditems();
            item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
            item->mutable_file()->set_absolutefilepath(file.string());
        }
        s->set_destdeviceid(b.deviceId);
        const uint64_t id = a.ok(r).sendfile().transferid();
        EXPECT_TRUE(b.waitOffer(id));
        proxy->holdUpstreamAfter(firstSize + kSize / 2);
        b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
        proxy->waitUpstreamHeld();
        EXPECT_TRUE(Core::poll([&] { return partialBytes() >= kSize / 2 - (4u << 20); }))
            << partialBytes();
        return id;
    }

    // kill -9 of one side; the other shows the transfer paused by the lost link.
    void kill(Core& side, uint64_t id) {
        side.kill();
        proxy->cutAll();
        if (&side == &a) {
            expectPausedByLink(b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_PAUSED));
        } else {
            expectPausedByLink(a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED));
        }
    }

    // Starts the side again: its record is paused, not failed, until the
    // peer is back. The restarted side dials, as discovery would have it.
    void restart(Core& side, uint64_t id) {
        side.restart();
        if (&side == &a) {
            expectPausedByLink(a.sendRecord(id));
        } else {
            expectPausedByLink(b.receiveRecord(id));
        }
    }

    // Returns once both sides have the link: the dialling side has it as soon
    // as the other's hello comes, which may be before the other took its own.
    void reconnect(Core& side) {
        Core& other = &side == &a ? b : a;
        side.connect(other.peerId, other.port);
        ASSERT_TRUE(side.waitConnectedTo(other.deviceId));
        ASSERT_TRUE(other.waitConnectedTo(side.deviceId));
    }

    template <typename Record>
    static void expectPausedByLink(const Record& record) {
        EXPECT_EQ(record.status(), entity::TRANSFER_STATUS_PAUSED) << record.ShortDebugString();
        EXPECT_EQ(record.pausedcontext().transferpausedreason(),
                  entity::TRANSFER_PAUSED_REASON_UNKNOWN);
    }

    // The killed receiver, started again, is dialled by the sender through a
    // new proxy, so that what the sender sends from then on is counted.
    void reconnectThroughNewProxy() {
        proxy = std::make_unique<net::test::TcpProxy>(b.port);
        a.connect(b.peerId, proxy->port());
        ASSERT_TRUE(a.waitConnectedTo(b.deviceId));
    }

    uint64_t partialBytes() {
        uint64_t bytes = 0;
        for (const auto& partial : net::test::partialFiles(b.downloads())) {
            std::error_code ec;
            bytes += fs::file_size(partial, ec);
        }
        return bytes;
    }

    bool noPartialLeft() {
        return Core::poll([&] { return net::test::partialFiles(b.downloads()).empty(); });
    }

    fs::path source() const { return home.path() / "big.bin"; }

    // big.bin holding `text`, offered to B; the transfer's id.
    uint64_t sendSource(const std::string& text) {
        net::test::writeFile(source(), text);
        FFIRequest r;
        auto* item = r.mutable_sendfile()->add_waitsenditems();
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath(source().string());
        r.mutable_sendfile()->set_destdeviceid(b.deviceId);
        return a.ok(r).sendfile().transferid();
    }

    const std::string content = net::test::patternBytes(kSize, 31);
};

class RestartOfEitherSide : public Restart, public ::testing::WithParamInterface<bool> {
protected:
    Core& killed() { return GetParam() ? a : b; }
};

INSTANTIATE_TEST_SUITE_P(Sides, RestartOfEitherSide, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Sender") : std::string("Receiver");
                         });

TEST_P(RestartOfEitherSide, TransferGoesOnFromTheBytesOnDisk) {
    const uint64_t id = startHalfway();
    const uint64_t kept = partialBytes();
    kill(killed(), id);
    // A partial file that no transfer owns, as an earlier life of the
    // receiving core may have left: gone once that core starts.
    const fs::path orphan = b.downloads() / net::partialFileName(0x1234, 1);
    net::test::writeFile(orphan, "left over");
    restart(killed(), id);
    EXPECT_EQ(fs::exists(orphan), &killed() == &a);
    fs::remove(orphan);
    EXPECT_GE(partialBytes(), kept);
    // The receiver's paused card reads the bytes it goes on from.
    EXPECT_EQ(b.receiveRecord(id).transferringcontext().transferredsize(), partialBytes());

    reconnect(killed());
    const auto received = b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::readFile(b.downloads() / "big.bin"), content);
    EXPECT_EQ(received.transferringcontext().transferredsize(), kSize);
    EXPECT_TRUE(noPartialLeft());
}

// The files verified before the restart stay as they are; the transfer goes
// on inside the file it was in.
TEST_F(Restart, FilesDoneBeforeTheRestartAreNotReceivedAgain) {
    const uint64_t id = startHalfway(2u << 20);
    // The first file is verified and named on its own time, not with the
    // bytes of the next one.
    ASSERT_TRUE(Core::poll([&] { return fs::exists(b.downloads() / "first.bin"); }));
    kill(b, id);
    restart(b, id);
    reconnect(b);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::snapshot(b.downloads()), net::test::snapshot(home.path()));
}

// The sending program closed (its window, not a kill) while the receiver
// holds half of the file: started again, its paused card reads at least the
// count the two sides had settled on, not the one of the transfer's last change
// of state, and never more than the receiver has. The receiver may still write
// what was in flight after that count was read, so its own count can be ahead.
TEST_F(Restart, SenderClosedMidwayKeepsItsCountOnItsPausedCard) {
    const uint64_t id = startHalfway();
    uint64_t settled = 0;
    ASSERT_TRUE(Core::poll([&] {
        settled = b.receiveRecord(id).transferringcontext().transferredsize();
        return settled > 0 && a.sendRecord(id).transferringcontext().transferredsize() == settled;
    }));
    ASSERT_TRUE(a.quit());
    proxy->cutAll();
    expectPausedByLink(b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_PAUSED));
    restart(a, id);
    const uint64_t received = b.receiveRecord(id).transferringcontext().transferredsize();
    EXPECT_GE(received, settled);
    const uint64_t sent = a.sendRecord(id).transferringcontext().transferredsize();
    EXPECT_GE(sent, settled);
    EXPECT_LE(sent, received);

    reconnect(a);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::readFile(b.downloads() / "big.bin"), content);
}

// A send withdrawn while the receiving program is closed with its offer
// unanswered: once that program is started again and the link is back, its
// record reads cancelled by the sender too, and an answer is refused.
TEST_F(Restart, OfferWithdrawnWhileTheReceiverIsClosedEndsThereOnceItIsBack) {
    const uint64_t id = sendSource("withdrawn");
    ASSERT_TRUE(b.waitOffer(id));
    ASSERT_TRUE(b.quit());
    ASSERT_TRUE(a.waitDisconnectedFrom(b.deviceId));
    a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
    const auto withdrawn = a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(withdrawn.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);

    b.restart();
    reconnect(b);
    const auto ended = b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(ended.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
    EXPECT_NE(b.call(transferCommand(id, FFIRequest::kAcceptReceiveFile)).metadata().errcode(),
              core2app::OK);
    EXPECT_TRUE(fs::is_empty(b.downloads()));
}

// What a sent transfer needs after a restart is stored before SendFile
// answers: a sender killed right after the answer takes the transfer up again
// (pending, not failed) and it goes through.
TEST_F(Restart, SenderKilledRightAfterSendFileKeepsTheTransfer) {
    const uint64_t id = sendSource("sent right before the kill");
    a.kill();
    // The receiver has seen the link go, so it reads connected below only
    // once it took the new one.
    ASSERT_TRUE(b.waitDisconnectedFrom(a.deviceId));
    a.restart();
    EXPECT_EQ(a.sendRecord(id).status(), entity::TRANSFER_STATUS_PENDING)
        << a.sendRecord(id).ShortDebugString();

    reconnect(a);
    ASSERT_TRUE(b.waitOffer(id));
    b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::readFile(b.downloads() / "big.bin"), "sent right before the kill");
}

// A receiver killed on the way from verified files to their final names:
// once the record holds their names, before the renames, and after them.
// After its restart no file comes again (no "name (2)" copy) and the record
// points at the files themselves.
struct KilledWhileNaming {
    const char* name;
    const char* point;  // net::Options::checkpoint
    bool folder;        // a folder of small files, else one large file
    // Folders of 100 small files more in the folder: the first batch is
    // named while most of the tree is still to come.
    int treeFolders = 0;
};

class RestartWhileNaming : public Restart,
                           public ::testing::WithParamInterface<KilledWhileNaming> {};

INSTANTIATE_TEST_SUITE_P(
    Points, RestartWhileNaming,
    ::testing::Values(KilledWhileNaming{"FolderOnceRecorded", "recorded", true},
                      KilledWhileNaming{"FolderOnceRenamed", "renamed", true},
                      KilledWhileNaming{"TreeMidwayOnceRecorded", "recorded", true, 60},
                      // The second batch's names are recorded while the
                      // first one's files may still be being renamed.
                      KilledWhileNaming{"TreeOnceASecondBatchIsRecorded", "recorded#2", true, 60},
                      KilledWhileNaming{"LargeFileOnceRecorded", "recorded", false},
                      KilledWhileNaming{"LargeFileOnceRenamed", "renamed", false}),
    [](const ::testing::TestParamInfo<KilledWhileNaming>& info) {
        return std::string(info.param.name);
    });

TEST_P(RestartWhileNaming, NoFileIsReceivedTwice) {
    const KilledWhileNaming& c = GetParam();
    // The receiver again, in a process that kills itself at the point; both
    // of its runs write down what they make durable.
    net::test::TempDir steps;
    const fs::path stepLog = steps.path() / "steps";
    ::setenv("PLIMO_TEST_CORE_DISK_STEPS", stepLog.c_str(), 1);
    ::setenv("PLIMO_TEST_CORE_KILL_AT", c.point, 1);
    b.kill();
    b.restart();
    ::unsetenv("PLIMO_TEST_CORE_KILL_AT");
    reconnect(b);

    net::test::TempDir sources;
    FFIRequest r;
    auto* item = r.mutable_sendfile()->add_waitsenditems();
    if (c.folder) {
        const fs::path album = sources.path() / "album";
        fs::create_directories(album / "inner");
        net::test::writeFile(album / "a.txt", "first");
        net::test::writeFile(album / "b.bin", net::test::patternBytes(70'000, 41));
        net::test::writeFile(album / "inner" / "c.txt", "third");
        for (int d = 0; d < c.treeFolders; ++d) {
            for (int f = 0; f < 100; ++f) {
                net::test::writeFile(
                    album / "tree" / ("d" + std::to_string(d)) / ("f" + std::to_string(f)),
                    "tree " + std::to_string(d) + "/" + std::to_string(f));
            }
        }
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_DIRECTORY);
        item->mutable_directory()->set_absolutedirectorypath(album.string());
    } else {
        net::test::writeFile(sources.path() / "big.bin", content);
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath((sources.path() / "big.bin").string());
    }
    r.mutable_sendfile()->set_destdeviceid(b.deviceId);
    const uint64_t id = a.ok(r).sendfile().transferid();
    ASSERT_TRUE(b.waitOffer(id));
    b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
    ASSERT_TRUE(Core::poll([&] { return !b.process().alive(); })) << "the receiver lives on";

    restart(b, id);
    ::unsetenv("PLIMO_TEST_CORE_DISK_STEPS");
    reconnect(b);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::snapshot(b.downloads()), net::test::snapshot(sources.path()));
    EXPECT_TRUE(noPartialLeft());
    // Files recorded before the kill and named after the restart were synced
    // first and their folders after (the files named before a kill at the
    // renames may wait for their folder's next sync).
    if (std::string(c.point) == "recorded") {
        std::string notDurable;
        Core::poll([&] {
            const auto seen = net::test::readDiskSteps(stepLog);
            notDurable.clear();
            for (const auto& [path, content] : net::test::snapshot(b.downloads())) {
                const std::string why =
                    path.back() == '/' ? "" : net::test::durableOrder(seen, b.downloads() / path);
                if (!why.empty()) {
                    notDurable = path + ": " + why;
                    return false;
                }
            }
            return true;
        });
        EXPECT_EQ(notDurable, "");
    }
    // The record points at the received files themselves.
    FFIRequest page;
    auto* p = page.mutable_pagetransferitems();
    p->set_transferid(id);
    p->set_category(c.folder ? core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD
                             : core2app::TRANSFER_CONTENT_CATEGORY_FILE);
    p->set_parentrelativepath(c.folder ? "album" : "");
    p->set_pagesize(50);
    int files = 0;
    const auto items = b.ok(page).pagetransferitems();
    for (const auto& entry : items.items()) {
        if (entry.nodetype() == entity::TRANSFER_ITEM_NODE_TYPE_FILE) {
            ++files;
            EXPECT_EQ(entry.localpath(), (b.downloads() / entry.relativepath()).string());
        }
    }
    EXPECT_EQ(files, c.folder ? 2 : 1);
}

// A receiver killed once every byte of a large file is on disk, before the
// file is checked: after its restart the partial file is checked as it is
// and none of it is sent again.
TEST_F(Restart, AFileWrittenWholeIsCheckedNotSentAgain) {
    ::setenv("PLIMO_TEST_CORE_KILL_AT", "written", 1);
    b.kill();
    b.restart();
    ::unsetenv("PLIMO_TEST_CORE_KILL_AT");
    reconnect(b);
    const uint64_t id = sendSource(content);
    ASSERT_TRUE(b.waitOffer(id));
    b.ok(transferCommand(id, FFIRequest::kAcceptReceiveFile));
    ASSERT_TRUE(Core::poll([&] { return !b.process().alive(); })) << "the receiver lives on";
    ASSERT_EQ(partialBytes(), kSize);

    restart(b, id);
    reconnectThroughNewProxy();
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::readFile(b.downloads() / "big.bin"), content);
    EXPECT_TRUE(noPartialLeft());
    EXPECT_LT(proxy->upstreamBytes(), 64u << 10) << "bytes sent again";
}

// One byte of the partial file changed while the receiver was down: the
// file's digest does not match at its end, the chunk that differs comes
// again (and the rest of the file), and the file arrives whole.
TEST_F(Restart, AChunkChangedWhileTheReceiverWasDownIsFetchedAgain) {
    const uint64_t id = startHalfway();
    kill(b, id);
    const auto partials = net::test::partialFiles(b.downloads());
    ASSERT_EQ(partials.size(), 1u);
    const uint64_t kept = partialBytes();
    {
        std::fstream partial(partials.front(), std::ios::in | std::ios::out | std::ios::binary);
        partial.seekp(static_cast<std::streamoff>(kept / 3));
        partial.put(static_cast<char>(content[kept / 3] ^ 0x5a));
    }

    restart(b, id);
    reconnectThroughNewProxy();
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "big.bin") == content);
    EXPECT_TRUE(noPartialLeft());
    // The rest of the file, one chunk, and what the protocol adds to them.
    const uint64_t resent = proxy->upstreamBytes() - (kSize - kept);
    EXPECT_LT(resent, 160u << 10) << "bytes sent again";
}

// Where the transfer cannot go on, both sides end alike and the partial file goes.
struct EndCase {
    const char* name;
    bool killSender;  // else the receiver
    // Runs while the killed side is down (before the restart).
    std::function<void(Restart&, uint64_t id)> whileDown;
    // Runs after the restart, before the killed side dials.
    std::function<void(Restart&, uint64_t id)> afterRestart;
    entity::TransferStatus status;
    int reason;  // the cancelled or failed reason of both records
};

class RestartThatCannotGoOn : public Restart, public ::testing::WithParamInterface<EndCase> {};

const EndCase kEndCases[] = {
    {"SenderCancelsWhileReceiverIsDown", false,
     [](Restart& t, uint64_t id) {
         t.a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
         t.a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
     },
     nullptr, entity::TRANSFER_STATUS_CANCELLED,
     entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
    {"SenderCancelsThenRestartsToo", false,
     [](Restart& t, uint64_t id) {
         t.a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
         t.a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
         t.a.kill();
         t.a.restart();
     },
     nullptr, entity::TRANSFER_STATUS_CANCELLED,
     entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
    {"ReceiverCancelsThenRestartsToo", true,
     [](Restart& t, uint64_t id) {
         t.b.ok(transferCommand(id, FFIRequest::kCancelReceiveFile));
         t.b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
         t.b.kill();
         t.b.restart();
     },
     nullptr, entity::TRANSFER_STATUS_CANCELLED,
     entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
    {"ReceiverCancelsBeforeThePeerIsBack", false, nullptr,
     [](Restart& t, uint64_t id) {
         t.b.ok(transferCommand(id, FFIRequest::kCancelReceiveFile));
         t.b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
         EXPECT_TRUE(t.noPartialLeft());
     },
     entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
    {"SourceChangesWhileReceiverIsDown", false,
     [](Restart& t, uint64_t) { net::test::writeFile(t.source(), "changed"); }, nullptr,
     entity::TRANSFER_STATUS_FAILED, entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_MODIFIED},
    {"SourceGoesWhileSenderIsDown", true, [](Restart& t, uint64_t) { fs::remove(t.source()); },
     nullptr, entity::TRANSFER_STATUS_FAILED,
     entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND},
};

INSTANTIATE_TEST_SUITE_P(Cases, RestartThatCannotGoOn, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_P(RestartThatCannotGoOn, BothSidesEndAlikeAndNoPartialFileIsLeft) {
    const EndCase& c = GetParam();
    Core& killed = c.killSender ? a : b;
    const uint64_t id = startHalfway();
    kill(killed, id);
    if (c.whileDown) {
        c.whileDown(*this, id);
    }
    restart(killed, id);
    if (c.afterRestart) {
        c.afterRestart(*this, id);
    }
    reconnect(killed);
    const auto received = b.waitStatus<ReceiveRecord>(id, c.status);
    const auto sent = a.waitStatus<SendRecord>(id, c.status);
    if (c.status == entity::TRANSFER_STATUS_CANCELLED) {
        EXPECT_EQ(received.cancelledcontext().transfercancelledreason(), c.reason);
        EXPECT_EQ(sent.cancelledcontext().transfercancelledreason(), c.reason);
    } else {
        EXPECT_EQ(received.failedcontext().transferfailedreason(), c.reason);
        EXPECT_EQ(sent.failedcontext().transferfailedreason(), c.reason);
    }
    EXPECT_TRUE(noPartialLeft());
    EXPECT_FALSE(fs::exists(b.downloads() / "big.bin"));

    FFIRequest remove;
    remove.mutable_deletereceiverecord()->set_transferid(id);
    b.ok(remove);
    EXPECT_TRUE(net::test::snapshot(b.downloads()).empty());
}

// A record deleted once it ended takes its partial file with it, also when
// the file was written again after the transfer had ended (a late write).
TEST_F(Restart, DeletedRecordLeavesNoPartialFile) {
    const uint64_t id = startHalfway();
    kill(b, id);
    a.ok(transferCommand(id, FFIRequest::kCancelSendFile));
    restart(b, id);
    reconnect(b);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
    ASSERT_TRUE(noPartialLeft());
    const fs::path late = b.downloads() / net::partialFileName(id, 1);
    net::test::writeFile(late, "late");
    FFIRequest remove;
    remove.mutable_deletereceiverecord()->set_transferid(id);
    b.ok(remove);
    EXPECT_FALSE(fs::exists(late));
}

// A transfer the sender paused, and the sender restarted: both sides show
// the same state afterwards.
class PausedBySender : public Restart {
protected:
    // Paused by the sender midway and seen so on both sides; then the sender
    // is killed, `whileDown` runs, and the sender is started again.
    uint64_t pauseThenRestartSender(const std::function<void()>& whileDown = nullptr) {
        const uint64_t id = startHalfway();
        a.ok(transferCommand(id, FFIRequest::kPauseSendFile));
        proxy->release();
        expectPausedBySender(a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_PAUSED));
        EXPECT_TRUE(Core::poll([&] {
            return b.receiveRecord(id).pausedcontext().pausedby() == transfer::kPausedBySender;
        })) << b.receiveRecord(id).ShortDebugString();
        a.kill();
        proxy->cutAll();
        if (whileDown) {
            whileDown();
        }
        a.restart();
        return id;
    }

    template <typename Record>
    static void expectPausedBySender(const Record& record) {
        EXPECT_EQ(record.status(), entity::TRANSFER_STATUS_PAUSED) << record.ShortDebugString();
        EXPECT_EQ(record.pausedcontext().transferpausedreason(),
                  entity::TRANSFER_PAUSED_REASON_MANUAL)
            << record.ShortDebugString();
        EXPECT_EQ(record.pausedcontext().pausedby(), transfer::kPausedBySender)
            << record.ShortDebugString();
    }
};

class PausedBySenderResumedBy : public PausedBySender, public ::testing::WithParamInterface<bool> {
protected:
    bool byReceiver() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Sides, PausedBySenderResumedBy, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Receiver") : std::string("Sender");
                         });

TEST_P(PausedBySenderResumedBy, BothSidesStayPausedUntilOneResumes) {
    const uint64_t id = pauseThenRestartSender();
    expectPausedBySender(a.sendRecord(id));
    reconnect(a);
    expectPausedBySender(a.sendRecord(id));
    expectPausedBySender(b.receiveRecord(id));
    if (byReceiver()) {
        b.ok(transferCommand(id, FFIRequest::kResumeReceiveFile));
    } else {
        a.ok(transferCommand(id, FFIRequest::kResumeSendFile));
    }
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "big.bin") == content);
}

// The sender resumes while the receiver is down: once it is back, the pause
// it holds for the sender ends and the transfer goes on.
TEST_F(PausedBySender, AResumeWhileTheReceiverIsDownGoesOnOnceItIsBack) {
    const uint64_t id = startHalfway();
    a.ok(transferCommand(id, FFIRequest::kPauseSendFile));
    proxy->release();
    ASSERT_TRUE(Core::poll([&] {
        return b.receiveRecord(id).pausedcontext().pausedby() == transfer::kPausedBySender;
    }));
    b.kill();
    proxy->cutAll();
    a.ok(transferCommand(id, FFIRequest::kResumeSendFile));
    b.restart();
    expectPausedBySender(b.receiveRecord(id));
    reconnect(b);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_TRUE(net::test::readFile(b.downloads() / "big.bin") == content);
}

// The sender comes back without the transfer (its records are gone, its
// identity is the same): the receiver's transfer fails and its partial file goes.
TEST_F(PausedBySender, ATransferTheSenderNoLongerHasEndsOnTheReceiver) {
    const uint64_t id = pauseThenRestartSender([&] {
        for (const auto& entry : fs::directory_iterator(a.root() / "db")) {
            if (entry.path().filename().string().rfind("plimo-core.db", 0) == 0) {
                fs::remove(entry.path());
            }
        }
    });
    EXPECT_EQ(a.sendRecord(id).transferid(), 0u) << "the sender has no record of it";
    reconnect(a);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_FAILED);
    EXPECT_TRUE(noPartialLeft());
    EXPECT_FALSE(fs::exists(b.downloads() / "big.bin"));
}

}  // namespace
}  // namespace plimo
