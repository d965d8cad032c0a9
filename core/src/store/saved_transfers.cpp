/*
 * Keeps one blob per (direction, transfer id) in the saved_transfers table, and saves, reads,
 * lists and deletes those blobs with single statements on the shared Database. removeUnrecorded
 * ties the table to the records table, dropping blobs whose transfer has no record there.
 */
#include "store/saved_transfers.h"

#include "store/sqlite_db.h"

namespace plimo::store {

namespace {

int32_t numberOf(Direction direction) {
    return static_cast<int32_t>(direction);
}

}  // namespace

// An upsert: a new pair is inserted and an existing one gets its data replaced; the ON CONFLICT
// target needs a unique constraint on (direction, transfer_id).
void SavedTransferStore::save(Direction direction, uint64_t transferId, const std::string& data) {
    db_.prepare(
           "INSERT INTO saved_transfers(direction, transfer_id, data) VALUES(?1, ?2, ?3) "
           "ON CONFLICT(direction, transfer_id) DO UPDATE SET data = excluded.data")
        .bind(1, numberOf(direction))
        .bind(2, transferId)
        .bindBlob(3, data)
        .run();
}

std::optional<std::string> SavedTransferStore::find(Direction direction, uint64_t transferId) {
    auto query =
        db_.prepare("SELECT data FROM saved_transfers WHERE direction = ?1 AND transfer_id = ?2");
    query.bind(1, numberOf(direction)).bind(2, transferId);
    if (!query.step()) {
        return std::nullopt;
    }
    return query.columnBlob(0);
}

void SavedTransferStore::remove(Direction direction, uint64_t transferId) {
    db_.prepare("DELETE FROM saved_transfers WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, numberOf(direction))
        .bind(2, transferId)
        .run();
}

// Rows come in no stated order, since the query has no ORDER BY.
std::vector<std::pair<uint64_t, std::string>> SavedTransferStore::all(Direction direction) {
    auto query = db_.prepare("SELECT transfer_id, data FROM saved_transfers WHERE direction = ?1");
    query.bind(1, numberOf(direction));
    std::vector<std::pair<uint64_t, std::string>> rows;
    while (query.step()) {
        rows.emplace_back(query.columnU64(0), query.columnBlob(1));
    }
    return rows;
}

// Counts the unmatched rows first and runs the DELETE only when there are some; the count returned
// is the one read before deleting. The two statements run as separate statements, with no
// transaction around them.
int SavedTransferStore::removeUnrecorded(Direction direction) {
    auto unrecorded = db_.prepare(
        "SELECT COUNT(*) FROM saved_transfers s WHERE s.direction = ?1 AND NOT EXISTS "
        "(SELECT 1 FROM records r WHERE r.direction = s.direction AND "
        "r.transfer_id = s.transfer_id)");
    unrecorded.bind(1, numberOf(direction));
    const int count = unrecorded.step() ? static_cast<int>(unrecorded.columnInt(0)) : 0;
    if (count > 0) {
        db_.prepare(
               "DELETE FROM saved_transfers WHERE direction = ?1 AND NOT EXISTS "
               "(SELECT 1 FROM records r WHERE r.direction = saved_transfers.direction AND "
               "r.transfer_id = saved_transfers.transfer_id)")
            .bind(1, numberOf(direction))
            .run();
    }
    return count;
}

}  // namespace plimo::store
