/*
 * Tests how status changes of sent and received transfers become active marks, one-off completion
 * and failure events, telemetry, log lines and toasts. The plain TransferActivityTracker is
 * checked on its own through a table of status changes. TransferActivityModel is then driven
 * through the RecordFixture server: each status event makes the model read the record, and the
 * answer goes through the tracker and on to the model's signals, the telemetry sink and the log. A
 * fake clock lets the tests measure when failed or stalled reads are tried again, and check that
 * closing or destroying the model stops any retry still waiting.
 */
#include <QSignalSpy>

#include <functional>
#include <type_traits>
#include <vector>

#include "bootstrap/app_services.h"
#include "monitoring/transfer_rum_reporter.h"
#include "read_retry_steps.h"
#include "record_server.h"
#include "shell/activity/transfer_activity_model.h"
#include "support/log_free_parts.h"
#include "support/recording_rum_sink.h"
#include "ui/toast/toast_controller.h"

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Case = core2app::FFIRequest::RequestCase;
using namespace core2app_entity;
using Dir = TransferActivityDirection;
using Event = TransferActivityEvent;

// Each step makes one call to onStatusChanged and checks the optional event it returns and both
// active flags afterwards. An event comes only on a change into completed or failed. Repeating the
// same status gives none, but failed, then transferring, then failed again (id 3) gives a second
// sendFailed.
TEST(TransferActivityTracker, YieldsEachCompletionAndFailureOnceInARow) {
    struct Step {
        Dir direction;
        qint64 id;
        TransferStatus status;
        std::optional<Event> event;
        bool sendActive;
        bool receiveActive;
    };
    // At index 5, transfer 2 completes and yields sendCompleted, yet sendActive stays true because
    // transfer 3 is still paused. Once 3 fails at index 6 the flag drops. Unknown and cancelled
    // statuses count as neither active nor as an event.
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
        // Steps with std::nullopt demand that no event is returned at all, not merely a different
        // one.
        EXPECT_EQ(tracker.onStatusChanged(step.direction, step.id, step.status), step.event)
            << index;
        EXPECT_EQ(tracker.sendActive(), step.sendActive) << index;
        EXPECT_EQ(tracker.receiveActive(), step.receiveActive) << index;
        ++index;
    }
    // The text form of the state is checked word for word, because log lines elsewhere embed it.
    EXPECT_EQ((TransferActivityState{false, true}).toString(),
              u"TransferActivityState(sendActive: false, receiveActive: true)");
}

// The model is created and started in SetUp, before any test sends an event, so every test's first
// event reaches a running model.
class ActivityModelTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        // The model holds the telemetry by reference. sink and telemetry are declared before
        // model, so they are built first and destroyed after it.
        model = std::make_unique<TransferActivityModel>(deps(), *telemetry);
        model->init();
    }
    void TearDown() override {
        // The model goes first so none of its pending reads or timers outlive the server and clock
        // that RecordFixture tears down.
        model.reset();
        RecordFixture::TearDown();
    }
    RecordingSink sink;
    // The telemetry reads time from the fixture's fake clock, so any durations it records follow
    // clock.advance rather than wall time.
    std::unique_ptr<TransferRumTracker> telemetry = makeTransferRumTracker(sink, clock);
    std::unique_ptr<TransferActivityModel> model;
};

