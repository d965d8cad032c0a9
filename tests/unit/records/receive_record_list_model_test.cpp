#include <QSignalSpy>

#include "record_sides.h"

namespace {

using namespace std::chrono_literals;
using Case = core2app::FFIRequest::RequestCase;
using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_PENDING;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;

class ReceiveListTest : public SideListTest<ReceivedSide> {
protected:
    void store(const core2app_entity::ReceiveRecord& record, bool listed = true) {
        const auto id = static_cast<qint64>(record.transferid());
        server.received[id] = record;
        if (listed && std::find(server.receivedOrder.begin(), server.receivedOrder.end(), id) ==
                          server.receivedOrder.end()) {
            server.receivedOrder.push_back(id);
        }
    }

    QList<qint64> rows() const {
        QList<qint64> ids;
        for (int row = 0; row < model->rowCount(); ++row) {
            ids.push_back(model->transferIdAt(row));
        }
        return ids;
    }
    int completedCount() const { return ads->policyModel().state().totalTransferCount; }
};

TEST_F(ReceiveListTest, FirstPageListsEachTransferOnceWithItsSender) {
    core2app::Response_PagePullReceiveRecords page;
    *page.add_receiverecords() = receiveRecord(1, TRANSFER_STATUS_PENDING);
    *page.add_receiverecords() = receiveRecord(2, TRANSFER_STATUS_COMPLETED, "stranger");
    auto later = receiveRecord(1, TRANSFER_STATUS_TRANSFERRING);
    *page.add_receiverecords() = later;
    page.set_hasmore(false);
    server.receivePages.push_back(page);
    open();

    EXPECT_EQ(model->state().status, RecordListStatus::loaded);
    EXPECT_EQ(rows(), (QList<qint64>{1, 2}));
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_TRANSFERRING);
    EXPECT_EQ(role(1, TransferRecordListModel::DeviceNameRole).toString(), u"Pixel");
    // A sender the device table does not know shows an empty device.
    EXPECT_EQ(role(2, TransferRecordListModel::DeviceNameRole).toString(), QString());
    // The printed form that a card which cannot be drawn logs.
    EXPECT_TRUE(role(2, TransferRecordListModel::StateTextRole)
                    .toString()
                    .startsWith(u"ReceiveRecordState(receiveRecord: "));
    EXPECT_FALSE(model->hasMore());
    // Page one of a list that has loaded once completes without asking the ad policy.
    EXPECT_EQ(completedCount(), 0);
    const auto pages = server.requestsOf(Case::kPagePullReceiveRecords);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].pagepullreceiverecords().cursor(), 0u);
    EXPECT_EQ(pages[0].pagepullreceiverecords().pagesize(), 20u);
}

