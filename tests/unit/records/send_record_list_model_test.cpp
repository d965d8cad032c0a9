#include <QSignalSpy>

#include <type_traits>
#include <vector>

#include "domain/ads/ad_controller.h"
#include "i18n/translator.h"
#include "monitoring/transfer_rum_reporter.h"
#include "record_sides.h"
#include "records/card/transfer_record_actions.h"
#include "records/model/record_list_models.h"
#include "records/model/record_page_context.h"
#include "shell/activity/transfer_activity_model.h"
#include "support/recording_rum_sink.h"
#include "ui/dialog/danger_confirm.h"
#include "ui/toast/toast_sink.h"

namespace {

using Case = core2app::FFIRequest::RequestCase;
using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_PAUSED;
using core2app_entity::TRANSFER_STATUS_PENDING;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;

// Card commands that no test here runs.
class IdleCards : public DangerConfirm, public ToastSink, public TextCatalogue {
public:
    explicit IdleCards(CoreRequests& caller) : actions_(caller) {}
    TransferCardCommandEnvironment environment() {
        return {.actions = actions_, .confirm = *this, .toasts = *this, .texts = *this};
    }
    QCoro::Task<bool> confirmDanger(QString, QString, QString, QString) override {
        co_return false;
    }
    void toast(AppToastKind, const QString&) override {}
    QString text(const QString& key, const QVariantMap&) const override { return key; }

private:
    CoreTransferRecordActions actions_;
};

class SendListTest : public SideListTest<SentSide> {
protected:
    void store(const core2app_entity::SendRecord& record, bool listed = true) {
        put(record, listed);
    }
};

// The gateway and the clock are references handed in when a list, the tracker or the context is
// made: none can be left out.
static_assert(!std::is_default_constructible_v<RecordListDependencies>);
static_assert(!std::is_constructible_v<SendRecordListModel, QObject*>);
static_assert(!std::is_constructible_v<ReceiveRecordListModel, QObject*>);
static_assert(!std::is_constructible_v<RecordPageContext, QObject*>);

TEST_F(SendListTest, TheContextMakesListsOverItsDependenciesOwnedByTheAskingPage) {
    store(sendRecord(1, TRANSFER_STATUS_COMPLETED));
    IdleCards cards(stack.client);
    RecordPageContext context(deps(), cards.environment());
    QObject page;
    TransferRecordListModel* sent = context.sendRecords(&page);
    TransferRecordListModel* received = context.receiveRecords(&page);
    EXPECT_EQ(sent->parent(), &page);
    EXPECT_EQ(received->parent(), &page);
    EXPECT_EQ(sent->side(), u"send");
    EXPECT_EQ(received->side(), u"receive");
    auto done = startTask(sent->initAsync());
    ASSERT_TRUE(server.serveUntil([&] { return done->value.has_value(); }));
    EXPECT_EQ(sent->rowOf(1), 0);
}

TEST_F(SendListTest, EveryEventRereadsTheRecordAndUnlistedOnesComeFirst) {
    store(sendRecord(1, TRANSFER_STATUS_PENDING, "peer-2"));
    open();
    EXPECT_EQ(role(1, TransferRecordListModel::DeviceNameRole).toString(), u"Mac");
    store(sendRecord(5, TRANSFER_STATUS_PENDING), false);
    sentChanged(5);
    sentChanged(5);
    server.settle();
    EXPECT_EQ(model->transferIdAt(0), 5);
    EXPECT_EQ(model->rowCount(), 2);
    // Two events for one transfer cause two record reads.
    EXPECT_EQ(server.count(Case::kGetSendRecord), 2);
}

TEST_F(SendListTest, ProgressEventsMoveTheRowWithoutReadingTheRecord) {
    auto record = sendRecord(1, TRANSFER_STATUS_TRANSFERRING);
    *record.mutable_transferringcontext() = progress(100);
    store(record);
    open();
    server.settle();
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    for (uint64_t done = 150; done <= 600; done += 50) {
        sentChanged(1, progress(done));
    }
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 0);
    EXPECT_EQ(role(1, TransferRecordListModel::TransferredBytesRole).toLongLong(), 600);
    ASSERT_EQ(changes.count(), 10);
    // Only progress roles are named: the card keeps its preview and status bindings.
    const QList<int> progressRoles{
        TransferRecordListModel::HasProgressRole, TransferRecordListModel::TransferredBytesRole,
        TransferRecordListModel::TotalBytesRole, TransferRecordListModel::SpeedRole,
        TransferRecordListModel::RemainingMsRole};
    for (const auto& change : changes) {
        for (int changedRole : change.at(2).value<QList<int>>()) {
            EXPECT_TRUE(progressRoles.contains(changedRole)) << changedRole;
        }
    }