// Every record read and every live progress of a receive reach the telemetry the model is
// handed, in the order they happen.
TEST_F(ActivityModelTest, RecordsAndLiveProgressGoToItsTelemetry) {
    // Entries in server.received or server.sent are what the next record read of that id answers
    // with.
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_TRANSFERRING);
    newReceived(1);
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_PENDING);
    sentChanged(2);
    server.settle();
    auto live = progress(400);
    live.set_transferspeed(4000);
    // The live progress carries 400 bytes at 4000 B/s. Neither figure appears in any record read,
    // so they can only reach the completion event through the live path.
    receivedChanged(1, live);
    server.settle();
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    receivedChanged(1);
    server.settle();

    // Each of the two first reads gives one transfer_observed, receive before send. Only the
    // receive's completion gives transfer_complete, and it carries the live figures.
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
    // Three rounds at 200, 400 and 600 bytes with speeds 1000, 2000 and 3000. The completion
    // expects the last byte count, 600, and 2000, the mean of the three speeds.
    for (int step = 1; step <= 3; ++step) {
        auto live = progress(200 * step);
        live.set_transferspeed(1000 * step);
        receivedChanged(1, live);
        sentChanged(2, live);
        server.settle();
    }
    // Only the first status read per side happened. None of the six progress events caused a read.
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 1);
    EXPECT_EQ(server.count(Case::kGetSendRecord), 1);
    // Both sides stay active throughout, so no mark changes and stateChanged never fires.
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
    // Both spies are attached before the first event so they see every emission.
    QSignalSpy states(model.get(), &TransferActivityModel::stateChanged);
    QSignalSpy events(model.get(), &TransferActivityModel::activityEvent);
    server.received[1] = receiveRecord(1, TRANSFER_STATUS_PENDING);
    newReceived(1);
    server.settle();
    EXPECT_TRUE(model->receiveActive());
    // The pending receive turns receiveActive on, which is one state change and no event.
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(events.count(), 0);

    // Progress changes nothing and costs no read.
    receivedChanged(1, progress(10));
    server.settle();
    // Still the single read from newReceived: the progress event did not add one.
    EXPECT_EQ(server.count(Case::kGetReceiveRecord), 1);

    server.received[1] = receiveRecord(1, TRANSFER_STATUS_COMPLETED);
    receivedChanged(1);
    server.settle();
    EXPECT_FALSE(model->receiveActive());
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0).at(0).toInt(), int(Event::receiveCompleted));
    // The status-change log line, with the tracker's result written out in full, must appear
    // exactly once for this completion.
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
    // The record still says completed, so the tracker yields no new event, and the late spy must
    // not be handed the earlier one either.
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
    // Wait until the read for transfer 2 is held, so the later event is sure to come second.
    server.serveUntil([&] { return server.held.size() == 1; });
    server.sent[2] = sendRecord(2, TRANSFER_STATUS_COMPLETED);
    // The answer is built from the held request, then forced back to transferring so that it
    // stands for an older snapshot than the completed record now stored.
    auto stale = server.answer(server.held.front());
    stale.mutable_getsendrecord()->mutable_sendrecord()->set_status(TRANSFER_STATUS_TRANSFERRING);
    server.held.clear();
    // This second read is not held. It answers completed, so the mark drops before the stale
    // answer arrives.
    sentChanged(2);
    server.settle();
    EXPECT_FALSE(model->sendActive());
    // The older answer comes after the newer one and must not turn sendActive back on.
    fake.postReply(stale);
    server.settle();
    EXPECT_FALSE(model->sendActive());

    // Transfer 3's read fails. It never becomes active, and the failure is logged once with its
    // transfer id.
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
    // The process's services, whose toasts must stay untouched.
    AppServices app{logFreeParts()};
    // Snapshot of the process-wide toast counter, compared at the end to prove that no toast went
    // there.
    const int processToasts = app.toasts().generation();
    // The shell adapter listens to this model and shows toasts on a controller created only for
    // this test.
    DesktopShellActivityToasts toasts;
    toasts.setActivity(model.get());
    ToastController controller(Clock::system());
    toasts.setToasts(&controller);
    struct Row {
        TransferStatus status;
        const char* text;
        const char* kind;
        std::optional<TransferFailedReason> reason;
        bool receive = false;
    };
    // Receiver-busy and no-space reasons add a reason to the text, and no-space is worded by side.
    // A receive that fails with a write-file error gets the plain text.
    const Row rows[] = {
        {TRANSFER_STATUS_COMPLETED, "Send complete", "success", {}},
        {TRANSFER_STATUS_FAILED, "Send failed", "error", {}},
        // A failure the person can act on says why.
        {TRANSFER_STATUS_FAILED, "Send failed: The other device is busy, try again later", "error",
         TRANSFER_FAILED_REASON_RECEIVER_BUSY},
        {TRANSFER_STATUS_FAILED, "Send failed: The other device ran out of space", "error",
         TRANSFER_FAILED_REASON_NO_SPACE},
        {TRANSFER_STATUS_FAILED, "Receive failed: Not enough space on this device", "error",
         TRANSFER_FAILED_REASON_NO_SPACE, true},
        {TRANSFER_STATUS_FAILED, "Receive failed", "error", TRANSFER_FAILED_REASON_WRITE_FILE_ERROR,
         true},
    };
    // Each row uses a new id, so every completion or failure is that transfer's first and yields
    // exactly one event.
    qint64 id = 10;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const int before = controller.generation();
        if (row.receive) {
            server.received[id] = receiveRecord(id, row.status);
            if (row.reason) {
                server.received[id].mutable_failedcontext()->set_transferfailedreason(*row.reason);
            }
            receivedChanged(id++);
        } else {
            server.sent[id] = sendRecord(id, row.status);
            if (row.reason) {
                server.sent[id].mutable_failedcontext()->set_transferfailedreason(*row.reason);
            }
            sentChanged(id++);
        }
        // Serve until exactly one more toast appears, then check its text and kind.
        ASSERT_TRUE(server.serveUntil([&] { return controller.generation() == before + 1; }));
        EXPECT_EQ(controller.message(), QString::fromUtf8(row.text));
        EXPECT_EQ(controller.kindName(), QString::fromUtf8(row.kind));
    }
    // While unmounted, a completion must not add a toast.
    toasts.setMounted(false);
    const int before = controller.generation();
    server.received[20] = receiveRecord(20, TRANSFER_STATUS_COMPLETED);
    receivedChanged(20);
    server.settle();
    EXPECT_EQ(controller.generation(), before);

    toasts.setMounted(true);
    // With no controller set, nothing is shown anywhere, including the process's own controller.
    toasts.setToasts(nullptr);
    server.received[21] = receiveRecord(21, TRANSFER_STATUS_COMPLETED);
    receivedChanged(21);
    server.settle();
    EXPECT_EQ(controller.generation(), before);
    EXPECT_EQ(app.toasts().generation(), processToasts);
}

