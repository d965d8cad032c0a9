#include <QSignalSpy>

#include "monitoring/transfer_rum_reporter.h"
#include "presentation/common/transfer_activity/transfer_activity_model.h"
#include "presentation/common/widgets/toast/toast_controller.h"
#include "record_server.h"
#include "support/recording_rum_sink.h"

namespace {

using namespace Qt::StringLiterals;
using Case = core2app::FFIRequest::RequestCase;
using namespace core2app_entity;
using Dir = TransferActivityDirection;
using Event = TransferActivityEvent;

TEST(TransferActivityTracker, YieldsEachCompletionAndFailureOnceInARow) {
    struct Step {
        Dir direction;
        qint64 id;
        TransferStatus status;
        std::optional<Event> event;
        bool sendActive;
        bool receiveActive;
    };
    const Step steps[] = {
        {Dir::receive, 1, TRANSFER_STATUS_PENDING, std::nullopt, false, true},
        {Dir::receive, 1, TRANSFER_STATUS_COMPLETED, Event::receiveCompleted, false, false},
        {Dir::receive, 1, TRANSFER_STATUS_COMPLETED, std::nullopt, false, false},
        {Dir::send, 2, TRANSFER_STATUS_TRANSFERRING, std::nullopt, true, false},
        {Dir::send, 3, TRANSFER_STATUS_PAUSED, std::nullopt, true, false},
        {Dir::send, 2, TRANSFER_STATUS_COMPLETED, Event::sendCompleted, true, false},
        {Dir::send, 3, TRANSFER_STATUS_FAILED, Event::sendFailed, false, false},
        {Dir::send, 3, TRANSFER_STATUS_FAILED, std::nullopt, false, false},
        {Dir::send, 3, TRANSFER_STATUS_TRANSFERRING, std::nullopt, true, false},
        {Dir::send, 3, TRANSFER_STATUS_FAILED, Event::sendFailed, false, false},
        {Dir::receive, 4, TRANSFER_STATUS_FAILED, Event::receiveFailed, false, false},
        {Dir::receive, 5, TRANSFER_STATUS_UNKNOWN, std::nullopt, false, false},
        {Dir::receive, 6, TRANSFER_STATUS_CANCELLED, std::nullopt, false, false},
    };
    TransferActivityTracker tracker;
    int index = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(tracker.onStatusChanged(step.direction, step.id, step.status), step.event)
            << index;
        EXPECT_EQ(tracker.sendActive(), step.sendActive) << index;
        EXPECT_EQ(tracker.receiveActive(), step.receiveActive) << index;
        ++index;
    }
    EXPECT_EQ((TransferActivityState{false, true}).toString(),
              u"TransferActivityState(sendActive: false, receiveActive: true)");
}

class ActivityModelTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        model = std::make_unique<TransferActivityModel>(deps(), *telemetry);
        model->init();
    }
    void TearDown() override {
        model.reset();
        RecordFixture::TearDown();
    }
    RecordingSink sink;
    std::unique_ptr<TransferRumTracker> telemetry = makeTransferRumTracker(sink, clock);
    std::unique_ptr<TransferActivityModel> model;
};

// Every record read and every live progress of a receive reach the telemetry the model is
// handed, in the order they happen.
TEST_F(ActivityModelTest, RecordsAndLiveProgressGoToItsTelemetry) {
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_TRANSFERRING);
    newReceived(1);
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_PENDING);
    sentChanged(2);
    server.settle();
    auto live = progress(400);
    live.set_transferspeed(4000);
    receivedChanged(1, live);
    server.settle();
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    receivedChanged(1);
    server.settle();

    EXPECT_EQ(sink.names(), (QStringList{u"transfer_observed"_s, u"transfer_observed"_s,
                                         u"transfer_complete"_s}));
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0].fields["side"], "recv");
    EXPECT_EQ(sink.events[1].fields["side"], "send");
    EXPECT_EQ(sink.events[2].fields["actual_bytes"], 400);
    EXPECT_EQ(sink.events[2].fields["avg_speed_bps"], 4000);
}

// Live progress of either side changes no mark and costs no read; its figures still reach the
// telemetry's summary of the transfer.
TEST_F(ActivityModelTest, LiveProgressOfEitherSideCostsNoRead) {
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_TRANSFERRING);
    newReceived(1);
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_TRANSFERRING);
    sentChanged(2);
    server.settle();
    QSignalSpy states(model.get(), &TransferActivityModel::stateChanged);
    for (int step = 1; step <= 3; ++step) {
        auto live = progress(200 * step);
        live.set_transferspeed(1000 * step);
        receivedChanged(1, live);
        sentChanged(2, live);
        server.settle();
    }
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 1);
    EXPECT_EQ(server.count(Case::kGetSendRecord), 1);
    EXPECT_EQ(states.count(), 0);

    server.received[1] = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    receivedChanged(1);
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_COMPLETED);
    sentChanged(2);
    server.settle();
    ASSERT_EQ(sink.names().count(u"transfer_complete"_s), 2);
    for (auto& event : sink.events) {
        if (event.name == u"transfer_complete"_s) {
            EXPECT_EQ(event.fields["actual_bytes"], 600);
            EXPECT_EQ(event.fields["avg_speed_bps"], 2000);
        }
    }
}

