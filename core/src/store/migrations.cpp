#include "store/migrations.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "store/sqlite_db.h"

namespace plimo::store {

namespace {

// Each step runs once, in order, inside its own transaction.
constexpr const char* kSteps[] = {
    // 1: settings, devices, records and their item tables.
    R"sql(
CREATE TABLE settings(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL);
CREATE TABLE devices(
    device_id TEXT PRIMARY KEY,
    peer_id TEXT NOT NULL DEFAULT '',
    device_name TEXT NOT NULL DEFAULT '',
    user_name TEXT NOT NULL DEFAULT '',
    platform INTEGER NOT NULL DEFAULT 0,
    app_version TEXT NOT NULL DEFAULT '',
    connected INTEGER NOT NULL DEFAULT 0,
    last_connected_ms INTEGER NOT NULL DEFAULT 0,
    home_visible INTEGER NOT NULL DEFAULT 1);
CREATE INDEX devices_peer ON devices(peer_id);
CREATE TABLE records(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    peer_device_id TEXT NOT NULL,
    status INTEGER NOT NULL,
    record BLOB NOT NULL,
    UNIQUE(direction, transfer_id));
CREATE TABLE transfer_entries(
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    ordinal INTEGER NOT NULL,
    parent_path TEXT NOT NULL,
    node_type INTEGER NOT NULL,
    relative_path TEXT NOT NULL,
    local_path TEXT NOT NULL DEFAULT '',
    detail BLOB NOT NULL,
    PRIMARY KEY(direction, transfer_id, ordinal));
CREATE INDEX transfer_entries_parent
    ON transfer_entries(direction, transfer_id, parent_path, ordinal);
CREATE TABLE transfer_files(
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    file_id INTEGER NOT NULL,
    relative_path TEXT NOT NULL,
    size INTEGER NOT NULL,
    local_path TEXT NOT NULL DEFAULT '',
    completed INTEGER NOT NULL DEFAULT 0,
    preview_path TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(direction, transfer_id, file_id));
)sql",
    // 2: what a transfer needs to go on after a restart.
    R"sql(
CREATE TABLE saved_transfers(
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(direction, transfer_id));
)sql",
    // 3: record pages read one direction newest first without sorting the whole table.
    R"sql(
CREATE INDEX records_direction_seq ON records(direction, seq);
)sql",
    // 4: a folder's entry is found by its path without reading the transfer's other entries.
    R"sql(
CREATE INDEX transfer_entries_path ON transfer_entries(direction, transfer_id, relative_path);
)sql",
    // 5: a record lists a folder's first files without reading the transfer's other files.
    R"sql(
CREATE INDEX transfer_files_path ON transfer_files(direction, transfer_id, relative_path);
)sql",
    // 6: less written per file of a large offer. Only folders are looked up by
    // path among the entries; a file's row lives in its key's tree (no rowid
    // tree beside it).
    R"sql(
DROP INDEX transfer_entries_path;
CREATE INDEX transfer_entries_path ON transfer_entries(direction, transfer_id, relative_path)
    WHERE node_type = 2;
CREATE TABLE transfer_files_keyed(
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    file_id INTEGER NOT NULL,
    relative_path TEXT NOT NULL,
    size INTEGER NOT NULL,
    local_path TEXT NOT NULL DEFAULT '',
    completed INTEGER NOT NULL DEFAULT 0,
    preview_path TEXT NOT NULL DEFAULT '',
    PRIMARY KEY(direction, transfer_id, file_id)) WITHOUT ROWID;
INSERT INTO transfer_files_keyed(direction, transfer_id, file_id, relative_path, size,
    local_path, completed, preview_path)
    SELECT direction, transfer_id, file_id, relative_path, size, local_path, completed,
        preview_path FROM transfer_files;
DROP TABLE transfer_files;
ALTER TABLE transfer_files_keyed RENAME TO transfer_files;
CREATE INDEX transfer_files_path ON transfer_files(direction, transfer_id, relative_path);
)sql",
    // 7: a page of a folder's entries is a range of the key (an entry's place
    // among its folder's entries, or among the top level's entries of its
    // kind), and a folder's files not yet complete are found by an index.
    R"sql(