// The read is held, the model closes, and only then does the read answer completed. That late
// answer must neither emit an event nor change a mark.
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

// Side traits: which read case to count, which event a completion yields, the failed-read log
// prefix, how to store a record and which flag to check. They let one typed suite cover both
// directions.
struct SentTransfers {
    static constexpr Case kRead = Case::kGetSendRecord;
    static constexpr Event kCompleted = Event::sendCompleted;
    static QString failedLine() { return u"[传输活动] 拉取发送记录失败, transferId: "_s; }
    static void store(RecordServer& server, qint64 id, TransferStatus status) {
        server.sent[id] = sendRecord(id, status);
    }
    static bool active(const TransferActivityModel& model) { return model.sendActive(); }
};

// Same traits for the receiving side, with its own read case, event and log prefix.
struct ReceivedTransfers {
    static constexpr Case kRead = Case::kGetReceiveRecord;
    static constexpr Event kCompleted = Event::receiveCompleted;
    static QString failedLine() { return u"[传输活动] 拉取接收记录失败, transferId: "_s; }
    static void store(RecordServer& server, qint64 id, TransferStatus status) {
        server.received[id] = receiveRecord(id, status);
    }
    static bool active(const TransferActivityModel& model) { return model.receiveActive(); }
};

// Unlike ActivityModelTest, there is no SetUp that creates the model. Each test calls open(), so
// rows can start over with a fresh model.
template <class Side>
class ActivityReadRetryTest : public RecordFixture {
protected:
    void TearDown() override {
        model.reset();
        RecordFixture::TearDown();
    }

    // A new model that has read transfer 1 as running.
    void open() {
        // A new model over the same server and clock; open() asserts it reached the running state
        // before a row begins.
        model = std::make_unique<TransferActivityModel>(deps(), *telemetry);
        model->init();
        Side::store(server, 1, TRANSFER_STATUS_TRANSFERRING);
        changed(1);
        server.settle();
        ASSERT_TRUE(Side::active(*model));
    }
    void changed(qint64 id) {
        // The side is fixed at compile time, so only the matching event helper is compiled for
        // each instantiation.
        if constexpr (std::is_same_v<Side, SentTransfers>) {
            sentChanged(id);
        } else {
            receivedChanged(id);
        }
    }
    // Only error-level lines with this side's failed-read prefix are counted.
    std::vector<LogCapture::AppLogEntry> failedReadLines() const {
        return errorLinesStartingWith(stack.log, Side::failedLine());
    }

    RecordingSink sink;
    std::unique_ptr<TransferRumTracker> telemetry = makeTransferRumTracker(sink, clock);
    std::unique_ptr<TransferActivityModel> model;
};

using Sides = ::testing::Types<SentTransfers, ReceivedTransfers>;
TYPED_TEST_SUITE(ActivityReadRetryTest, Sides);