TEST_F(ActivityModelTest, FollowsTheRecordsAndDeliversEventsToCurrentListeners) {
    QSignalSpy states(model.get(), &TransferActivityModel::stateChanged);
    QSignalSpy events(model.get(), &TransferActivityModel::activityEvent);
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_PENDING);
    newReceived(1);
    server.settle();
    EXPECT_TRUE(model->receiveActive());
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(events.count(), 0);

    // Progress changes nothing and costs no read.
    receivedChanged(1, progress(10));
    server.settle();
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 1);

    server.received[1] = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    receivedChanged(1);
    server.settle();
    EXPECT_FALSE(model->receiveActive());
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).toInt(), int(Event::receiveCompleted));
    EXPECT_EQ(stack.log
                  .startingWith(QStringLiteral("[传输活动] 应用状态, direction: "
                                               "TransferActivityDirection.receive, "
                                               "transferId: 1, status: TRANSFER_STATUS_"
                                               "COMPLETED -> sendActive: false, "
                                               "receiveActive: false, event: "
                                               "TransferActivityEvent.receiveCompleted"))
                  .size(),
              1u);

    // A listener that comes after an event was delivered does not get it.
    QSignalSpy late(model.get(), &TransferActivityModel::activityEvent);
    receivedChanged(1);
    server.settle();
    EXPECT_EQ(late.count(), 0);
}

TEST_F(ActivityModelTest, AStaleReadOrAFailedOneDoesNotChangeTheMarks) {
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_TRANSFERRING);
    sentChanged(2);
    server.settle();
    EXPECT_TRUE(model->sendActive());
    // Read 1 (transferring) is held, read 2 (completed) answers, then read 1 arrives.
    server.script(Case::kGetSendRecord, RecordServer::Action::hold);
    sentChanged(2);
    server.serveUntil([&] { return server.held.size() == 1; });
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_COMPLETED);
    auto stale = server.answer(server.held.front());
    stale.mutable_getsendrecord()->mutable_sendrecord()->set_status(TRANSFER_STATUS_TRANSFERRING);
    server.held.clear();
    sentChanged(2);
    server.settle();
    EXPECT_FALSE(model->sendActive());
    fake.postReply(stale);
    server.settle();
    EXPECT_FALSE(model->sendActive());

    server.script(Case::kGetSendRecord, RecordServer::Action::fail);
    server.sent[3] = sendRecord(3, TRANSFER_STATUS_TRANSFERRING);
    sentChanged(3);
    server.settle();
    EXPECT_FALSE(model->sendActive());
    EXPECT_EQ(
        stack.log.startingWith(QStringLiteral("[传输活动] 拉取发送记录失败, transferId: 3")).size(),
        1u);
}

// The shell turns each event into exactly one toast on the controller it is handed (never the
// process's); once it is going, or without a controller, none.
TEST_F(ActivityModelTest, TheShellShowsOneToastPerEvent) {
    const int processToasts = ToastController::instance().generation();
    DesktopShellActivityToasts toasts;
    toasts.setActivity(model.get());
    ToastController controller(Clock::system());
    toasts.setToasts(&controller);
    struct Row {
        TransferStatus status;
        const char* text;
        const char* kind;
    };
    const Row rows[] = {{TRANSFER_STATUS_COMPLETED, "Send complete", "success"},
                        {TRANSFER_STATUS_FAILED, "Send failed", "error"}};
    qint64 id = 10;
    for (const Row& row : rows) {
        const int before = controller.generation();
        server.sent[id] = sendRecord(id, row.status);
        sentChanged(id++);
        ASSERT_TRUE(server.serveUntil([&] { return controller.generation() == before + 1; }));
        EXPECT_EQ(controller.message(), QString::fromUtf8(row.text));
        EXPECT_EQ(controller.kindName(), QString::fromUtf8(row.kind));
    }
    toasts.setMounted(false);
    const int before = controller.generation();
    server.received[20] = receiveRecord(20, TRANSFER_STATUS_COMPLETED);
    receivedChanged(20);
    server.settle();
    EXPECT_EQ(controller.generation(), before);

    toasts.setMounted(true);
    toasts.setToasts(nullptr);
    server.received[21] = receiveRecord(21, TRANSFER_STATUS_COMPLETED);
    receivedChanged(21);
    server.settle();
    EXPECT_EQ(controller.generation(), before);
    EXPECT_EQ(ToastController::instance().generation(), processToasts);
}

TEST_F(ActivityModelTest, ReadsThatFinishAfterCloseChangeNothing) {
    QSignalSpy events(model.get(), &TransferActivityModel::activityEvent);
    server.script(Case::kGetSendRecord, RecordServer::Action::hold);
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_COMPLETED);
    sentChanged(2);
    server.serveUntil([&] { return server.held.size() == 1; });
    model->close();
    server.release();
    server.settle();
    EXPECT_EQ(events.count(), 0);
    EXPECT_FALSE(model->sendActive());
}

}  // namespace
