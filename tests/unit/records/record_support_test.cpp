/*
 * Unit tests of the record list's support pieces. They cover the 5-second bound and device map of
 * TransferRecordSyncSupport, the page state and load-more threshold of the paging controller, the
 * windowed log line of RecordListPerfMetrics, and the retry back-off of RecordReadRetries. Most
 * timing is driven by hand through a FakeClock, so every wait elapses only where a test advances
 * it.
 */
#include "record_server.h"
#include "records/support/record_list_perf_metrics.h"
#include "records/support/record_read_retries.h"
#include "records/support/transfer_record_sync_support.h"

namespace {

using namespace std::chrono_literals;
using Case = core2app::FFIRequest::RequestCase;

// Gives the tests the bridge stack, the record server and the FakeClock.
class SyncSupportTest : public RecordFixture {};

// A read that answers just before the bound passes its own result; one that answers after it
// gives the time-out error, and its late reply changes nothing.
TEST_F(SyncSupportTest, BoundsEveryReadToFiveSeconds) {
    struct Row {
        std::chrono::milliseconds answerAfter;
        bool timesOut;
    };
    // 4900 ms and 5100 ms sit 100 ms on either side of the 5-second bound.
    for (const Row& row : {Row{4900ms, false}, Row{5100ms, true}}) {
        TransferRecordSyncSupport sync(stack.client, clock);
        // Held, so the clock can be advanced before any reply exists.
        server.script(Case::kGetAllDeviceInfos, RecordServer::Action::hold);
        auto outcome = task_runner::start(sync.fetchDeviceInfos());
        // Waits until the device request has reached the server and been parked.
        server.serveUntil([&] { return !server.held.empty(); });
        clock.advance(row.answerAfter);
        // Releasing after the advance means that, in the 5100 ms row, the reply arrives after the
        // time-out has already been reported.
        server.release();
        ASSERT_TRUE(task_runner::runUntil([&] { return outcome->value.has_value(); }));
        const auto& reply = *outcome->value;
        if (row.timesOut) {
            ASSERT_FALSE(reply.ok());
            EXPECT_EQ(reply.error().code, CoreErrorCode::timeout);
            EXPECT_EQ(reply.error().message, QStringLiteral("Timed out while getting device list"));
            EXPECT_FALSE(reply.error().stackTrace.has_value());
        } else {
            ASSERT_TRUE(reply.ok());
            EXPECT_EQ(reply->deviceinfos_size(), 2);
        }
        // Drains the late reply of this round before the next round's sync object is made.
        task_runner::drainEvents();
    }
    const auto requests = server.requestsOf(Case::kGetAllDeviceInfos);
    // One request per round: a read that timed out is not sent again.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].getalldeviceinfos().homevisibleonly());
}

TEST(TransferRecordSyncSupport, DeviceMapKeepsTheLaterOfTwoEntries) {
    core2app::Response_GetAllDeviceInfos reply;
    // An empty reply gives an empty map.
    EXPECT_TRUE(TransferRecordSyncSupport::buildDeviceInfoMap(reply).isEmpty());
    *reply.add_deviceinfos() = device("a", "first");
    *reply.add_deviceinfos() = device("b", "other");
    *reply.add_deviceinfos() = device("a", "second");
    const auto map = TransferRecordSyncSupport::buildDeviceInfoMap(reply);
    // The duplicate id collapses to one entry, and the later entry wins.
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(QStringLiteral("a")).devicename(), "second");
}

TEST(TransferRecordPagingController, StoresThePageAsGiven) {
    TransferRecordPagingController paging;
    // Before any page there is no cursor, and although hasMore is true, canLoadMore stays false.
    EXPECT_FALSE(paging.nextCursor().has_value());
    EXPECT_TRUE(paging.hasMore());
    EXPECT_FALSE(paging.canLoadMore());
    // The arguments are hasMore and the next cursor, stored as given, even a cursor of 0.
    paging.updateByPage(false, 0);
    EXPECT_FALSE(paging.hasMore());
    EXPECT_EQ(paging.nextCursor(), 0u);
    paging.updateByPage(true, 40);
    EXPECT_TRUE(paging.canLoadMore());
    // reset returns the controller to its state before the first page.
    paging.reset();
    EXPECT_FALSE(paging.nextCursor().has_value());
    EXPECT_TRUE(paging.hasMore());
}

TEST(TransferRecordPagingController, AsksForTheNextPageNearTheEndOnly) {
    struct Row {
        double distance;
        bool hasMore;
        bool loadingMore;
        bool asks;
    };
    // The threshold lies between 280 and 281. A negative distance still asks, while no more pages
    // or a load already running stops the request.
    const Row rows[] = {
        {281, true, false, false}, {280, true, false, true}, {0, true, false, true},
        {0, false, false, false},  {0, true, true, false},   {-5, true, false, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TransferRecordPagingController::shouldLoadMore(row.distance, row.hasMore,
                                                                 row.loadingMore),
                  row.asks)
            << row.distance << " " << row.hasMore << " " << row.loadingMore;
    }
}