// A running transfer completes; the read that its event asks for fails or stalls. The transfer
// must still come to count as done, with its one toast, unless the model closed.
TYPED_TEST(ActivityReadRetryTest, AFailedReadIsTriedAgainUntilTheTransferIsDone) {
    constexpr auto fail = RecordServer::Action::fail;
    // A stalled read times out after 5 s, which is why "times out" retries at 5500: 5000 for the
    // timeout plus the first 500 ms wait.
    constexpr auto stall = RecordServer::Action::hold;  // never answered: times out after 5 s
    struct Row {
        const char* name;
        std::vector<RecordServer::Action> answers;  // of the first reads; the core's record after
        std::vector<int> readsAtMs;                 // since the event
        bool done;                                  // read as completed: inactive, one event
        size_t errorLines;
        std::function<void()> during = {};
        int duringAtMs = 200;  // while the first retry waits
        int releaseAtMs = -1;  // a stalled read answers, with the running status
    };
    const auto changedAgain = [this] { this->changed(1); };
    const auto close = [this] { this->model->close(); };
    // Retry waits double, 500, 1000 and 2000 ms, giving reads at 0, 500, 1500 and 3500. After the
    // fourth failure nothing more is tried within the 12 s window, so "fails every time" stays
    // active with no event.
    const Row rows[] = {
        {"fails once", {fail}, {0, 500}, true, 1},
        {"fails three times", {fail, fail, fail}, {0, 500, 1500, 3500}, true, 3},
        {"fails every time", {fail, fail, fail, fail}, {0, 500, 1500, 3500}, false, 4},
        {"times out", {stall}, {0, 5500}, true, 1},
        // The retry due at 500 gives way to the event's read, whose failure waits 500 again.
        {"newer event during the wait", {fail, fail}, {0, 200, 700}, true, 2, changedAgain},
        // The stalled read times out after the newer one was read: logged, not tried again.
        {"newer event while the read stalls", {stall}, {0, 200}, true, 1, changedAgain},
        // The retry's read answers after the newer event's read: its older status is dropped.
        {"retry read answers after a newer read",
         {fail, stall},
         {0, 500, 600},
         true,
         1,
         changedAgain,
         600,
         1000},
        {"closed during the wait", {fail}, {0}, false, 1, close},
        // Reads that end after close are logged and not tried again.
        {"closed while the retry read stalls", {fail, stall}, {0, 500}, false, 2, close, 600},
    };
    // Each row starts from a fresh model and a cleared log, so the expected counts cover this row
    // alone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->model.reset();
        this->open();
        QSignalSpy events(this->model.get(), &TransferActivityModel::activityEvent);
        this->stack.log.clear();
        // The core's record is now completed. Scripted answers are used by the first reads, and
        // later reads get this record.
        TypeParam::store(this->server, 1, TRANSFER_STATUS_COMPLETED);
        for (auto answer : row.answers) {
            this->server.script(TypeParam::kRead, answer);
        }
        // The reads made by open() are skipped, so readsAt measures times from this row's event.
        const int seen = this->server.count(TypeParam::kRead);
        this->changed(1);

        // While the fake clock moves over 12 s, the callback runs the row's extra step at
        // duringAtMs and releases any stalled read at releaseAtMs.
        const std::vector<int> readsAt =
            readTimesOver12s(this->server, this->clock, TypeParam::kRead, seen, [&](int t) {
                if (t == row.duringAtMs && row.during) {
                    row.during();
                }
                if (t == row.releaseAtMs) {
                    // A stalled read released here answers with the older running status.
                    TypeParam::store(this->server, 1, TRANSFER_STATUS_TRANSFERRING);
                    this->server.release();
                }
            });
        EXPECT_EQ(readsAt, row.readsAtMs);
        EXPECT_EQ(TypeParam::active(*this->model), !row.done);
        ASSERT_EQ(events.count(), row.done ? 1 : 0);
        if (row.done) {
            EXPECT_EQ(events.at(0).at(0).toInt(), int(TypeParam::kCompleted));
        }
        // Every read that failed is logged, with its error.
        const auto errors = this->failedReadLines();
        ASSERT_EQ(errors.size(), row.errorLines);
        for (const auto& line : errors) {
            EXPECT_EQ(line.message, TypeParam::failedLine() + u"1");
            EXPECT_TRUE(line.error && !line.error->isEmpty());
        }
        // Every retry timer is gone by the end, whether the transfer finished, retries ran out or
        // the model closed.
        EXPECT_EQ(this->clock.pendingTimers(), 0);

        // A stalled read that answers late with an older status changes nothing.
        if (!this->server.held.empty()) {
            TypeParam::store(this->server, 1, TRANSFER_STATUS_TRANSFERRING);
            this->server.release();
            this->server.settle();
            EXPECT_EQ(TypeParam::active(*this->model), !row.done);
        }
    }
}

// The retry timer of a failed read must end with the model and never fire a read afterwards.
TYPED_TEST(ActivityReadRetryTest, ARetryThatWaitsEndsWithTheModel) {
    this->open();
    this->server.script(TypeParam::kRead, RecordServer::Action::fail);
    this->changed(1);
    this->server.settle();
    // The read failed: only its retry waits.
    ASSERT_EQ(this->server.count(TypeParam::kRead), 2);
    // The failed read leaves exactly one retry timer waiting.
    ASSERT_EQ(this->clock.pendingTimers(), 1);
    this->model.reset();
    // Destroying the model removes its waiting timer.
    EXPECT_EQ(this->clock.pendingTimers(), 0);
    // Moving far past every retry delay causes no further read.
    this->clock.advance(10s);
    this->server.settle();
    EXPECT_EQ(this->server.count(TypeParam::kRead), 2);
}

}  // namespace
