#include <optional>

#include "record_sides.h"

namespace {

using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_PAUSED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;
using core2app_entity::TransferStatus;

template <class Side>
class RecordProgressTest : public SideListTest<Side> {};
TYPED_TEST_SUITE(RecordProgressTest, RecordSides);

// A row shows live progress of 600 of 1000 when its record is read again; what the bar shows
// then is the same rule on both sides.
TYPED_TEST(RecordProgressTest, ARereadRecordNeverMovesARunningBarBack) {
    struct Row {
        const char* name;
        TransferStatus status;
        std::optional<uint64_t> recorded;
        std::optional<uint64_t> shown;
    };
    const Row rows[] = {
        {"an older running record keeps the live bar", TRANSFER_STATUS_TRANSFERRING, 100, 600},
        {"a running record without progress keeps the live bar", TRANSFER_STATUS_TRANSFERRING,
         std::nullopt, 600},
        {"a running record further along moves the bar on", TRANSFER_STATUS_TRANSFERRING, 800, 800},
        {"a running record as far along shows itself", TRANSFER_STATUS_TRANSFERRING, 600, 600},
        {"a completed record shows its own progress", TRANSFER_STATUS_COMPLETED, 1000, 1000},
        {"a completed record without progress shows none", TRANSFER_STATUS_COMPLETED, std::nullopt,
         std::nullopt},
        {"a paused record shows its own progress", TRANSFER_STATUS_PAUSED, 650, 650},
    };
    const auto idOf = [](size_t index) { return static_cast<qint64>(index + 1); };
    for (size_t i = 0; i < std::size(rows); ++i) {
        this->store(idOf(i), TRANSFER_STATUS_TRANSFERRING, 100, true);
    }
    this->open();
    for (size_t i = 0; i < std::size(rows); ++i) {
        this->changed(idOf(i), progress(600));
    }
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(this->role(idOf(i), TransferRecordListModel::TransferredBytesRole).toLongLong(),
                  600)
            << rows[i].name;
        this->store(idOf(i), rows[i].status, rows[i].recorded);
        this->changed(idOf(i));
    }
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const qint64 id = idOf(i);
        EXPECT_EQ(this->role(id, TransferRecordListModel::StatusRole).toInt(), row.status)
            << row.name;
        EXPECT_EQ(this->role(id, TransferRecordListModel::HasProgressRole).toBool(),
                  row.shown.has_value())
            << row.name;
        if (row.shown) {
            EXPECT_EQ(this->role(id, TransferRecordListModel::TransferredBytesRole).toLongLong(),
                      static_cast<qint64>(*row.shown))
                << row.name;
        }
    }
}

}  // namespace