    // A change without progress reads the record once; one still saying 100 keeps the bar.
    sentChanged(1);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 1);
    EXPECT_EQ(role(1, TransferRecordListModel::TransferredBytesRole).toLongLong(), 600);
    // Once the core says completed, the row shows the record.
    record.set_status(TRANSFER_STATUS_COMPLETED);
    record.clear_transferringcontext();
    store(record, false);
    sentChanged(1);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 2);
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_COMPLETED);
    EXPECT_FALSE(role(1, TransferRecordListModel::HasProgressRole).toBool());

    // Progress of a transfer not listed yet reads it once, then follows the events.
    store(sendRecord(7, TRANSFER_STATUS_TRANSFERRING), false);
    sentChanged(7, progress(10));
    server.settle();
    sentChanged(7, progress(20));
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 3);
    EXPECT_EQ(model->transferIdAt(0), 7);
    EXPECT_EQ(role(7, TransferRecordListModel::TransferredBytesRole).toLongLong(), 20);
}

// Events while a read of the transfer runs cost one more read after it, so an older read never
// answers after a newer one and cannot bring back an old status.
TEST_F(SendListTest, ABurstOfEventsCostsOneMoreReadSoAnOldStatusNeverComesBack) {
    store(sendRecord(1, TRANSFER_STATUS_TRANSFERRING));
    open();
    server.script(Case::kGetSendRecord, RecordServer::Action::hold);
    sentChanged(1);
    ASSERT_TRUE(server.serveUntil([&] { return server.held.size() == 1; }));
    store(sendRecord(1, TRANSFER_STATUS_COMPLETED));
    sentChanged(1);
    sentChanged(1);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 1);
    // The held read answers with the status it was asked at; the read after it, completed.
    auto stale = server.answer(server.held.front());
    server.held.clear();
    stale.mutable_getsendrecord()->mutable_sendrecord()->set_status(TRANSFER_STATUS_TRANSFERRING);
    fake.postReply(stale);
    server.settle();
    EXPECT_EQ(server.count(Case::kGetSendRecord), 2);
    EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(ads->policyModel().state().totalTransferCount, 1);
}

// A transfer that changes while a page is read: the page may answer with the status it was asked
// at, after a read of the change; the record is read again once the page is shown.
TEST_F(SendListTest, AChangeWhileAPageLoadsIsShownOnceThePageIs) {
    struct Row {
        const char* name;
        bool listedFirst;  // page one read before, and read again (Retry)
    };
    const Row rows[] = {{"the first page", false}, {"page one again", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tester.reset();
        model.reset();
        server.sent.clear();
        server.sentOrder.clear();
        store(sendRecord(1, TRANSFER_STATUS_PENDING));
        std::shared_ptr<task_runner::Outcome<bool>> done;
        if (row.listedFirst) {
            open();
            server.script(Case::kPagePullSentRecords, RecordServer::Action::hold);
            model->loadRecords();
        } else {
            model = std::make_unique<SendRecordListModel>(deps());
            server.script(Case::kPagePullSentRecords, RecordServer::Action::hold);
            done = startTask(model->initAsync());
        }
        ASSERT_TRUE(server.serveUntil([&] { return server.held.size() == 1; }));
        const auto stale = server.answer(server.held.front());
        server.held.clear();
        store(sendRecord(1, TRANSFER_STATUS_PAUSED));
        sentChanged(1);
        server.settle();
        fake.postReply(stale);
        server.settle();
        if (done) {
            EXPECT_TRUE(done->value.has_value());
        }
        EXPECT_EQ(role(1, TransferRecordListModel::StatusRole).toInt(), TRANSFER_STATUS_PAUSED);
    }
}

TEST_F(SendListTest, PauseOriginReadsFromTheSendersSide) {
    struct Row {
        core2app_entity::TransferPausedReason reason;
        const char* pausedBy;
        TransferRecordListModel::PauseOrigin origin;
    };
    const Row rows[] = {
        {core2app_entity::TRANSFER_PAUSED_REASON_MANUAL, "TRANSFER_PAUSED_BY_SENDER",
         TransferRecordListModel::PausedByMe},
        {core2app_entity::TRANSFER_PAUSED_REASON_MANUAL, "TRANSFER_PAUSED_BY_RECEIVER",
         TransferRecordListModel::PausedByPeer},
        {core2app_entity::TRANSFER_PAUSED_REASON_UNKNOWN, "TRANSFER_PAUSED_BY_RECEIVER",
         TransferRecordListModel::PauseUnspecified},
        {core2app_entity::TRANSFER_PAUSED_REASON_MANUAL, "someone",
         TransferRecordListModel::PauseUnspecified},
    };
    qint64 id = 1;
    for (const Row& row : rows) {
        auto record = sendRecord(id++, TRANSFER_STATUS_PAUSED);
        record.mutable_pausedcontext()->set_transferpausedreason(row.reason);
        record.mutable_pausedcontext()->set_pausedby(row.pausedBy);
        store(record);
    }
    store(sendRecord(id, TRANSFER_STATUS_TRANSFERRING));
    open();
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(role(qint64(i) + 1, TransferRecordListModel::PauseOriginRole).toInt(),
                  rows[i].origin)
            << i;
    }
    EXPECT_EQ(role(id, TransferRecordListModel::PauseOriginRole).toInt(),
              TransferRecordListModel::PauseUnspecified);
    EXPECT_EQ(model->get(0).value(QStringLiteral("pausedBy")).toString(),
              u"TRANSFER_PAUSED_BY_SENDER");
}

}  // namespace