TEST_F(ReceiveListTest, LaterPagesAppendNewIdsAndKeepRepeatedOnesInPlace) {
    core2app::Response_PagePullReceiveRecords one;
    *one.add_receiverecords() = receiveRecord(1, TRANSFER_STATUS_PENDING);
    *one.add_receiverecords() = receiveRecord(2, TRANSFER_STATUS_PENDING);
    one.set_hasmore(true);
    one.set_nextcursor(2);
    core2app::Response_PagePullReceiveRecords two;
    *two.add_receiverecords() = receiveRecord(3, TRANSFER_STATUS_PENDING);
    *two.add_receiverecords() = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    two.set_hasmore(true);
    two.set_nextcursor(4);
    // A reply that does not move the cursor ends the paging instead of looping.
    core2app::Response_PagePullReceiveRecords stuck = two;
    stuck.set_nextcursor(4);
    server.receivePages = {one, two, stuck};
    open();
    QSignalSpy pageLoaded(model.get(), &TransferRecordListModel::pageLoaded);

    EXPECT_TRUE(model->maybeLoadMore(0));
    ASSERT_TRUE(server.serveUntil([&] { return pageLoaded.count() == 1; }));
    EXPECT_EQ(rows(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(server.requestsOf(Case::kPagePullReceiveRecords)[1].pagepullreceiverecords().cursor(),
              2u);

    model->loadMore();
    ASSERT_TRUE(server.serveUntil([&] { return pageLoaded.count() == 2; }));
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(rows(), (QList<qint64>{1, 2, 3}));
    EXPECT_FALSE(model->maybeLoadMore(0));
    server.settle();
    EXPECT_EQ(server.count(Case::kPagePullReceiveRecords), 3);
}

TEST_F(ReceiveListTest, LoadMoreDoesNothingWithoutACursorMoreRecordsOrWhileLoading) {
    store(receiveRecord(1, TRANSFER_STATUS_PENDING));
    // Before any page was read: no cursor.
    auto d = deps();
    model = std::make_unique<ReceiveRecordListModel>(d);
    model->loadMore();
    server.settle();
    EXPECT_EQ(server.count(Case::kPagePullReceiveRecords), 0);
    model.reset();

    // After the core said there is no more.
    open();
    model->loadMore();
    server.settle();
    EXPECT_EQ(server.count(Case::kPagePullReceiveRecords), 1);

    // While a page loads, a second request is dropped.
    for (qint64 id = 2; id <= 45; ++id) {
        store(receiveRecord(id, TRANSFER_STATUS_PENDING));
    }
    model->loadRecords();
    server.settle();
    server.script(Case::kPagePullReceiveRecords, RecordServer::Action::hold);
    model->loadMore();
    model->loadMore();
    EXPECT_FALSE(model->maybeLoadMore(0));
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::loadingMore);
    EXPECT_EQ(server.held.size(), 1u);
    server.release();
    server.settle();
    EXPECT_EQ(model->rowCount(), 40);
}

TEST_F(ReceiveListTest, FailedPageLoadsKeepTheCardsAndRetryStartsAgain) {
    for (qint64 id = 1; id <= 25; ++id) {
        store(receiveRecord(id, TRANSFER_STATUS_PENDING));
    }
    open();
    // The page read fails: error with the cards kept.
    server.script(Case::kPagePullReceiveRecords, RecordServer::Action::fail);
    model->loadMore();
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::error);
    EXPECT_TRUE(model->hasError());
    EXPECT_EQ(model->rowCount(), 20);
    EXPECT_TRUE(model->errorMessage().endsWith(u"scripted failure"))
        << model->errorMessage().toStdString();
    EXPECT_EQ(
        stack.log.startingWith(QStringLiteral("加载接收记录失败: ") + model->errorMessage()).size(),
        1u);

    // The device table fails: the same.
    server.script(Case::kGetAllDeviceInfos, RecordServer::Action::fail);
    model->loadMore();
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::error);
    EXPECT_EQ(stack.log.startingWith(QStringLiteral("加载设备信息失败: ")).size(), 1u);

    // A page that never answers times out with the localised text.
    server.script(Case::kPagePullReceiveRecords, RecordServer::Action::hold);
    model->loadRecords();
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::firstLoading);
    EXPECT_EQ(model->rowCount(), 20);
    clock.advance(5s);
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::error);
    EXPECT_EQ(model->errorMessage(), u"Timed out while getting received records");
    // Its late reply changes nothing.
    server.release();
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::error);

    // Retry: page one replaces the list.
    server.receivedOrder.erase(server.receivedOrder.begin());
    model->loadRecords();
    server.settle();
    EXPECT_EQ(model->state().status, RecordListStatus::loaded);
    EXPECT_EQ(rows().first(), 2);
    EXPECT_EQ(model->rowCount(), 20);
}

