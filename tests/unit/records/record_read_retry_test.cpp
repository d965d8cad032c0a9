#include <functional>
#include <vector>

#include "read_retry_steps.h"
#include "record_sides.h"

namespace {

using namespace std::chrono_literals;
using Case = core2app::FFIRequest::RequestCase;
using Action = RecordServer::Action;
using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;
using core2app_entity::TRANSFER_STATUS_UNKNOWN;
using core2app_entity::TransferStatus;

template <class Side>
class RecordReadRetryTest : public SideListTest<Side> {
protected:
    int status(qint64 id) const {
        return this->role(id, TransferRecordListModel::StatusRole).toInt();
    }
    std::vector<LogCapture::AppLogEntry> failedReadLines() const {
        return errorLinesStartingWith(this->stack.log,
                                      QStringLiteral("拉取单条记录失败, transferId: "));
    }
};

TYPED_TEST_SUITE(RecordReadRetryTest, RecordSides);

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
        this->store(1, TRANSFER_STATUS_TRANSFERRING);
        this->open();
        this->stack.log.clear();
        this->store(1, TRANSFER_STATUS_COMPLETED);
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
            this->store(1, TRANSFER_STATUS_TRANSFERRING);
            this->server.release();
            this->server.settle();
            EXPECT_EQ(this->status(1), row.shown);
        }
    }
}

TYPED_TEST(RecordReadRetryTest, ARetryThatWaitsEndsWithTheList) {
    TypeParam::order(this->server) = {1};
    this->store(1, TRANSFER_STATUS_TRANSFERRING);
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
