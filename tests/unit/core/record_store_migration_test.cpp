// Records a database of the earlier schema holds read back the same after
// the store's migration as those written at the current schema.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "store/migrations.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Direction;
using store::RecordStore;

// The schema version the earlier database is migrated up to. earlierInsert writes that schema's
// tables with its own SQL.
constexpr int64_t kEarlierSchema = 5;
constexpr int kFolderType = 2;
constexpr int kFileType = 1;

// Leaves localPath empty; folders get their local paths later from setFolderPaths in fill.
store::EntryRow entry(const std::string& parent, int type, const std::string& path,
                      const std::string& detail) {
    return {parent, type, path, "", detail};
}

using Insert = std::function<void(const store::RecordRow&, const std::vector<store::EntryRow>&,
                                  const std::vector<store::FileRow>&)>;

// A record as the earlier schema's store wrote it: each entry under its
// ordinal in the list.
Insert earlierInsert(store::Database& db) {
    // The lambda captures db by reference, so the Database must outlive the returned Insert. The
    // test uses it only inside the scope where that Database lives.
    return [&db](const store::RecordRow& record, const std::vector<store::EntryRow>& entries,
                 const std::vector<store::FileRow>& files) {
        // The direction is stored as its enum's integer value, the same in all three tables.
        const int direction = static_cast<int>(record.direction);
        db.prepare(
              "INSERT INTO records(direction, transfer_id, peer_device_id, status, record) "
              "VALUES(?1, ?2, ?3, ?4, ?5)")
            .bind(1, direction)
            .bind(2, record.transferId)
            .bind(3, record.peerDeviceId)
            .bind(4, record.status)
            .bindBlob(5, record.recordBytes)
            .run();
        // The ordinal is the entry's index in the list, the earlier schema's record of list order.
        // After migration, entries must still read back in this order.
        for (size_t n = 0; n < entries.size(); ++n) {
            const auto& e = entries[n];
            db.prepare(
                  "INSERT INTO transfer_entries(direction, transfer_id, ordinal, parent_path, "
                  "node_type, relative_path, local_path, detail) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bind(1, direction)
                .bind(2, record.transferId)
                .bind(3, static_cast<int64_t>(n))
                .bind(4, e.parentPath)
                .bind(5, e.nodeType)
                .bind(6, e.relativePath)
                .bind(7, e.localPath)
                .bindBlob(8, e.detailBytes)
                .run();
        }
        // Files carry no ordinal, and their completed flag is stored as 0 or 1.
        for (const auto& f : files) {
            db.prepare(
                  "INSERT INTO transfer_files(direction, transfer_id, file_id, relative_path, "
                  "size, local_path, completed, preview_path) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
                .bind(1, direction)
                .bind(2, record.transferId)
                .bind(3, f.fileId)
                .bind(4, f.relativePath)
                .bind(5, f.size)
                .bind(6, f.localPath)
                .bind(7, f.completed ? 1 : 0)
                .bind(8, f.previewPath)
                .run();
        }
    };
}

// Two received transfers (a tree, a single file) and a sent one, some files
// completed, a preview and the folders made.
void fill(RecordStore& records, const Insert& insert) {
    // The tree is "album" holding folder "inner" and a.txt, with "inner" holding b.jpg plus f0 to
    // f39. That makes 44 entries and 42 files, ids 1 to 42.
    std::vector<store::EntryRow> entries = {
        entry("", kFolderType, "album", "d-album"),
        entry("album", kFolderType, "album/inner", "d-in"),
        entry("album", kFileType, "album/a.txt", "d-a"),
        entry("album/inner", kFileType, "album/inner/b.jpg", "d-b")};
    std::vector<store::FileRow> files = {{1, "album/a.txt", 5, "", false, ""},
                                         {2, "album/inner/b.jpg", 70000, "", false, ""}};
    // The file id is 3 + n, so f0 is 3, f2 is 5 and f4 is 7. Each size equals n.
    for (int n = 0; n < 40; ++n) {
        const std::string path = "album/inner/f" + std::to_string(n);
        entries.push_back(entry("album/inner", kFileType, path, "d-f" + std::to_string(n)));
        files.push_back(
            {static_cast<uint64_t>(3 + n), path, static_cast<uint64_t>(n), "", false, ""});
    }
    // The record bytes contain a NUL (7 bytes), so the blob must survive intact, not as a C
    // string.
    insert({0, Direction::Receive, 11, "device-a", 2, std::string("rec\0ord", 7)}, entries, files);
    insert({0, Direction::Receive, 12, "device-b", 1, "pending"},
           {entry("", kFileType, "one.bin", "d-one")}, {{1, "one.bin", 9, "", false, ""}});
    insert({0, Direction::Send, 11, "device-a", 4, "sent"}, {entry("", kFileType, "x.txt", "d-x")},
           {{1, "x.txt", 3, "/home/u/x.txt", false, "/previews/x.png"}});
    // Completes ids 1, 5 and 7 of transfer 11. Id 5's local path differs from its relative path
    // ("f2 (2)"), so the read shows that the given path was stored.
    records.completeFiles(Direction::Receive, {{11, 1, "/dl/album/a.txt"},
                                               {11, 5, "/dl/album/inner/f2 (2)"},
                                               {11, 7, "/dl/album/inner/f4"}});
    // On the sending side the file reads back completed but keeps "/home/u/x.txt"; the path passed
    // here is not stored, as the expected output shows.
    records.completeFiles(Direction::Send, {{11, 1, "ignored on the sending side"}});
    records.setFilePreview(Direction::Receive, 11, 2, "/previews/b.png");
    // Folder local paths are set by relative path. The entry reads back as
    // "album|2|album/inner|/dl/album/inner|d-in".
    records.setFolderPaths(Direction::Receive,
                           {{11, "album", "/dl/album"}, {11, "album/inner", "/dl/album/inner"}});
}

std::string show(const store::FileRow& f) {
    std::ostringstream out;
    out << f.fileId << "|" << f.relativePath << "|" << f.size << "|" << f.localPath << "|"
        << f.completed << "|" << f.previewPath << "\n";
    return out.str();
}

// "--\n" closes each list, so an empty list still leaves a mark and neighbouring lists cannot run
// together.
std::string show(const std::vector<store::FileRow>& files) {
    std::string out;
    for (const auto& f : files) {
        out += show(f);
    }
    return out + "--\n";
}

// recordBytes is streamed whole, NUL included.
std::string show(const store::RecordRow& r) {
    std::ostringstream out;
    out << static_cast<int>(r.direction) << "|" << r.transferId << "|" << r.peerDeviceId << "|"
        << r.status << "|" << r.recordBytes << "\n";
    return out.str();
}

// Everything the store's reads give for the records fill() wrote.
std::string readAll(RecordStore& records) {
    std::string out;
    for (Direction d : {Direction::Receive, Direction::Send}) {
        // The first page of ten holds every record of that direction, since fill writes at most
        // two per direction.
        for (const auto& r : records.page(d, 0, 10).rows) {
            out += show(r);
        }
    }
    for (const auto& r : records.active()) {
        out += "active " + show(r);
    }
    out += show(records.files(Direction::Receive, 11));
    out += show(records.files(Direction::Receive, 12));
    out += show(records.files(Direction::Send, 11));
    // The ids are out of order and include 99, which does not exist. Whatever the store returns
    // must match between the two databases.
    out += show(records.filesById(Direction::Receive, 11, {7, 1, 99, 2}));
    if (auto f = records.file(Direction::Receive, 11, 5)) {
        out += show(*f);
    }
    // A limit of 5 cuts the 41-file "album/inner", while 100 takes all of "album". Each is read
    // with and without completedOnly.
    for (bool completedOnly : {false, true}) {
        out += show(records.filesUnder(Direction::Receive, 11, "album/inner", completedOnly, 5));
        out += show(records.filesUnder(Direction::Receive, 11, "album", completedOnly, 100));
    }
    // Every parent, type (0 meaning all) and offset is read with limit 30. For example,
    // "album/inner" has 41 entries, so offset 25 returns 16, and the single root entry leaves
    // offsets 1 and 25 empty.
    for (const std::string parent : {"", "album", "album/inner"}) {
        for (int type : {0, kFolderType, kFileType}) {
            for (uint32_t offset : {0u, 1u, 25u}) {
                out += "from " + std::to_string(offset) + "\n";
                for (const auto& e :
                     records.entries(Direction::Receive, 11, parent, type, offset, 30)) {
                    out += e.parentPath + "|" + std::to_string(e.nodeType) + "|" + e.relativePath +
                           "|" + e.localPath + "|" + e.detailBytes + "\n";
                }
            }
            out += "count " +
                   std::to_string(records.countEntries(Direction::Receive, 11, parent, type)) +
                   "\n";
        }
    }
    // Checks two folders, a file, "one.bin" (which belongs to transfer 12, not 11) and a path that
    // does not exist.
    for (const std::string path : {"album", "album/inner", "album/a.txt", "one.bin", "nothing"}) {
        out += path + " folder " + std::to_string(records.hasFolder(Direction::Receive, 11, path)) +
               "\n";
    }
    // "album" holds 42 files with 3 complete, giving 39. "album/inner" holds 41 (b.jpg and f0 to
    // f39) with ids 5 and 7 complete, also 39.
    out += "incomplete " +
           std::to_string(records.incompleteFilesUnder(Direction::Receive, 11, "album")) + " " +
           std::to_string(records.incompleteFilesUnder(Direction::Receive, 11, "album/inner")) +
           "\n";
    return out;
}

// The fixture only provides a fresh directory; each test opens its databases there by name.
class RecordStoreMigration : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("plimo-record-migration-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// The earlier database is filled in its own scope, so its Database and store are gone before the
// same file is reopened for migration.
TEST_F(RecordStoreMigration, RecordsOfTheEarlierSchemaReadBackAsWrittenNow) {
    {
        store::Database earlier(path("earlier.db"));
        // Builds the tables only up to the earlier schema, which is what earlierInsert's SQL
        // expects.
        store::migrateUpTo(earlier, kEarlierSchema);
        RecordStore records(earlier);
        fill(records, earlierInsert(earlier));
    }
    // The same file reopened and migrated to the current schema.
    store::Database migrated(path("earlier.db"));
    store::migrate(migrated);
    store::Database current(path("current.db"));
    store::migrate(current);
    RecordStore fromEarlier(migrated);
    RecordStore fromCurrent(current);
    // The current database gets the same data through RecordStore::insert.
    fill(fromCurrent, [&fromCurrent](const auto& record, const auto& entries, const auto& files) {
        fromCurrent.insert(record, entries, files);
    });

    // Every read readAll makes must give the same text from both databases.
    const std::string expected = readAll(fromCurrent);
    EXPECT_EQ(readAll(fromEarlier), expected);
    // What the reads hold, so that two empty stores cannot agree.
    EXPECT_NE(expected.find("3|album/inner/f0|0||0|"), std::string::npos) << expected;
    // File id 5 keeps the local path passed to completeFiles, not one derived from its relative
    // path.
    EXPECT_NE(expected.find("5|album/inner/f2|2|/dl/album/inner/f2 (2)|1|"), std::string::npos);
    EXPECT_NE(expected.find("1|x.txt|3|/home/u/x.txt|1|/previews/x.png"), std::string::npos);
    EXPECT_NE(expected.find("album|2|album/inner|/dl/album/inner|d-in"), std::string::npos);
    EXPECT_NE(expected.find("album/inner folder 1"), std::string::npos);
    EXPECT_NE(expected.find("album/a.txt folder 0"), std::string::npos);
    EXPECT_NE(expected.find("incomplete 39 39"), std::string::npos) << expected;
    // 42 files: a.txt, b.jpg and f0 to f39.
    EXPECT_EQ(fromEarlier.files(Direction::Receive, 11).size(), 42u);

    // The migrated tables take new records and let old ones go.
    fromEarlier.insert({0, Direction::Receive, 13, "device-c", 1, "new"},
                       {entry("", kFileType, "n.txt", "d-n")}, {{1, "n.txt", 1, "", false, ""}});
    EXPECT_EQ(show(fromEarlier.files(Direction::Receive, 13)), "1|n.txt|1||0|\n--\n");
    // Removing transfer 11 clears its files and every entry under "album".
    EXPECT_TRUE(fromEarlier.remove(Direction::Receive, 11));
    EXPECT_TRUE(fromEarlier.files(Direction::Receive, 11).empty());
    EXPECT_EQ(fromEarlier.countEntries(Direction::Receive, 11, "album", 0), 0u);
}

}  // namespace
}  // namespace plimo::tests
