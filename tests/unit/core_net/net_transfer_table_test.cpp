// The transfer table alone: which transfers it finds, counts and lets go.
// Machines are driven by plain events; no sockets, no threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/transfer_table.h"
#include "transfer_events.h"

namespace plimo::net {
namespace {

using K = TransferEvent::Kind;
using test_events::resumeFrom;

// Builds one shared manifest of two 10-byte files, ids 7 and 9, with paths "f7" and "f9". Every
// transfer that make() creates uses a fresh copy of it, so each machine is sized from exactly
// these two files.
std::shared_ptr<const Manifest> twoFiles() {
    auto m = std::make_shared<Manifest>();
    for (uint64_t id : {7u, 9u}) {
        ManifestFile f;
        f.fileId = id;
        f.size = 10;
        f.relativePath = "f" + std::to_string(id);
        m->files.push_back(f);
    }
    return m;
}

// Every id is found at its place, whether the ids run 1, 2, 3... or not,
// and ids the manifest does not have are not found.
TEST(FileIndex, FindsEachFileByItsId) {
    // One row of the table: the ids in the order the manifest lists them, and ids that must miss.
    // The misses sit just outside or between the present ids, such as 0, n+1 and gaps, so a lookup
    // that only works when ids run 1..n in order would fail here.
    struct Case {
        const char* what;
        std::vector<uint64_t> ids;
        std::vector<uint64_t> absent;
    };
    // Worked row, "shifted by one": ids {2,3,4,5} must map to positions 0..3, so find(2) is 0 and
    // find(5) is 3. 1 and 6 sit just outside and must miss. "none" builds both lookups from an
    // empty vector, so every query misses.
    const Case cases[] = {
        {"numbered in order", {1, 2, 3, 4}, {0, 5, UINT64_MAX}},
        {"in reverse", {4, 3, 2, 1}, {0, 5}},
        {"shifted by one", {2, 3, 4, 5}, {0, 1, 6}},
        {"partly in place", {1, 7, 3, 2}, {0, 4, 5, 6}},
        {"large ids", {UINT64_MAX, 1u << 31, 1}, {2, 3, UINT64_MAX - 1}},
        {"none", {}, {0, 1}},
    };
    for (const auto& c : cases) {
        std::vector<ManifestFile> files;
        for (uint64_t id : c.ids) {
            // emplace_back returns the new element, so only fileId is set here. Path and size keep
            // their defaults; these checks need nothing but the ids.
            files.emplace_back().fileId = id;
        }
        // Both lookups are built from the same vector. FileIndex answers with a position and
        // FileIds answers only membership, so each case checks that the two agree.
        const FileIndex index(files);
        const FileIds set(files);
        for (size_t i = 0; i < c.ids.size(); ++i) {
            // find yields the position in the files vector, not the id: in "in reverse", find(4)
            // is 0 and find(1) is 3.
            EXPECT_EQ(index.find(c.ids[i]), std::optional<size_t>(i))
                << c.what << " id " << c.ids[i];
            EXPECT_TRUE(set.contains(c.ids[i])) << c.what << " id " << c.ids[i];
        }
        for (uint64_t id : c.absent) {
            EXPECT_EQ(index.find(id), std::nullopt) << c.what << " id " << id;
            EXPECT_FALSE(set.contains(id)) << c.what << " id " << id;
        }
    }
}

// An event taken while the link to the peer is down. In the LetGo rows such a Reject or Cancel
// ends the transfer but keeps it in the table, because the peer has not yet been told.
TransferEvent offline(K kind) {
    TransferEvent e(kind);
    e.linkUp = false;
    return e;
}

// Builds a transfer over twoFiles, with its machine sized from fileSizesOf, and replays the events
// in order. accepted is a plain field of the transfer, set only after the replay, so the events
// run with it false.
std::shared_ptr<Transfer> make(uint64_t id, const std::string& peer, Direction dir,
                               const std::vector<TransferEvent>& events = {},
                               bool accepted = false) {
    auto manifest = twoFiles();
    auto t = std::make_shared<Transfer>(id, peer, dir, manifest,
                                        TransferMachine(dir, fileSizesOf(*manifest)));
    for (const auto& e : events) {
        t->machine.handle(e);
    }
    t->accepted = accepted;
    return t;
}

// The save callback drops everything. Only SaveFillsTheTransfersOwnFields looks at what is saved,
// and it passes its own callback.
TransferTable table() {
    return TransferTable([](std::shared_ptr<const Manifest>, SavedTransfer) {});
}

// One LetGo case: the direction, the events replayed on the machine, the accepted flag, and letGo,
// the answer expected from forgetEnded, from find being null and from wasLetGo alike.
struct LetGoRow {
    const char* name;
    Direction dir;
    std::vector<TransferEvent> events;
    bool accepted;
    bool letGo;
};

// gtest prints a parameter through PrintTo, so a failing row shows its name instead of a byte
// dump.
void PrintTo(const LetGoRow& row, std::ostream* os) {
    *os << row.name;
}

class LetGo : public testing::TestWithParam<LetGoRow> {};

// A transfer that ended, with the peer told, goes, whichever way it ran; it
// is then answered as ended, not as unknown.
TEST_P(LetGo, OnlyEndedTransfersWhoseNoticeWentOut) {
    // Every row uses id 5 in a fresh table, so the rows cannot see one another.
    const LetGoRow& row = GetParam();
    TransferTable transfers = table();
    auto t = make(5, "peer", row.dir, row.events, row.accepted);
    transfers.add(t);

    // forgetEnded reports whether it removed the transfer. A row that stays must still be found
    // and must not be marked as let go.
    EXPECT_EQ(transfers.forgetEnded(t), row.letGo);
    EXPECT_EQ(transfers.find(5) == nullptr, row.letGo);
    EXPECT_EQ(transfers.wasLetGo(5), row.letGo);
    // notRun takes a prefix for unknown ids, followed by the id, and a message for ended ones.
    // Only let-go rows check the result, since for a kept transfer only the ended answer is pinned
    // down.
    const Result r = transfers.notRun(5, "no transfer ", "transfer has already ended");
    if (row.letGo) {
        EXPECT_EQ(r.code, ErrorCode::InvalidState);
        EXPECT_EQ(r.message, "transfer has already ended");
    }
}

// Rows pair up to show what holds a transfer back. "cancelled while its sink settles" stays until
// SinkSettled, which the row above it adds. The sent transfer whose cancel timed out stays until
// PeerComplete, shown by the row after it. An offline Reject or Cancel stays because its notice to
// the peer is still owed.
INSTANTIATE_TEST_SUITE_P(
    Rows, LetGo,
    testing::Values(
        LetGoRow{"rejected offer", Direction::Receive, {TransferEvent(K::Reject)}, false, true},
        LetGoRow{"offer cancelled by its sender",
                 Direction::Receive,
                 {TransferEvent(K::PeerCancel)},
                 false,
                 true},
        LetGoRow{"rejected while the sender is away: its notice is owed",
                 Direction::Receive,
                 {offline(K::Reject)},
                 false,
                 false},
        LetGoRow{"offer still pending", Direction::Receive, {}, false, false},
        LetGoRow{"accepted, then cancelled",
                 Direction::Receive,
                 {TransferEvent(K::Accept), TransferEvent(K::Accepted), TransferEvent(K::Cancel),
                  TransferEvent(K::SinkSettled)},
                 true,
                 true},
        LetGoRow{"cancelled while its sink settles what it has",
                 Direction::Receive,
                 {TransferEvent(K::Accept), TransferEvent(K::Accepted), TransferEvent(K::Cancel)},
                 true,
                 false},
        LetGoRow{"accepted and running",
                 Direction::Receive,
                 {TransferEvent(K::Accept), TransferEvent(K::Accepted)},
                 true,
                 false},
        LetGoRow{"a sent transfer whose cancel stood unanswered: it takes the receiver's end",
                 Direction::Send,
                 {resumeFrom(0, 0, 1), TransferEvent(K::Cancel), TransferEvent(K::CancelTimeout)},
                 false,
                 false},
        LetGoRow{"... and that end came",
                 Direction::Send,
                 {resumeFrom(0, 0, 1), TransferEvent(K::Cancel), TransferEvent(K::CancelTimeout),
                  TransferEvent(K::PeerComplete)},
                 false,
                 true},
        LetGoRow{
            "a sent offer refused", Direction::Send, {TransferEvent(K::OfferRefused)}, false, true},
        LetGoRow{"a sent offer cancelled while the receiver is away: its notice is owed",
                 Direction::Send,
                 {offline(K::Cancel)},
                 false,
                 false}));

// On an empty table, notRun gives UnknownTransfer with the prefix plus the id: "no transfer " and
// 42 give "no transfer 42".
TEST(TransferTable, UnknownIdsAndReplacedTransfers) {
    TransferTable transfers = table();
    Result r = transfers.notRun(42, "no transfer ", "transfer has already ended");
    EXPECT_EQ(r.code, ErrorCode::UnknownTransfer);
    EXPECT_EQ(r.message, "no transfer 42");

    // A transfer no longer under its id is neither removed nor let go.
    auto old = make(3, "peer", Direction::Receive, {TransferEvent(K::Reject)});
    // A second transfer under id 3 takes that id's slot. The old one, though ended by Reject, is
    // no longer what id 3 finds, so remove and forgetEnded both refuse it and id 3 is not marked
    // as let go.
    auto now = make(3, "peer", Direction::Receive);
    transfers.add(old);
    transfers.add(now);
    EXPECT_FALSE(transfers.remove(old));
    EXPECT_FALSE(transfers.forgetEnded(old));
    EXPECT_EQ(transfers.find(3), now);
    EXPECT_FALSE(transfers.wasLetGo(3));
    EXPECT_TRUE(transfers.remove(now));
    EXPECT_FALSE(transfers.has(3));
}

// The ids let go are kept up to a bound, the oldest dropped first.
TEST(TransferTable, KeepsTheLatestIdsLetGo) {
    // kEndedKept + 1 transfers are let go in id order, so exactly one id, the oldest (1), falls
    // out of the kept set.
    TransferTable transfers = table();
    const uint64_t n = TransferTable::kEndedKept + 1;
    for (uint64_t id = 1; id <= n; ++id) {
        auto t = make(id, "peer", Direction::Receive, {TransferEvent(K::Reject)});
        transfers.add(t);
        ASSERT_TRUE(transfers.forgetEnded(t));
    }
    EXPECT_TRUE(transfers.all().empty());
    EXPECT_FALSE(transfers.wasLetGo(1));
    // An id dropped from the kept set is answered as unknown again, not as ended.
    EXPECT_EQ(transfers.notRun(1, "no transfer ", "ended").code, ErrorCode::UnknownTransfer);
    EXPECT_TRUE(transfers.wasLetGo(2));
    EXPECT_TRUE(transfers.wasLetGo(n));
    // The same id taken up again runs: a command on it is not refused as ended.
    transfers.add(make(n, "peer", Direction::Receive));
    EXPECT_FALSE(transfers.letGo(n));
}

TEST(TransferTable, CountsByPeer) {
    TransferTable transfers = table();
    // a: one offer pending, one sent transfer running, one ended owing its notice.
    transfers.add(make(1, "a", Direction::Receive));
    // A PeerResumeFrom with run set puts the sent transfer into a running state, which is what
    // hasTransferring("a") sees below.
    transfers.add(make(2, "a", Direction::Send, {[] {
                           TransferEvent e(K::PeerResumeFrom);
                           e.run = 1;
                           return e;
                       }()}));
    transfers.add(make(3, "b", Direction::Receive));
    transfers.add(make(4, "b", Direction::Receive));
    // c's only transfer is a send cancelled while c was offline. It is Cancelled, yet
    // hasUnfinished still counts it.
    transfers.add(make(5, "c", Direction::Send, {offline(K::Cancel)}));
    // d's offer was rejected while d was online, so it ended with d told and does not count as
    // unfinished.
    transfers.add(make(6, "d", Direction::Receive, {TransferEvent(K::Reject)}));

    // ofPeer gives no order, so the ids are sorted before they are compared.
    auto ids = [&](const std::string& peer) {
        std::vector<uint64_t> out;
        for (const auto& t : transfers.ofPeer(peer)) {
            out.push_back(t->id);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(ids("a"), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(ids("b"), (std::vector<uint64_t>{3, 4}));
    EXPECT_TRUE(ids("nobody").empty());

    EXPECT_TRUE(transfers.hasTransferring("a"));
    EXPECT_FALSE(transfers.hasTransferring("b"));
    EXPECT_TRUE(transfers.hasUnfinished("b"));
    ASSERT_EQ(transfers.find(5)->machine.state(), TransferState::Cancelled);
    EXPECT_TRUE(transfers.hasUnfinished("c"));   // its end is still to be told
    EXPECT_FALSE(transfers.hasUnfinished("d"));  // ended, and told
    EXPECT_FALSE(transfers.hasUnfinished("nobody"));

    // b is a stranger; sent transfers and ended offers are not pending.
    const auto known = [](const std::string& p) { return p != "b"; };
    // Pending offers are received transfers that have not ended: ids 1 (a), 3 and 4 (b). 6 was
    // rejected; 2 and 5 are sends. all is therefore 3, fromPeer 1 (id 1), and fromStrangers 2,
    // since known() is false for b.
    const TransferTable::Pending fromA = transfers.pendingOffers("a", known);
    EXPECT_EQ(fromA.all, 3u);
    EXPECT_EQ(fromA.fromPeer, 1u);
    EXPECT_EQ(fromA.fromStrangers, 2u);
    // Asked for b, the same offers give fromPeer 2, for ids 3 and 4.
    EXPECT_EQ(transfers.pendingOffers("b", known).fromPeer, 2u);
}

TEST(TransferTable, SaveFillsTheTransfersOwnFields) {
    std::vector<SavedTransfer> saves;
    std::shared_ptr<const Manifest> manifestSaved;
    // This callback records what save hands over: the manifest pointer and the SavedTransfer, each
    // moved out of its argument.
    TransferTable transfers([&](std::shared_ptr<const Manifest> m, SavedTransfer s) {
        manifestSaved = std::move(m);
        saves.push_back(std::move(s));
    });
    auto t = make(11, "peer", Direction::Receive);
    t->senderTimestampMs = 1234;
    // The caller fills the fields it knows: accepted, downloadDir and itemRoots. Id, peer,
    // direction and sender time are filled by save from the transfer itself, as the checks below
    // show.
    SavedTransfer accepted;
    accepted.accepted = true;
    accepted.downloadDir = "downloads";
    // An empty item root is one of the values; it must come back unchanged and in place.
    accepted.itemRoots = {"a", ""};
    transfers.save(*t, accepted);

    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].transferId, 11u);
    EXPECT_EQ(saves[0].peerId, "peer");
    EXPECT_EQ(saves[0].direction, Direction::Receive);
    EXPECT_EQ(saves[0].senderTimestampMs, 1234);
    EXPECT_TRUE(saves[0].accepted);
    EXPECT_EQ(saves[0].downloadDir, "downloads");
    EXPECT_EQ(saves[0].itemRoots, (std::vector<std::string>{"a", ""}));
    // shared_ptr equality compares the pointers, so this checks that the transfer's own manifest
    // object was handed over.
    EXPECT_EQ(manifestSaved, t->manifest);
}

}  // namespace
}  // namespace plimo::net
