// What is kept to resume a transfer outlives a restart only with its record.
#include <gtest/gtest.h>

#include <string>

#include "store/migrations.h"
#include "store/saved_transfers.h"
#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

using store::Direction;

TEST(SavedTransfers, OnlyUnrecordedTransfersOfTheDirectionAreDropped) {
    store::Database db(":memory:");
    store::migrate(db);
    store::SavedTransferStore saved(db);
    // Inserts a bare row into records for one direction and transfer id, with a placeholder status
    // and an empty record blob; removeUnrecorded is expected to match only on the direction and id
    // pair.
    auto record = [&db](Direction direction, uint64_t transferId) {
        db.prepare(
              "INSERT INTO records(direction, transfer_id, peer_device_id, status, record) "
              "VALUES(?1, ?2, 'device', 1, x'')")
            .bind(1, static_cast<int32_t>(direction))
            .bind(2, transferId)
            .run();
    };
    record(Direction::Send, 1);
    record(Direction::Receive, 2);
    saved.save(Direction::Send, 1, "recorded send");
    // Transfer 2 has a record, but only as a Receive, so this Send entry counts as unrecorded and
    // is expected to go.
    saved.save(Direction::Send, 2, "send recorded only as a receive");
    saved.save(Direction::Send, 3, "unrecorded send");
    saved.save(Direction::Receive, 4, "unrecorded receive");

    // Exactly two Send entries go: ids 2 and 3. Receive entry 4 has no record either, but it is
    // left alone because only the Send direction was asked for.
    EXPECT_EQ(saved.removeUnrecorded(Direction::Send), 2);

    EXPECT_EQ(saved.find(Direction::Send, 1), "recorded send");
    EXPECT_FALSE(saved.find(Direction::Send, 2));
    EXPECT_FALSE(saved.find(Direction::Send, 3));
    EXPECT_EQ(saved.find(Direction::Receive, 4), "unrecorded receive");
    // A second pass over the same direction finds nothing left to drop and returns 0.
    EXPECT_EQ(saved.removeUnrecorded(Direction::Send), 0);
}

}  // namespace
}  // namespace plimo::tests