CREATE TABLE transfer_entries_placed(
    direction INTEGER NOT NULL,
    transfer_id INTEGER NOT NULL,
    parent_path TEXT NOT NULL,
    place INTEGER NOT NULL,
    kind_place INTEGER NOT NULL,
    node_type INTEGER NOT NULL,
    relative_path TEXT NOT NULL,
    local_path TEXT NOT NULL DEFAULT '',
    detail BLOB NOT NULL,
    PRIMARY KEY(direction, transfer_id, parent_path, place));
INSERT INTO transfer_entries_placed(direction, transfer_id, parent_path, place, kind_place,
    node_type, relative_path, local_path, detail)
    SELECT direction, transfer_id, parent_path,
        ROW_NUMBER() OVER (PARTITION BY direction, transfer_id, parent_path ORDER BY ordinal) - 1,
        ROW_NUMBER() OVER (PARTITION BY direction, transfer_id, parent_path, node_type
            ORDER BY ordinal) - 1,
        node_type, relative_path, local_path, detail FROM transfer_entries;
DROP TABLE transfer_entries;
ALTER TABLE transfer_entries_placed RENAME TO transfer_entries;
CREATE INDEX transfer_entries_path ON transfer_entries(direction, transfer_id, relative_path)
    WHERE node_type = 2;
CREATE INDEX transfer_entries_kind ON transfer_entries(direction, transfer_id, node_type, kind_place)
    WHERE parent_path = '';
CREATE INDEX transfer_files_incomplete ON transfer_files(direction, transfer_id, relative_path)
    WHERE completed = 0;
)sql",
    // 8: offers that ended without an accept, kept within bounds per device.
    R"sql(
ALTER TABLE records ADD COLUMN unaccepted INTEGER NOT NULL DEFAULT 0;
CREATE INDEX records_peer ON records(peer_device_id);
CREATE INDEX records_unaccepted ON records(seq) WHERE unaccepted = 1;
)sql",
    // 9: of those, the ones from devices never accepted from (unaccepted = 2)
    // are found without reading the others.
    R"sql(
DROP INDEX records_unaccepted;
CREATE INDEX records_unaccepted_of_strangers ON records(peer_device_id, seq) WHERE unaccepted = 2;
CREATE INDEX records_unaccepted_seq ON records(seq) WHERE unaccepted = 2;
)sql",
    // 10: a file's path is indexed under whether it is complete: a folder's
    // first completed files, like its files still to come, are a range, so a
    // record early in a large receive reads only the files it lists. One
    // index in place of the two over every path and the incomplete paths.
    R"sql(
DROP INDEX transfer_files_path;
DROP INDEX transfer_files_incomplete;
CREATE INDEX transfer_files_state ON transfer_files(direction, transfer_id, completed,
    relative_path);
)sql",
    // 11: the transfers that were running are found at start without reading
    // the history.
    R"sql(
CREATE INDEX records_active ON records(seq) WHERE status IN (1, 2, 3);
)sql",
    // 12: a device's records are indexed by status too: the start asks whether
    // a device has a finished, running or paused transfer without reading its
    // history.
    R"sql(
DROP INDEX records_peer;
CREATE INDEX records_peer_status ON records(peer_device_id, status);
)sql",
};

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

void migrate(Database& db) {
    migrateUpTo(db, static_cast<int64_t>(std::size(kSteps)));
}

void migrateUpTo(Database& db, int64_t version) {
    db.execFixed(
        "CREATE TABLE IF NOT EXISTS schema_migrations("
        "version INTEGER PRIMARY KEY, applied_at_ms INTEGER NOT NULL)");
    int64_t current = 0;
    {
        auto query = db.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        if (query.step()) {
            current = query.columnInt(0);
        }
    }
    const auto total = static_cast<int64_t>(std::size(kSteps));
    if (current > total) {
        throw StoreError("database was written by a newer core (schema version " +
                         std::to_string(current) + ")");
    }
    for (int64_t step = current + 1; step <= std::min(version, total); ++step) {
        Database::Transaction transaction(db);
        db.execFixed(kSteps[step - 1]);
        db.prepare("INSERT INTO schema_migrations(version, applied_at_ms) VALUES(?1, ?2)")
            .bind(1, step)
            .bind(2, nowMs())
            .run();
        transaction.commit();
    }
}

}  // namespace plimo::store