TEST_F(ReceiveListTest, EventsInsertAndChangeRowsWithoutAReset) {
    store(receiveRecord(1, TRANSFER_STATUS_PENDING));
    store(receiveRecord(2, TRANSFER_STATUS_PENDING));
    open();
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);

    // A record the list has not loaded comes first.
    store(receiveRecord(9, TRANSFER_STATUS_PENDING), false);
    newReceived(9);
    ASSERT_TRUE(server.serveUntil([&] { return model->rowCount() == 3; }));
    EXPECT_EQ(rows(), (QList<qint64>{9, 1, 2}));
    EXPECT_EQ(inserts.count(), 1);

    // A listed one keeps its place.
    store(receiveRecord(2, TRANSFER_STATUS_TRANSFERRING));
    receivedChanged(2);
    ASSERT_TRUE(server.serveUntil(
        [&] { return role(2, TransferRecordListModel::StatusRole).toInt() == 2; }));
    EXPECT_EQ(rows(), (QList<qint64>{9, 1, 2}));

    // Live progress: a listed transfer's row changes, an unlisted one is dropped.
    const int before = changes.count();
    receivedChanged(2, progress(400));
    receivedChanged(77, progress(400));
    ASSERT_TRUE(server.serveUntil([&] {
        return role(2, TransferRecordListModel::TransferredBytesRole).toLongLong() == 400;
    }));
    EXPECT_EQ(changes.count(), before + 1);
    // Only progress roles are named: the card keeps its preview and status bindings.
    const QList<int> progressRoles{
        TransferRecordListModel::HasProgressRole, TransferRecordListModel::TransferredBytesRole,
        TransferRecordListModel::TotalBytesRole, TransferRecordListModel::SpeedRole,
        TransferRecordListModel::RemainingMsRole};
    const auto named = changes.last().at(2).value<QList<int>>();
    EXPECT_FALSE(named.isEmpty());
    for (int changedRole : named) {
        EXPECT_TRUE(progressRoles.contains(changedRole)) << changedRole;
    }
    EXPECT_EQ(model->rowOf(77), -1);
    EXPECT_EQ(model->state().entry(2)->effectiveProgress()->transferredsize(), 400u);
    // The same progress again announces nothing.
    const int after = changes.count();
    receivedChanged(2, progress(400));
    server.settle();
    EXPECT_EQ(changes.count(), after);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 2);

    // A re-read that finds the record as shown announces nothing either.
    receivedChanged(2);
    ASSERT_TRUE(server.serveUntil([&] { return server.count(Case::kGetReceiveRecord) == 3; }));
    server.settle();
    EXPECT_EQ(changes.count(), after);
}

TEST_F(ReceiveListTest, ABurstOfEventsCostsOneMoreReadAfterTheRunningOne) {
    store(receiveRecord(1, TRANSFER_STATUS_TRANSFERRING));
    open();
    server.script(Case::kGetReceiveRecord, RecordServer::Action::hold);
    receivedChanged(1);
    ASSERT_TRUE(server.serveUntil([&] { return server.held.size() == 1; }));
    receivedChanged(1);
    receivedChanged(1);
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 1);
    server.release();
    server.settle();
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 2);
}

TEST_F(ReceiveListTest, ARecordReadBeforeTheLatestProgressDoesNotMoveTheBarBack) {
    auto record = receiveRecord(1, TRANSFER_STATUS_TRANSFERRING);
    *record.mutable_transferringcontext() = progress(100);
    store(record);
    open();
    receivedChanged(1, progress(600));
    receivedChanged(1);  // re-reads the record, which still says 100
    server.settle();
    EXPECT_EQ(role(1, TransferRecordListModel::TransferredBytesRole).toLongLong(), 600);
    // A record without a transferring context keeps the live progress.
    store(receiveRecord(1, TRANSFER_STATUS_TRANSFERRING));
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(role(1, TransferRecordListModel::TransferredBytesRole).toLongLong(), 600);
    // Once the core says completed, the row says so.
    store(receiveRecord(1, TRANSFER_STATUS_COMPLETED));
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_COMPLETED);
}

TEST_F(ReceiveListTest, TheFirstCompletedReadTellsTheAdPolicyOnce) {
    store(receiveRecord(1, TRANSFER_STATUS_TRANSFERRING));
    store(receiveRecord(2, TRANSFER_STATUS_COMPLETED));
    open();
    store(receiveRecord(1, TRANSFER_STATUS_COMPLETED));
    receivedChanged(1);
    server.settle();
    receivedChanged(1);
    receivedChanged(2);  // page one showed it completed already
    server.settle();
    EXPECT_EQ(completedCount(), 1);
    // First seen completed by a refresh (no entry before): counted too.
    store(receiveRecord(3, TRANSFER_STATUS_COMPLETED), false);
    newReceived(3);
    server.settle();
    EXPECT_EQ(completedCount(), 2);
}

TEST_F(ReceiveListTest, AFailedRecordReadOrDeviceReadKeepsTheList) {
    store(receiveRecord(1, TRANSFER_STATUS_PENDING));
    open();
    // A read that keeps failing: each failure logged, tried again after each wait.
    server.script(Case::kGetReceiveRecord, RecordServer::Action::fail,
                  1 + int(TransferRecordListModel::kRetryDelays.size()));
    receivedChanged(1);
    server.settle();
    size_t failures = 1;
    for (auto wait : TransferRecordListModel::kRetryDelays) {
        EXPECT_EQ(stack.log.startingWith(QStringLiteral("拉取单条记录失败, transferId: 1")).size(),
                  failures++);
        clock.advance(wait);
        server.settle();
    }
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 4);
    EXPECT_EQ(stack.log.startingWith(QStringLiteral("拉取单条记录失败, transferId: 1")).size(), 4u);
    EXPECT_EQ(role(1, TransferRecordListModel::DeviceNameRole).toString(), u"Pixel");
    // A failed device read inside a refresh shows the card with an empty device.
    server.script(Case::kGetAllDeviceInfos, RecordServer::Action::fail);
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(role(1, TransferRecordListModel::DeviceNameRole).toString(), QString());
    EXPECT_EQ(model->state().status, RecordListStatus::loaded);
}

