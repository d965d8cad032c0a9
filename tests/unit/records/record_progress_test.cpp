/*
 * Checks, on the receive list and on the send list, how a row's transferred-bytes bar combines
 * live progress events with records that are read again from the core. Each row starts as a listed
 * running record at 100 bytes and then gets a live event at 600. Its record is then replaced by
 * the row's status and recorded progress, with a changed event that carries no progress. Last
 * comes the row's optional `then` event. The table encodes the rule: a running record never pulls
 * the bar below live progress, a paused or completed record shows its own progress, and a late
 * event shows only if it is ahead of what is shown or nothing is shown.
 */
#include <optional>

#include "record_sides.h"

namespace {

using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_PAUSED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;
using core2app_entity::TransferStatus;

// The typed fixture gives each side its own list, fake core and clock.
template <class Side>
class RecordProgressTest : public SideListTest<Side> {};
// Runs every test of the suite once for ReceivedSide and once for SentSide.
TYPED_TEST_SUITE(RecordProgressTest, RecordSides);

// A row shows live progress of 600 of 1000 when its record is read again, and may then get one
// more live event; what the bar shows then is the same rule on both sides.
TYPED_TEST(RecordProgressTest, NeitherARereadRecordNorALateEventMovesABarBack) {
    // `recorded` is the progress in the re-read record, `then` is an optional later live event,
    // and `shown` is the expected bytes, where empty means HasProgressRole must be false.
    struct Row {
        const char* name;
        TransferStatus status;
        std::optional<uint64_t> recorded;
        std::optional<uint64_t> then;
        std::optional<uint64_t> shown;
    };
    const std::optional<uint64_t> none;
    const Row rows[] = {
        {"an older running record keeps the live bar", TRANSFER_STATUS_TRANSFERRING, 100, none,
         600},
        {"a running record without progress keeps the live bar", TRANSFER_STATUS_TRANSFERRING, none,
         none, 600},
        {"a running record further along moves the bar on", TRANSFER_STATUS_TRANSFERRING, 800, none,
         800},
        {"a running record as far along shows itself", TRANSFER_STATUS_TRANSFERRING, 600, none,
         600},
        {"a completed record shows its own progress", TRANSFER_STATUS_COMPLETED, 1000, none, 1000},
        {"a completed record without progress shows none", TRANSFER_STATUS_COMPLETED, none, none,
         none},
        {"a paused record shows its own progress", TRANSFER_STATUS_PAUSED, 650, none, 650},
        {"a later event moves the live bar on", TRANSFER_STATUS_TRANSFERRING, 100, 900, 900},
        {"a late event behind the live bar is dropped", TRANSFER_STATUS_TRANSFERRING, none, 500,
         600},
        {"a late event behind a record further along is dropped", TRANSFER_STATUS_TRANSFERRING, 800,
         700, 800},
        {"a late event behind a paused record is dropped", TRANSFER_STATUS_PAUSED, 650, 620, 650},
        {"a late event behind a completed record is dropped", TRANSFER_STATUS_COMPLETED, 1000, 900,
         1000},
        {"an event on a record without progress shows", TRANSFER_STATUS_COMPLETED, none, 300, 300},
    };
    // Ids start at 1, so table row i is transfer id i + 1.
    const auto idOf = [](size_t index) { return static_cast<qint64>(index + 1); };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Each row is listed with 100 bytes so that page one holds every row before any event
        // arrives.
        this->store(idOf(i), TRANSFER_STATUS_TRANSFERRING, 100, true);
    }
    this->open();
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Every row gets live progress of 600 before any re-read, so the first assertion shows the
        // live event beating the record's 100.
        this->changed(idOf(i), progress(600));
    }
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(this->role(idOf(i), TransferRecordListModel::TransferredBytesRole).toLongLong(),
                  600)
            << rows[i].name;
        // Not listed again: store only swaps the record in the server's map, so the id keeps its
        // one place in the page order.
        this->store(idOf(i), rows[i].status, rows[i].recorded);
        this->changed(idOf(i));
    }
    // Settling between phases makes every re-read answer before the late events are posted, so
    // each late event meets the re-read state.
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        if (rows[i].then) {
            this->changed(idOf(i), progress(*rows[i].then));
        }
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
        // With no expected progress only HasProgressRole is checked; the bytes value is left
        // unchecked.
        if (row.shown) {
            EXPECT_EQ(this->role(id, TransferRecordListModel::TransferredBytesRole).toLongLong(),
                      static_cast<qint64>(*row.shown))
                << row.name;
        }
    }
}

}  // namespace
