#include <functional>
#include <vector>

#include "read_retry_steps.h"
#include "record_server.h"
#include "records/model/record_list_models.h"

namespace {

using namespace std::chrono_literals;
using Case = core2app::FFIRequest::RequestCase;
using Action = RecordServer::Action;
using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;
using core2app_entity::TRANSFER_STATUS_UNKNOWN;
using core2app_entity::TransferStatus;

struct ReceivedSide {
    using Model = ReceiveRecordListModel;
    static constexpr Case kRead = Case::kGetReceiveRecord;
    static std::vector<qint64>& order(RecordServer& server) { return server.receivedOrder; }
    static void store(RecordServer& server, qint64 id, TransferStatus status) {
        server.received[id] = receiveRecord(id, status);
    }
};

struct SentSide {
    using Model = SendRecordListModel;
    static constexpr Case kRead = Case::kGetSendRecord;
    static std::vector<qint64>& order(RecordServer& server) { return server.sentOrder; }
    static void store(RecordServer& server, qint64 id, TransferStatus status) {
        server.sent[id] = sendRecord(id, status);
    }
};

template <class Side>
class RecordReadRetryTest : public RecordFixture {
protected:
    void TearDown() override {
        model.reset();
        RecordFixture::TearDown();
    }

    void open() {
        model = std::make_unique<typename Side::Model>(deps());
        auto done = startTask(model->initAsync());
        ASSERT_TRUE(server.serveUntil([&] { return done->value.has_value(); }));
    }
    void changed(qint64 id) {
        if constexpr (std::is_same_v<Side, ReceivedSide>) {
            receivedChanged(id);
        } else {
            sentChanged(id);
        }
    }
    int status(qint64 id) const {
        return model->data(model->index(model->rowOf(id)), TransferRecordListModel::StatusRole)
            .toInt();
    }
    std::vector<LogCapture::AppLogEntry> failedReadLines() const {
        return errorLinesStartingWith(stack.log, QStringLiteral("拉取单条记录失败, transferId: "));
    }

    std::unique_ptr<typename Side::Model> model;
};

using Sides = ::testing::Types<ReceivedSide, SentSide>;
TYPED_TEST_SUITE(RecordReadRetryTest, Sides);

// A transfer completes; the read that the change asks for fails or stalls. The row must still
// come to show the core's record, unless something newer made the read moot.
TYPED_TEST(RecordReadRetryTest, AFailedRecordReadIsTriedAgainUntilTheRowShowsTheRecord) {
    constexpr auto fail = Action::fail;
    constexpr auto stall = Action::hold;  // never answered: times out after 5 s
    constexpr auto done = TRANSFER_STATUS_COMPLETED;
    constexpr auto running = TRANSFER_STATUS_TRANSFERRING;
    struct Row {
        const char* name;
        std::vector<Action> answers;  // of the first record reads; the core's record after
        std::vector<int> readsAtMs;   // since the change
        TransferStatus shown;         // unknown: the row is gone
        size_t errorLines = 0;
        std::function<void()> during = {};
        int duringAtMs = 200;  // while the first retry waits
    };
    const auto changedAgain = [this] { this->changed(1); };
    const auto readPageOne = [this] { this->model->loadRecords(); };
    const auto dropRow = [this] {
        TypeParam::order(this->server).clear();
        this->model->loadRecords();
    };
    const auto close = [this] { this->model->close(); };
    const Row rows[] = {
        {"fails once", {fail}, {0, 500}, done, 1},
        {"fails three times", {fail, fail, fail}, {0, 500, 1500, 3500}, done, 3},
        {"fails every time", {fail, fail, fail, fail}, {0, 500, 1500, 3500}, running, 4},
        {"times out", {stall}, {0, 5500}, done, 1},
        // The retry due at 500 gives way to the event's read, whose failure waits 500 again.
        {"newer event during the retry", {fail, fail}, {0, 200, 700}, done, 2, changedAgain},
        {"page one shows the record during the retry", {fail}, {0}, done, 1, readPageOne},
        // Page one, asked for while the retry runs, is newer than the retry's answer.
        {"page one while the retry read runs", {fail, stall}, {0, 500}, done, 2, readPageOne, 600},
        {"row removed during the retry", {fail}, {0}, TRANSFER_STATUS_UNKNOWN, 1, dropRow},
        {"list closed during the retry", {fail}, {0}, running, 1, close},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        this->model.reset();
        TypeParam::order(this->server) = {1};
        TypeParam::store(this->server, 1, TRANSFER_STATUS_TRANSFERRING);
        this->open();
        this->stack.log.clear();
        TypeParam::store(this->server, 1, TRANSFER_STATUS_COMPLETED);
        for (Action answer : row.answers) {
            this->server.script(TypeParam::kRead, answer);
        }
        const int seen = this->server.count(TypeParam::kRead);
        this->changed(1);

        const std::vector<int> readsAt =
            readTimesOver12s(this->server, this->clock, TypeParam::kRead, seen, [&row](int t) {
                if (t == row.duringAtMs && row.during) {
                    row.during();
                }
            });
        EXPECT_EQ(readsAt, row.readsAtMs);
        const bool listed = row.shown != TRANSFER_STATUS_UNKNOWN;
        EXPECT_EQ(this->model->rowOf(1) >= 0, listed);
        if (listed) {
            EXPECT_EQ(this->status(1), row.shown);
        }
        // Every read that failed is logged, with its error.
        const auto errors = this->failedReadLines();
        ASSERT_EQ(errors.size(), row.errorLines);
        for (const auto& line : errors) {
            EXPECT_EQ(line.message, u"拉取单条记录失败, transferId: 1");
            EXPECT_TRUE(line.error && !line.error->isEmpty());
        }
        EXPECT_EQ(this->clock.pendingTimers(), 0);

        // A stalled read that answers late with an older status changes nothing.
        if (!this->server.held.empty()) {
            TypeParam::store(this->server, 1, TRANSFER_STATUS_TRANSFERRING);
            this->server.release();
            this->server.settle();
            EXPECT_EQ(this->status(1), row.shown);
        }
    }
}

TYPED_TEST(RecordReadRetryTest, ARetryThatWaitsEndsWithTheList) {
    TypeParam::order(this->server) = {1};
    TypeParam::store(this->server, 1, TRANSFER_STATUS_TRANSFERRING);
    this->open();
    this->server.script(TypeParam::kRead, Action::fail);
    this->changed(1);
    this->server.settle();
    // The read failed: only its retry waits.
    ASSERT_EQ(this->server.count(TypeParam::kRead), 1);
    ASSERT_EQ(this->clock.pendingTimers(), 1);
    this->model.reset();
    EXPECT_EQ(this->clock.pendingTimers(), 0);
    this->clock.advance(10s);
    this->server.settle();
    EXPECT_EQ(this->server.count(TypeParam::kRead), 1);
}

}  // namespace