// A clock whose timers fail to start after a given number of starts.
class ClockThatFails final : public Clock {
public:
    explicit ClockThatFails(Clock& inner) : inner_(inner) {}
    QDateTime now() const override { return inner_.now(); }
    std::chrono::microseconds monotonic() const override { return inner_.monotonic(); }
    std::unique_ptr<Timer> start(std::chrono::milliseconds delay,
                                 std::function<void()> onTimeout) override {
        if (startsBeforeFailure == 0) {
            startsBeforeFailure = -1;
            throw std::runtime_error("no timer");
        }
        if (startsBeforeFailure > 0) {
            --startsBeforeFailure;
        }
        return inner_.start(delay, std::move(onTimeout));
    }
    // -1: never.
    int startsBeforeFailure = -1;

private:
    Clock& inner_;
};

// A refresh that ends by an exception does not leave its transfer taken for ever.
TEST_F(ReceiveListTest, ARefreshThatThrowsDoesNotStopLaterRefreshes) {
    store(receiveRecord(1, TRANSFER_STATUS_PENDING));
    ClockThatFails failing(clock);
    model = std::make_unique<ReceiveRecordListModel>(deps(failing));
    auto done = startTask(model->initAsync());
    ASSERT_TRUE(server.serveUntil([&] { return done->value.has_value(); }));

    // The record is fetched; the device table's time limit then fails to start.
    failing.startsBeforeFailure = 1;
    receivedChanged(1);
    server.settle();
    ASSERT_EQ(failing.startsBeforeFailure, -1);
    store(receiveRecord(1, TRANSFER_STATUS_COMPLETED));
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 2);
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_COMPLETED);
}

TEST_F(ReceiveListTest, WorkThatFinishesAfterCloseChangesNothing) {
    store(receiveRecord(1, TRANSFER_STATUS_PENDING));
    open();
    server.script(Case::kGetReceiveRecord, RecordServer::Action::hold);
    store(receiveRecord(1, TRANSFER_STATUS_COMPLETED));
    receivedChanged(1);
    server.serveUntil([&] { return server.held.size() == 1; });
    model->close();
    server.release();
    server.settle();
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_PENDING);
    EXPECT_EQ(completedCount(), 0);
    // Destroying the model while a read runs is safe.
    server.script(Case::kPagePullReceiveRecords, RecordServer::Action::hold);
    model->close();
    model.reset();
    server.release();
    server.settle();
}

TEST_F(ReceiveListTest, TenThousandRecordsPageThroughWithoutARepeatedRow) {
    for (qint64 id = 1; id <= 10000; ++id) {
        server.received[id] = receiveRecord(id, TRANSFER_STATUS_COMPLETED);
        server.receivedOrder.push_back(id);
    }
    open();
    tester.reset();
    QSignalSpy pageLoaded(model.get(), &TransferRecordListModel::pageLoaded);
    while (model->hasMore()) {
        const int before = pageLoaded.count();
        ASSERT_TRUE(model->maybeLoadMore(0));
        ASSERT_TRUE(server.serveUntil([&] { return pageLoaded.count() > before; }));
    }
    EXPECT_EQ(model->rowCount(), 10000);
    QSet<qint64> seen;
    for (int row = 0; row < model->rowCount(); ++row) {
        seen.insert(model->transferIdAt(row));
    }
    EXPECT_EQ(seen.size(), 10000);
    // Events for many of them, in bursts and out of order, leave one row each.
    for (qint64 id : {5000, 17, 9999, 17, 5000, 10001}) {
        server.received[id] = receiveRecord(id, TRANSFER_STATUS_COMPLETED);
        receivedChanged(id);
    }
    server.settle();
    EXPECT_EQ(model->rowCount(), 10001);
    EXPECT_EQ(model->transferIdAt(0), 10001);
}

}  // namespace
