/*
 * Checks the texts and pause mapping that differ between the receive list and the send list. For
 * each side it checks the name the list gives itself, how a paused record's pausedby string maps
 * to PausedByMe or PausedByPeer, the log line a failed page read writes, and the error message a
 * page read shows when it never answers within the 5-second bound.
 */
#include "record_sides.h"

namespace {

using namespace std::chrono_literals;
using Action = RecordServer::Action;
using core2app_entity::TRANSFER_PAUSED_REASON_MANUAL;
using core2app_entity::TRANSFER_STATUS_PAUSED;

// What each list shows and logs of its own.
struct SideTexts {
    // Expected value of the model's side().
    const char* name;
    // Log prefix; the error message follows it.
    const char* pageFailedLog;
    const char* pageTimeout;
    // The pausedby string that counts as this side's own pause.
    const char* pausedByMe;
    const char* pausedByPeer;
};

template <class Side>
SideTexts textsOf() {
    // Chooses the side's texts at compile time from the side's flag.
    if constexpr (Side::kReceived) {
        return {"receive", "加载接收记录失败: ", "Timed out while getting received records",
                "TRANSFER_PAUSED_BY_RECEIVER", "TRANSFER_PAUSED_BY_SENDER"};
    } else {
        return {"send", "加载发送记录失败: ", "Timed out while getting sent records",
                "TRANSFER_PAUSED_BY_SENDER", "TRANSFER_PAUSED_BY_RECEIVER"};
    }
}

template <class Side>
class RecordSideTest : public SideListTest<Side> {};
TYPED_TEST_SUITE(RecordSideTest, RecordSides);

TYPED_TEST(RecordSideTest, EachListNamesItsSideAndItsPausesAndLogsItsOwnTexts) {
    const SideTexts texts = textsOf<TypeParam>();
    // Record 1 is paused by this side and record 2 by its peer.
    const char* pausedBy[] = {texts.pausedByMe, texts.pausedByPeer};
    for (qint64 id = 1; id <= 2; ++id) {
        auto record = TypeParam::record(id, TRANSFER_STATUS_PAUSED);
        record.mutable_pausedcontext()->set_transferpausedreason(TRANSFER_PAUSED_REASON_MANUAL);
        record.mutable_pausedcontext()->set_pausedby(pausedBy[id - 1]);
        // Listed, so page one shows both records.
        this->put(record, true);
    }
    this->open();
    EXPECT_EQ(this->model->side().toStdString(), texts.name);
    EXPECT_EQ(this->role(1, TransferRecordListModel::PauseOriginRole).toInt(),
              TransferRecordListModel::PausedByMe);
    EXPECT_EQ(this->role(2, TransferRecordListModel::PauseOriginRole).toInt(),
              TransferRecordListModel::PausedByPeer);

    // A failed page read logs the side's line with the error's message.
    this->server.script(TypeParam::kPage, Action::fail);
    // Reloads page one; the scripted failure is used up by this page request.
    this->model->loadRecords();
    this->server.settle();
    ASSERT_TRUE(this->model->hasError());
    EXPECT_TRUE(this->model->errorMessage().endsWith(u"scripted failure"))
        << this->model->errorMessage().toStdString();
    EXPECT_EQ(
        this->stack.log
            .startingWith(QString::fromUtf8(texts.pageFailedLog) + this->model->errorMessage())
            .size(),
        1u);

    // A page that never answers says so in the side's words.
    this->server.script(TypeParam::kPage, Action::hold);
    this->model->loadRecords();
    this->server.settle();
    // The earlier settle lets the page request be held and its time-out wait start; advancing 5 s
    // then reaches the bound.
    this->clock.advance(5s);
    this->server.settle();
    EXPECT_EQ(this->model->errorMessage().toStdString(), texts.pageTimeout);
    // Answers the held page late, so its reply lands while the fixture is still alive.
    this->server.release();
    this->server.settle();
}

}  // namespace
