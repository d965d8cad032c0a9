/*
 * Keeps transfer records in the records table and each record's listed entries and files in
 * transfer_entries and transfer_files, all keyed by direction and transfer id, and reads them back
 * through SQL on the shared Database. insert writes all three in one transaction. EntryRows and
 * FileRows feed whole lists to one statement each through bound_rows, and EntryRows numbers each
 * entry's place so that entries and countEntries can page by index range. remove and endUnaccepted
 * clear the three tables together. dropUnacceptedBeyond picks old unaccepted receipts and removes
 * each through remove.
 */
#include "store/record_store.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "store/sqlite_db.h"

namespace plimo::store {

namespace {

// The enum's integer value, as stored in every direction column: Send 1, Receive 2.
int32_t directionNumber(Direction direction) {
    return static_cast<int32_t>(direction);
}

// Reads a row selected as seq, direction, transfer_id, peer_device_id, status, record, in that
// column order; the stored direction integer is cast back to the enum as it stands.
RecordRow readRecord(const Statement& row) {
    RecordRow record;
    record.seq = row.columnInt(0);
    record.direction = static_cast<Direction>(row.columnInt(1));
    record.transferId = row.columnU64(2);
    record.peerDeviceId = row.columnText(3);
    record.status = static_cast<int32_t>(row.columnInt(4));
    record.recordBytes = row.columnBlob(5);
    return record;
}

// Reads a row selected as file_id, relative_path, size, local_path, completed, preview_path, in
// that order; any nonzero completed value reads as true.
FileRow readFile(const Statement& row) {
    FileRow file;
    file.fileId = row.columnU64(0);
    file.relativePath = row.columnText(1);
    file.size = row.columnU64(2);
    file.localPath = row.columnText(3);
    file.completed = row.columnInt(4) != 0;
    file.previewPath = row.columnText(5);
    return file;
}

// An entry's place among its folder's entries, and among those of its kind,
// follows the list's order.
class EntryRows final : public RowSource {
public:
    // Numbers each entry in one pass. The first counter counts earlier entries with the same
    // parentPath, and the second those with the same parentPath and nodeType, so both run 0, 1, 2…
    // without gaps. E.g. entries ("",2), ("",1), ("a",1), ("",1) get (0,0), (1,0), (0,0), (2,1).
    // The maps key on string_views into rows, and rows_ is only a reference, so the vector must
    // outlive this object and stay unchanged.
    explicit EntryRows(const std::vector<EntryRow>& rows) : rows_(rows) {
        std::unordered_map<std::string_view, uint32_t> inFolder;
        std::map<std::pair<std::string_view, int32_t>, uint32_t> ofKind;
        places_.reserve(rows.size());
        for (const EntryRow& entry : rows) {
            places_.push_back(
                {inFolder[entry.parentPath]++, ofKind[{entry.parentPath, entry.nodeType}]++});
        }
    }
    size_t rowCount() const override { return rows_.size(); }
    // Supplies column c<column> of the bound_rows table for one row; cases 0–6 must stay in the
    // order of the c0..c6 list in insert's entry INSERT. Any other column number leaves value
    // untouched.
    void column(size_t row, int column, Value& value) const override {
        const EntryRow& entry = rows_[row];
        switch (column) {
            case 0:
                value.setInt(places_[row].first);
                break;
            case 1:
                value.setInt(places_[row].second);
                break;
            case 2:
                value.setText(entry.parentPath);
                break;
            case 3:
                value.setInt(entry.nodeType);
                break;
            case 4:
                value.setText(entry.relativePath);
                break;
            case 5:
                value.setText(entry.localPath);
                break;
            case 6:
                value.setBlob(entry.detailBytes);
                break;
            default:
                break;
        }
    }

private:
    const std::vector<EntryRow>& rows_;
    std::vector<std::pair<uint32_t, uint32_t>> places_;
};

// Feeds a FileRow list to bound_rows as c0..c5 in the order of the transfer_files INSERT; it holds
// only a reference, so the vector must outlive it. The unsigned id and size are cast to signed
// 64-bit for binding.
class FileRows final : public RowSource {
public:
    explicit FileRows(const std::vector<FileRow>& rows) : rows_(rows) {}
    size_t rowCount() const override { return rows_.size(); }
    void column(size_t row, int column, Value& value) const override {
        const FileRow& file = rows_[row];
        switch (column) {
            case 0:
                value.setInt(static_cast<int64_t>(file.fileId));
                break;
            case 1:
                value.setText(file.relativePath);
                break;
            case 2:
                value.setInt(static_cast<int64_t>(file.size));
                break;
            case 3:
                value.setText(file.localPath);
                break;
            case 4:
                value.setInt(file.completed ? 1 : 0);
                break;
            case 5:
                value.setText(file.previewPath);
                break;
            default:
                break;
        }
    }

private:
    const std::vector<FileRow>& rows_;
};

// A device is accepted from once this side sent to it or a transfer of it ran
// here (status neither unknown nor pending, and it did not end unaccepted).
constexpr const char* kStranger =
    "NOT EXISTS (SELECT 1 FROM records k WHERE k.peer_device_id = r.peer_device_id AND "
    "(k.direction = 1 OR (k.status NOT IN (0, 1) AND k.unaccepted = 0)))";

}  // namespace

// Writes the record row, then all its entries, then all its files under one Database::Transaction.
// commit is reached only after all three statements ran, so an exception from any of them skips
// it. The direction and transfer id bound as ?1 and ?2 are repeated on every entry and file row.
void RecordStore::insert(const RecordRow& record, const std::vector<EntryRow>& entries,
                         const std::vector<FileRow>& files) {
    Database::Transaction transaction(db_);
    const int32_t direction = directionNumber(record.direction);
    db_.prepare(
           "INSERT INTO records(direction, transfer_id, peer_device_id, status, record) "
           "VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind(1, direction)
        .bind(2, record.transferId)
        .bind(3, record.peerDeviceId)
        .bind(4, record.status)
        .bindBlob(5, record.recordBytes)
        .run();
    // Each table's rows go in by one run of one statement.
    const EntryRows entryRows(entries);
    // bound_rows(?3) turns the bound RowSource into a table whose columns c0..c6 come from
    // EntryRows::column, so place and kind_place are stored as the constructor computed them.
    db_.prepare(
           "INSERT INTO transfer_entries(direction, transfer_id, place, kind_place, parent_path, "
           "node_type, relative_path, local_path, detail) "
           "SELECT ?1, ?2, c0, c1, c2, c3, c4, c5, c6 FROM bound_rows(?3)")
        .bind(1, direction)
        .bind(2, record.transferId)
        .bindRows(3, entryRows)
        .run();
    const FileRows fileRows(files);
    db_.prepare(
           "INSERT INTO transfer_files(direction, transfer_id, file_id, relative_path, size, "
           "local_path, completed, preview_path) SELECT ?1, ?2, c0, c1, c2, c3, c4, c5 "
           "FROM bound_rows(?3)")
        .bind(1, direction)
        .bind(2, record.transferId)
        .bindRows(3, fileRows)
        .run();
    transaction.commit();
}

// Returns the first matching row, or nullopt when none matches.
std::optional<RecordRow> RecordStore::find(Direction direction, uint64_t transferId) {
    auto query = db_.prepare(
        "SELECT seq, direction, transfer_id, peer_device_id, status, record FROM records "
        "WHERE direction = ?1 AND transfer_id = ?2");
    query.bind(1, directionNumber(direction)).bind(2, transferId);
    if (!query.step()) {
        return std::nullopt;
    }
    return readRecord(query);
}

std::optional<int32_t> RecordStore::status(Direction direction, uint64_t transferId) {
    auto query =
        db_.prepare("SELECT status FROM records WHERE direction = ?1 AND transfer_id = ?2");
    query.bind(1, directionNumber(direction)).bind(2, transferId);
    if (!query.step()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(query.columnInt(0));
}

// Changes status and record only; an unknown (direction, transferId) matches no row and changes
// nothing, with nothing reported back.
void RecordStore::update(Direction direction, uint64_t transferId, int32_t status,
                         const std::string& recordBytes) {
    db_.prepare(
           "UPDATE records SET status = ?3, record = ?4 WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, directionNumber(direction))
        .bind(2, transferId)
        .bind(3, status)
        .bindBlob(4, recordBytes)
        .run();
}

bool RecordStore::remove(Direction direction, uint64_t transferId) {
    Database::Transaction transaction(db_);
    const int32_t number = directionNumber(direction);
    db_.prepare("DELETE FROM records WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, number)
        .bind(2, transferId)
        .run();
    // changes() is read right after the records DELETE, before the next two statements replace its
    // count. Entries and files are deleted whether or not a record was found.
    const bool removed = db_.changes() > 0;
    db_.prepare("DELETE FROM transfer_entries WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, number)
        .bind(2, transferId)
        .run();
    db_.prepare("DELETE FROM transfer_files WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, number)
        .bind(2, transferId)
        .run();
    transaction.commit();
    return removed;
}

// Sets the record's status and bytes and its unaccepted mark, then drops its entries and files,
// all committed together. For a Send record the mark is always 1, because the record itself meets
// k.direction = 1 inside kStranger, which relies on the alias r. A Receive record gets 2 only when
// no record of its peer shows a send or a transfer that ran.
void RecordStore::endUnaccepted(Direction direction, uint64_t transferId, int32_t status,
                                const std::string& recordBytes) {
    Database::Transaction transaction(db_);
    const int32_t number = directionNumber(direction);
    // 2 marks an offer from a device never accepted from (when it ended).
    db_.prepare(std::string("UPDATE records AS r SET status = ?3, record = ?4, unaccepted = "
                            "CASE WHEN ") +
                kStranger + " THEN 2 ELSE 1 END WHERE direction = ?1 AND transfer_id = ?2")
        .bind(1, number)
        .bind(2, transferId)
        .bind(3, status)
        .bindBlob(4, recordBytes)
        .run();
    // Both deletes take the same two parameters, so one loop prepares and runs each in turn.
    for (const char* sql :
         {"DELETE FROM transfer_entries WHERE direction = ?1 AND transfer_id = ?2",
          "DELETE FROM transfer_files WHERE direction = ?1 AND transfer_id = ?2"}) {
        db_.prepare(sql).bind(1, number).bind(2, transferId).run();
    }
    transaction.commit();
}

// Collects ids from two queries, then removes each one; both queries run to the end before any
// remove. ORDER BY seq DESC with LIMIT -1 OFFSET n skips the newest n rows and returns all the
// rest. With perDevice 3 and five matching receipts of deviceId at seq 10–14, the ones at 11 and
// 10 come back. An id found by both queries is kept once, checked by a linear search of ids.
std::vector<uint64_t> RecordStore::dropUnacceptedBeyond(const std::string& deviceId,
                                                        uint32_t perDevice, uint32_t inAll) {
    std::vector<uint64_t> ids;
    auto collect = [&](Statement& query) {
        while (query.step()) {
            const uint64_t id = query.columnU64(0);
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    };
    // Named indexes: left to itself the planner walks every received record
    // in order instead of the few marked ones.
    const std::string where = " WHERE r.unaccepted = 2 AND r.direction = 2 AND ";
    // Both queries match only received records (direction 2) that endUnaccepted marked 2, and
    // kStranger is checked again at this time through the outer alias r.
    auto ofDevice = db_.prepare(
        "SELECT r.transfer_id FROM records r INDEXED BY records_unaccepted_of_strangers" + where +
        "r.peer_device_id = ?1 AND " + kStranger + " ORDER BY r.seq DESC LIMIT -1 OFFSET ?2");
    ofDevice.bind(1, deviceId).bind(2, static_cast<int64_t>(perDevice));
    collect(ofDevice);
    auto ofAll =
        db_.prepare("SELECT r.transfer_id FROM records r INDEXED BY records_unaccepted_seq" +
                    where + kStranger + " ORDER BY r.seq DESC LIMIT -1 OFFSET ?1");
    ofAll.bind(1, static_cast<int64_t>(inAll));
    collect(ofAll);
    for (uint64_t id : ids) {
        // Each remove runs its own transaction for the record, its entries and its files; every
        // returned id belongs to a received transfer.
        remove(Direction::Receive, id);
    }
    return ids;
}

// Cursor 0 becomes the largest int64, so seq < ?2 admits every row. Asking for limit + 1 rows
// tells whether more exist: with limit 20 and 25 rows left, 20 come back with hasMore true.
// nextCursor is the seq of the last row returned, and passing it back continues strictly below it.
RecordPage RecordStore::page(Direction direction, uint64_t cursor, uint32_t limit) {
    auto query = db_.prepare(
        "SELECT seq, direction, transfer_id, peer_device_id, status, record FROM records "
        "WHERE direction = ?1 AND seq < ?2 ORDER BY seq DESC LIMIT ?3");
    // A plain range on (direction, seq): each page reads only its own rows.
    const int64_t below =
        cursor == 0 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(cursor);
    query.bind(1, directionNumber(direction))
        .bind(2, below)
        .bind(3, static_cast<int64_t>(limit) + 1);
    RecordPage page;
    while (query.step()) {
        if (page.rows.size() == limit) {
            page.hasMore = true;
            break;
        }
        page.rows.push_back(readRecord(query));
    }
    // With no rows, nextCursor stays 0, which as a cursor starts again at the newest.
    if (!page.rows.empty()) {
        page.nextCursor = static_cast<uint64_t>(page.rows.back().seq);
    }
    return page;
}

// Rows with status 1, 2 or 3 from both directions, oldest first by seq.
std::vector<RecordRow> RecordStore::active() {
    auto query = db_.prepare(
        "SELECT seq, direction, transfer_id, peer_device_id, status, record FROM records "
        "INDEXED BY records_active WHERE status IN (1, 2, 3) ORDER BY seq");
    std::vector<RecordRow> rows;
    while (query.step()) {
        rows.push_back(readRecord(query));
    }
    return rows;
}

// Every file of the transfer by ascending file id; an unknown transfer gives an empty list.
std::vector<FileRow> RecordStore::files(Direction direction, uint64_t transferId) {
    auto query = db_.prepare(
        "SELECT file_id, relative_path, size, local_path, completed, preview_path "
        "FROM transfer_files WHERE direction = ?1 AND transfer_id = ?2 ORDER BY file_id");
    query.bind(1, directionNumber(direction)).bind(2, transferId);
    std::vector<FileRow> files;
    while (query.step()) {
        files.push_back(readFile(query));
    }
    return files;
}

std::optional<FileRow> RecordStore::file(Direction direction, uint64_t transferId,
                                         uint64_t fileId) {
    auto query = db_.prepare(
        "SELECT file_id, relative_path, size, local_path, completed, preview_path "
        "FROM transfer_files WHERE direction = ?1 AND transfer_id = ?2 AND file_id = ?3");
    query.bind(1, directionNumber(direction)).bind(2, transferId).bind(3, fileId);
    if (!query.step()) {
        return std::nullopt;
    }
    return readFile(query);
}

// One statement is prepared once, then reset and rebound for each id. Ids the transfer lacks are
// skipped, and an id given twice yields its row twice.
std::vector<FileRow> RecordStore::filesById(Direction direction, uint64_t transferId,
                                            const std::vector<uint64_t>& fileIds) {
    auto query = db_.prepare(
        "SELECT file_id, relative_path, size, local_path, completed, preview_path "
        "FROM transfer_files WHERE direction = ?1 AND transfer_id = ?2 AND file_id = ?3");
    std::vector<FileRow> files;
    for (uint64_t fileId : fileIds) {
        query.reset();
        query.bind(1, directionNumber(direction)).bind(2, transferId).bind(3, fileId);
        if (query.step()) {
            files.push_back(readFile(query));
        }
    }
    return files;
}

std::vector<FileRow> RecordStore::filesUnder(Direction direction, uint64_t transferId,
                                             const std::string& folderPath, bool completedOnly,
                                             uint32_t limit) {
    // The index holds a file's path under whether it is complete: the first
    // `limit` of each range, merged by path, whatever the rest holds.
    auto firstOf = [&](int completed) {
        // The paths below "folder/" sort from "folder/" up to "folder0" ('0' follows '/').
        auto query = db_.prepare(
            "SELECT file_id, relative_path, size, local_path, completed, preview_path "
            "FROM transfer_files INDEXED BY transfer_files_state WHERE direction = ?1 AND "
            "transfer_id = ?2 AND completed = ?7 AND relative_path >= ?3 AND relative_path < ?4 "
            "AND (?5 = 0 OR local_path <> '') ORDER BY relative_path LIMIT ?6");
        // For folder "docs" the range is ["docs/", "docs0"). It takes docs/a and docs/x/y, but not
        // docs itself, docs.txt ('.' sorts before '/') or docsx. ?5 set to 1 adds the non-empty
        // local path filter.
        query.bind(1, directionNumber(direction))
            .bind(2, transferId)
            .bind(3, folderPath + "/")
            .bind(4, folderPath + "0")
            .bind(5, completedOnly ? 1 : 0)
            .bind(6, static_cast<int64_t>(limit))
            .bind(7, completed);
        std::vector<FileRow> files;
        while (query.step()) {
            files.push_back(readFile(query));
        }
        return files;
    };
    // With completedOnly, the completed half is the whole answer. Otherwise the first limit paths
    // of the union must lie within the first limit of each half, so merging and truncating is
    // exact. E.g. limit 2, completed a/b and a/d, incomplete a/a and a/c: merged a/a, a/b, a/c,
    // a/d, kept a/a, a/b.
    auto files = firstOf(1);
    if (completedOnly) {
        return files;
    }
    auto incomplete = firstOf(0);
    std::vector<FileRow> merged;
    merged.reserve(files.size() + incomplete.size());
    // std::merge keeps each input's order and, on equal paths, puts the completed row first; rows
    // are moved, not copied.
    std::merge(std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()),
               std::make_move_iterator(incomplete.begin()),
               std::make_move_iterator(incomplete.end()), std::back_inserter(merged),
               [](const FileRow& a, const FileRow& b) { return a.relativePath < b.relativePath; });
    if (merged.size() > limit) {
        merged.resize(limit);
    }
    return merged;
}

// An empty list returns before any transaction opens. One prepared update is reset and rebound per
// completion, and a completion naming no row changes nothing.
void RecordStore::completeFiles(Direction direction, const std::vector<Completion>& completions) {
    if (completions.empty()) {
        return;
    }
    Database::Transaction transaction(db_);
    // The sending side keeps the path the user selected.
    auto update = db_.prepare(
        "UPDATE transfer_files SET completed = 1, "
        "local_path = CASE WHEN ?1 = 1 THEN local_path ELSE ?4 END "
        "WHERE direction = ?1 AND transfer_id = ?2 AND file_id = ?3");
    for (const auto& completion : completions) {
        update.reset();
        // ?1 is both the direction filter and the CASE test: when it is 1 (Send) the stored
        // local_path stays and localPath is ignored.
        update.bind(1, directionNumber(direction))
            .bind(2, completion.transferId)
            .bind(3, completion.fileId)
            .bind(4, completion.localPath)
            .run();
    }
    transaction.commit();
}

// Empty ids return before any transaction. Each id gets its own run of one reset statement, and
// local_path is cleared along with the completed flag.
void RecordStore::uncompleteFiles(Direction direction, uint64_t transferId,
                                  const std::vector<uint64_t>& fileIds) {
    if (fileIds.empty()) {
        return;
    }
    Database::Transaction transaction(db_);
    auto update = db_.prepare(
        "UPDATE transfer_files SET completed = 0, local_path = '' "
        "WHERE direction = ?1 AND transfer_id = ?2 AND file_id = ?3");
    for (uint64_t fileId : fileIds) {
        update.reset();
        update.bind(1, directionNumber(direction)).bind(2, transferId).bind(3, fileId).run();
    }
    transaction.commit();
}

// Sets one file's preview path; a key that matches no file changes nothing.
void RecordStore::setFilePreview(Direction direction, uint64_t transferId, uint64_t fileId,
                                 const std::string& previewPath) {
    db_.prepare(
           "UPDATE transfer_files SET preview_path = ?4 "
           "WHERE direction = ?1 AND transfer_id = ?2 AND file_id = ?3")
        .bind(1, directionNumber(direction))
        .bind(2, transferId)
        .bind(3, fileId)
        .bind(4, previewPath)
        .run();
}

// Only entries with node_type 2, the kind hasFolder also tests for, take the new local path; an
// empty list returns before any transaction.
void RecordStore::setFolderPaths(Direction direction, const std::vector<FolderPath>& folders) {
    if (folders.empty()) {
        return;
    }
    Database::Transaction transaction(db_);
    auto update = db_.prepare(
        "UPDATE transfer_entries SET local_path = ?4 WHERE direction = ?1 AND "
        "transfer_id = ?2 AND relative_path = ?3 AND node_type = 2");
    for (const auto& folder : folders) {
        update.reset();
        update.bind(1, directionNumber(direction))
            .bind(2, folder.transferId)
            .bind(3, folder.relativePath)
            .bind(4, folder.localPath)
            .run();
    }
    transaction.commit();
}

std::vector<EntryRow> RecordStore::entries(Direction direction, uint64_t transferId,
                                           const std::string& parentPath, int32_t nodeType,
                                           uint32_t offset, uint32_t limit) {
    // A range of the key: (folder, place), or for one kind of the top
    // level's entries (kind, place among that kind).
    constexpr const char* kColumns =
        "SELECT parent_path, node_type, relative_path, local_path, detail FROM transfer_entries ";
    std::string sql = kColumns;
    // The three shapes work as follows. nodeType 0 pages all of a folder's entries by place. A
    // kind at the top level pages by kind_place through the named index. A kind inside a folder
    // filters by kind_place but orders by place, which rises with kind_place within one kind.
    // Because insert numbers from 0 without gaps, >= offset skips exactly offset entries: offset
    // 40 and limit 20 give places 40–59.
    if (nodeType == 0) {
        sql +=
            "WHERE direction = ?1 AND transfer_id = ?2 AND parent_path = ?3 AND place >= ?5 "
            "ORDER BY place LIMIT ?6";
    } else if (parentPath.empty()) {
        sql +=
            "INDEXED BY transfer_entries_kind WHERE direction = ?1 AND transfer_id = ?2 AND "
            "parent_path = '' AND node_type = ?4 AND kind_place >= ?5 ORDER BY kind_place LIMIT ?6";
    } else {
        sql +=
            "WHERE direction = ?1 AND transfer_id = ?2 AND parent_path = ?3 AND node_type = ?4 "
            "AND kind_place >= ?5 ORDER BY place LIMIT ?6";
    }
    auto query = db_.prepare(sql);
    // Every shape binds all six parameters; a shape whose text leaves out ?3 or ?4 still has that
    // slot, since its highest parameter is ?6.
    query.bind(1, directionNumber(direction))
        .bind(2, transferId)
        .bind(3, parentPath)
        .bind(4, nodeType)
        .bind(5, static_cast<int64_t>(offset))
        .bind(6, static_cast<int64_t>(limit));
    std::vector<EntryRow> rows;
    while (query.step()) {
        EntryRow row;
        row.parentPath = query.columnText(0);
        row.nodeType = static_cast<int32_t>(query.columnInt(1));
        row.relativePath = query.columnText(2);
        row.localPath = query.columnText(3);
        row.detailBytes = query.columnBlob(4);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The highest place (or kind_place) plus one is the count because insert numbered them from 0
// without gaps: places 0, 1, 2 read 2 and give 3, and no rows gives 0.
uint32_t RecordStore::countEntries(Direction direction, uint64_t transferId,
                                   const std::string& parentPath, int32_t nodeType) {
    // One more than the last place: read from the end of the key's range.
    const char* sql =
        nodeType == 0 ? "SELECT place FROM transfer_entries WHERE direction = ?1 AND "
                        "transfer_id = ?2 AND parent_path = ?3 ORDER BY place DESC LIMIT 1"
        : parentPath.empty()
            ? "SELECT kind_place FROM transfer_entries INDEXED BY transfer_entries_kind "
              "WHERE direction = ?1 AND transfer_id = ?2 AND parent_path = '' AND "
              "node_type = ?4 ORDER BY kind_place DESC LIMIT 1"
            : "SELECT kind_place FROM transfer_entries WHERE direction = ?1 AND "
              "transfer_id = ?2 AND parent_path = ?3 AND node_type = ?4 "
              "ORDER BY place DESC LIMIT 1";
    auto query = db_.prepare(sql);
    query.bind(1, directionNumber(direction)).bind(2, transferId).bind(3, parentPath);
    // The first statement's highest parameter is ?3, so ?4 is bound only for the other two.
    if (nodeType != 0) {
        query.bind(4, nodeType);
    }
    return query.step() ? static_cast<uint32_t>(query.columnInt(0)) + 1 : 0;
}

// True when a folder entry (node_type 2) has exactly this relative path.
bool RecordStore::hasFolder(Direction direction, uint64_t transferId,
                            const std::string& relativePath) {
    auto query = db_.prepare(
        "SELECT 1 FROM transfer_entries WHERE direction = ?1 AND transfer_id = ?2 AND "
        "relative_path = ?3 AND node_type = 2 LIMIT 1");
    query.bind(1, directionNumber(direction)).bind(2, transferId).bind(3, relativePath);
    return query.step();
}

std::vector<uint64_t> RecordStore::incompleteFileIds(Direction direction, uint64_t transferId) {
    // The index holds the key's file ids: no row of the table is read.
    auto query = db_.prepare(
        "SELECT file_id FROM transfer_files INDEXED BY transfer_files_state "
        "WHERE direction = ?1 AND transfer_id = ?2 AND completed = 0");
    query.bind(1, directionNumber(direction)).bind(2, transferId);
    std::vector<uint64_t> ids;
    while (query.step()) {
        ids.push_back(query.columnU64(0));
    }
    return ids;
}

// The inner LIMIT ?5 caps the rows COUNT sees, so the scan stops after most rows. most 1 reads at
// most one row and returns 0 or 1, and most 0 returns 0.
uint64_t RecordStore::incompleteFilesUnder(Direction direction, uint64_t transferId,
                                           const std::string& folderPath, uint64_t most) {
    // The paths below "folder/" sort from "folder/" up to "folder0" ('0' follows '/').
    auto query = db_.prepare(
        "SELECT COUNT(*) FROM (SELECT 1 FROM transfer_files INDEXED BY transfer_files_state "
        "WHERE direction = ?1 AND transfer_id = ?2 AND completed = 0 AND "
        "relative_path >= ?3 AND relative_path < ?4 LIMIT ?5)");
    // most is clamped to the largest int64 before binding, since the default, the largest uint64,
    // does not fit the signed value.
    query.bind(1, directionNumber(direction))
        .bind(2, transferId)
        .bind(3, folderPath + "/")
        .bind(4, folderPath + "0")
        .bind(5, most > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
                     ? std::numeric_limits<int64_t>::max()
                     : static_cast<int64_t>(most));
    return query.step() ? query.columnU64(0) : 0;
}

}  // namespace plimo::store
