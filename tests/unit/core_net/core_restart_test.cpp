// Two transfer cores in two processes: one of them is killed (kill -9) in the
// middle of a transfer and started again on the same folders. Both records
// agree at every step, the transfer goes on from the verified bytes on disk,
// and where it cannot, no partial file is left behind.
#include <gtest/gtest.h>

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

    void reconnect(Core& side) {
        Core& other = &side == &a ? b : a;
        side.connect(other.peerId, other.port);
        ASSERT_TRUE(side.waitConnectedTo(other.deviceId));
    }

    template <typename Record>
    static void expectPausedByLink(const Record& record) {
        EXPECT_EQ(record.status(), entity::TRANSFER_STATUS_PAUSED) << record.ShortDebugString();
        EXPECT_EQ(record.pausedcontext().transferpausedreason(),
                  entity::TRANSFER_PAUSED_REASON_UNKNOWN);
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
    ASSERT_TRUE(fs::exists(b.downloads() / "first.bin"));
    kill(b, id);
    restart(b, id);
    reconnect(b);
    b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    a.waitStatus<SendRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(net::test::snapshot(b.downloads()), net::test::snapshot(home.path()));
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

}  // namespace
}  // namespace plimo