TEST(RecordListPerfMetrics, WritesOneLinePerWindowOfAtLeast120Frames) {
    LogCapture log{QStringLiteral("plimo.app")};
    // The metrics keep static state, so it is reset before and after this test.
    RecordListPerfMetrics::resetForTest();
    using Frame = RecordListPerfMetrics::FrameTiming;
    // 16 ms of build plus raster is not jank; 16.001 ms is.
    const Frame exact{0, 10000, 10000, 16000};
    const Frame over{0, 10001, 10001, 16001};
    // 118 exact frames plus one over-budget frame make 119, one short of a 120-frame window, so
    // nothing is logged yet.
    std::vector<Frame> first(118, exact);
    first.push_back(over);
    RecordListPerfMetrics::onFrameTimings({});
    RecordListPerfMetrics::onFrameTimings(first);
    EXPECT_TRUE(log.appLog().empty());
    RecordListPerfMetrics::markRecordUpdate(3000us);
    RecordListPerfMetrics::markRecordUpdate(1000us);
    // Six more frames make 125, which closes the window. Jank is 1 of 125 frames, or 0.8%, and the
    // two updates average (3 + 1) / 2 = 2.00 ms.
    RecordListPerfMetrics::onFrameTimings(std::vector<Frame>(6, exact));
    ASSERT_EQ(log.appLog().size(), 1u);
    EXPECT_EQ(log.appLog().front().message,
              QStringLiteral("[RecordListPerf] window=125 frames, jank=0.8%, avgBuild=10.00ms, "
                             "worstBuild=10ms, recordUpdates=2, avgRecordUpdate=2.00ms"));
    // The next window of exactly 120 frames writes a second line, and its record-update counts
    // start again from zero.
    RecordListPerfMetrics::onFrameTimings(std::vector<Frame>(120, exact));
    ASSERT_EQ(log.appLog().size(), 2u);
    EXPECT_TRUE(log.appLog().back().message.endsWith(u"recordUpdates=0, avgRecordUpdate=0.00ms"));
    RecordListPerfMetrics::resetForTest();
}

// Records 1 and 2 fail their first read at 0 ms; 2 is read at its retry. What is done to 1
// while its first wait runs decides its later reads and leaves 2 alone.
TEST(RecordReadRetries, WaitsHalfASecondThenOneThenTwoAfterTheFailuresInARow) {
    struct Row {
        const char* name;
        std::vector<bool> retriesFail;  // of record 1's later reads; the next one succeeds
        std::function<void(RecordReadRetries&)> at200ms;
        std::vector<int> readsAtMs;  // of record 1
    };
    // The waits after failures in a row are 500 ms, then 1 s, then 2 s, so reads come at 500, 1500
    // and 3500 ms. After a failed third retry no read follows, and the id is no longer tracked.
    const Row rows[] = {
        {"read at the first retry", {}, {}, {500}},
        {"read at the third retry", {true, true}, {}, {500, 1500, 3500}},
        {"fails every time", {true, true, true}, {}, {500, 1500, 3500}},
        {"forgotten, as a newer event came", {}, [](auto& r) { r.forget(1); }, {}},
        // A read that stands for the retry fails: the second failure waits one second.
        {"a read starts during the wait",
         {},
         [](auto& r) {
             // A read at 200 ms stands in for the 500 ms retry. Its failure is the second in a row
             // and waits 1 s, so the next read comes at 1200 ms.
             r.readStarts(1);
             EXPECT_TRUE(r.failed(1));
         },
         {1200}},
        {"ended", {}, [](auto& r) { r.end(1, false); }, {}},
        {"ended while a read runs",
         {},
         [](auto& r) {
             // Ending while a read runs keeps the id tracked without counting a failure, and no
             // later read follows.
             r.end(1, true);
             EXPECT_TRUE(r.contains(1));
             EXPECT_FALSE(r.failed(1));
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeClock clock;
        std::vector<int> readsAt;
        std::vector<int> readsOfTwo;
        size_t next = 0;
        std::unique_ptr<RecordReadRetries> retries;
        // The callback logs the read time. Id 2 always succeeds at its first retry, which shows
        // that whatever is done to id 1 leaves id 2's schedule alone. Id 1's reads use up
        // retriesFail in order: failed() schedules the next wait and forget() stops tracking the
        // id.
        retries = std::make_unique<RecordReadRetries>(clock, [&](qint64 id) {
            const int now = static_cast<int>(clock.elapsed().count());
            if (id == 2) {
                readsOfTwo.push_back(now);
                retries->forget(2);
                return;
            }
            readsAt.push_back(now);
            if (next < row.retriesFail.size() && row.retriesFail[next++]) {
                retries->failed(1);
            } else {
                retries->forget(1);
            }
        });
        EXPECT_TRUE(retries->failed(1));
        EXPECT_TRUE(retries->failed(2));
        clock.advance(200ms);
        if (row.at200ms) {
            row.at200ms(*retries);
        }
        // Ten seconds run well past the last retry at 3500 ms.
        clock.advance(10s);
        EXPECT_EQ(readsAt, row.readsAtMs);
        EXPECT_EQ(readsOfTwo, std::vector<int>{500});
        EXPECT_TRUE(retries->ids().empty());
        // Every path leaves no wait behind on the clock.
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST(RecordReadRetries, ClearingOrDestroyingDropsEveryWait) {
    FakeClock clock;
    int reads = 0;
    auto retries = std::make_unique<RecordReadRetries>(clock, [&](qint64) { ++reads; });
    retries->failed(1);
    retries->failed(2);
    // clear drops both waits at once.
    retries->clear();
    EXPECT_EQ(clock.pendingTimers(), 0);
    retries->failed(1);
    // A second failure of an id that already waits keeps a single timer.
    retries->failed(1);
    ASSERT_EQ(clock.pendingTimers(), 1);
    // Destroying the retries cancels the wait, and advancing the clock afterwards shows that no
    // read fires.
    retries.reset();
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(10s);
    EXPECT_EQ(reads, 0);
}

}  // namespace
