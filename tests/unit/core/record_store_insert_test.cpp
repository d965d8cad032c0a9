// A record's entries and files go into the store as one list each: every
// value reads back as given, in the list's order, and a list the store
// refuses leaves nothing of the record behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "store/migrations.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Database;
using store::Direction;
using store::RecordStore;

// Entry node types as stored in EntryRow. A reader asked for type 0 gets entries of every type,
// which is why the first test can match a folder and two files under one read.
constexpr int kFolderType = 2;
constexpr int kFileType = 1;

// Joins all six file fields with "|" so that one string comparison checks every value at once. A
// std::string holding NULs is appended at its full length, so embedded NULs take part in the
// comparison.
std::string showFile(const store::FileRow& f) {
    return std::to_string(f.fileId) + "|" + f.relativePath + "|" + std::to_string(f.size) + "|" +
           f.localPath + "|" + (f.completed ? "1" : "0") + "|" + f.previewPath;
}

// The same for entries. detailBytes goes in raw, so its NUL and 0xff bytes must come back byte for
// byte to compare equal.
std::string showEntry(const store::EntryRow& e) {
    return e.parentPath + "|" + std::to_string(e.nodeType) + "|" + e.relativePath + "|" +
           e.localPath + "|" + e.detailBytes;
}

// Each test gets a fresh database file in a temporary directory, migrated to the current schema
// before the RecordStore is built over it.
class RecordStoreInsert : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps concurrent test processes apart. remove_all clears whatever an
        // earlier run with the same pid left behind.
        dir_ = fs::temp_directory_path() / ("plimo-record-insert-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = std::make_unique<Database>((dir_ / "store.db").string());
        store::migrate(*db_);
        records_ = std::make_unique<RecordStore>(*db_);
    }
    // Teardown runs in reverse of SetUp: the store built over the database goes first, then the
    // database, and only then is the directory holding its file removed.
    void TearDown() override {
        records_.reset();
        db_.reset();
        fs::remove_all(dir_);
    }

    std::unique_ptr<Database> db_;
    std::unique_ptr<RecordStore> records_;
    fs::path dir_;
};

TEST_F(RecordStoreInsert, EveryValueReadsBackAsGiven) {
    // Edge values: empty texts and blobs, bytes with NULs, sizes beyond 32 bits.
    const std::vector<store::FileRow> files = {
        {1, "a.txt", 0, "", false, ""},
        {7, "dir/b c.jpg", uint64_t{1} << 40, "/src/dir/b c.jpg", true, "/previews/b.png"},
        {uint64_t{1} << 53, std::string("n\0ul", 4), 5, std::string("/l\0cal", 6), false,
         std::string("p\0v", 3)},
        {3, "dir/\xc3\xa9t\xc3\xa9.txt", static_cast<uint64_t>(std::numeric_limits<int64_t>::max()),
         "", true, ""},
    };
    // Entries cover a folder with a local path and detail, files with empty detail, binary detail,
    // a 3000-byte detail and a path containing a NUL.
    const std::vector<store::EntryRow> entries = {
        {"", kFolderType, "dir", "/dl/dir", "d-dir"},
        {"", kFileType, "a.txt", "", ""},
        {"dir", kFileType, "dir/b c.jpg", "", std::string("\0\x01\xff", 3)},
        {"", kFileType, std::string("n\0ul", 4), "", std::string(3000, 'x')},
    };
    // Stores transfer 42 in the Send direction, with status 1 and record bytes "rec".
    records_->insert({0, Direction::Send, 42, "device-a", 1, "rec"}, entries, files);

    std::vector<std::string> written;
    std::vector<std::string> read;
    // Each file is read back singly by direction, transfer and id. A missing one shows as
    // "missing", so the vector comparison names it rather than shifting positions.
    for (const auto& f : files) {
        written.push_back(showFile(f));
        auto one = records_->file(Direction::Send, 42, f.fileId);
        read.push_back(one ? showFile(*one) : "missing");
    }
    EXPECT_EQ(read, written);

    written.clear();
    read.clear();
    // Only root entries, those with an empty parentPath, are expected under parent "", in the
    // list's order. "dir/b c.jpg" lives under "dir" instead.
    for (const auto& e : entries) {
        if (e.parentPath.empty()) {
            written.push_back(showEntry(e));
        }
    }
    // Type 0, offset 0 and limit 10 take every root entry of either type.
    for (const auto& e : records_->entries(Direction::Send, 42, "", 0, 0, 10)) {
        read.push_back(showEntry(e));
    }
    EXPECT_EQ(read, written);
    const auto inDir = records_->entries(Direction::Send, 42, "dir", 0, 0, 10);
    ASSERT_EQ(inDir.size(), 1u);
    EXPECT_EQ(showEntry(inDir[0]), showEntry(entries[2]));
    // True because "dir" went in as a folder entry.
    EXPECT_TRUE(records_->hasFolder(Direction::Send, 42, "dir"));
    // The other direction's transfer of the same id holds nothing of these.
    EXPECT_TRUE(records_->files(Direction::Receive, 42).empty());
}

// Entries are given in an order unlike their path order, and file ids run against the list order.
TEST_F(RecordStoreInsert, EntriesKeepTheListsOrderNotThePathsOrder) {
    const std::vector<std::string> paths = {"z", "b", "y/1", "a", "m", "c"};
    std::vector<store::EntryRow> entries;
    std::vector<store::FileRow> files;
    for (size_t n = 0; n < paths.size(); ++n) {
        entries.push_back({"", kFileType, paths[n], "", "d" + std::to_string(n)});
        // Ids are 100 minus the position, so the first path "z" gets 100 and the last path "c"
        // gets 95.
        files.push_back({static_cast<uint64_t>(100 - n), paths[n], n, "", false, ""});
    }
    records_->insert({0, Direction::Receive, 9, "device-a", 1, "rec"}, entries, files);

    struct Page {
        uint32_t offset;
        uint32_t limit;
        std::vector<std::string> paths;
    };
    // Offset and limit cut the list order, not the sorted path order. Offset 5 leaves only "c",
    // and offset 6 is past the end, which yields an empty page rather than an error.
    const Page pages[] = {
        {0, 10, {"z", "b", "y/1", "a", "m", "c"}},
        {0, 2, {"z", "b"}},
        {2, 3, {"y/1", "a", "m"}},
        {5, 10, {"c"}},
        {6, 10, {}},
    };
    for (const auto& page : pages) {
        std::vector<std::string> got;
        for (const auto& e :
             records_->entries(Direction::Receive, 9, "", kFileType, page.offset, page.limit)) {
            got.push_back(e.relativePath);
        }
        EXPECT_EQ(got, page.paths) << "offset " << page.offset << " limit " << page.limit;
    }
    // Files read by id, whatever the list's order.
    std::vector<uint64_t> ids;
    // Files come back by ascending id (95 to 100), the reverse of the order they were inserted.
    for (const auto& f : records_->files(Direction::Receive, 9)) {
        ids.push_back(f.fileId);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{95, 96, 97, 98, 99, 100}));
}

// Each case gives insert a file list with a repeated id. The insert must throw StoreError and
// leave no record row, file or entry behind, and the same transfer id must then go in cleanly.
TEST_F(RecordStoreInsert, ARefusedListLeavesNothingOfTheRecord) {
    struct Case {
        const char* name;
        std::vector<store::EntryRow> entries;
        std::vector<store::FileRow> files;
    };
    // Ids 1 to 500 are distinct and the repeat of 250 is the 501st row, so everything before it
    // must be undone too.
    std::vector<store::FileRow> manyWithRepeat;
    for (uint64_t id = 1; id <= 500; ++id) {
        manyWithRepeat.push_back({id, "f" + std::to_string(id), id, "", false, ""});
    }
    manyWithRepeat.push_back({250, "again", 1, "", false, ""});
    const Case cases[] = {
        {"a file id twice, late in a long list", {{"", kFileType, "f1", "", "d"}}, manyWithRepeat},
        {"a file id twice, first two",
         {{"", kFileType, "a", "", "d"}},
         {{4, "a", 1, "", false, ""}, {4, "b", 1, "", false, ""}}},
    };
    // Each case gets its own transfer id (101, then 102), so a leftover from one case cannot mask
    // the next.
    uint64_t transferId = 100;
    for (const auto& c : cases) {
        ++transferId;
        EXPECT_THROW(records_->insert({0, Direction::Receive, transferId, "device-a", 1, "rec"},
                                      c.entries, c.files),
                     store::StoreError)
            << c.name;
        // No part of the refused record survives: no record row, no files, no entries.
        EXPECT_FALSE(records_->find(Direction::Receive, transferId)) << c.name;
        EXPECT_TRUE(records_->files(Direction::Receive, transferId).empty()) << c.name;
        EXPECT_EQ(records_->countEntries(Direction::Receive, transferId, "", 0), 0u) << c.name;

        // The same id goes in once the lists are right.
        records_->insert({0, Direction::Receive, transferId, "device-a", 1, "rec"},
                         {{"", kFileType, "ok", "", "d"}}, {{1, "ok", 2, "", false, ""}});
        // Exactly the one good file and one entry are stored; no row from the refused list
        // reappears.
        EXPECT_EQ(records_->files(Direction::Receive, transferId).size(), 1u) << c.name;
        EXPECT_EQ(records_->countEntries(Direction::Receive, transferId, "", 0), 1u) << c.name;
    }
}

// With no entries and no files, the record row is still stored.
TEST_F(RecordStoreInsert, EmptyListsStoreTheRecordAlone) {
    records_->insert({0, Direction::Send, 5, "device-a", 1, "rec"}, {}, {});
    ASSERT_TRUE(records_->find(Direction::Send, 5));
    EXPECT_TRUE(records_->files(Direction::Send, 5).empty());
    EXPECT_EQ(records_->countEntries(Direction::Send, 5, "", 0), 0u);
}

// A source filling fewer columns than the table has; a row's place as c0.
class Numbers final : public store::RowSource {
public:
    explicit Numbers(size_t count) : count_(count) {}
    size_t rowCount() const override { return count_; }
    // Column 0 gets the row index on every row, and column 1 gets "even" only on even rows.
    // Columns left unset read back as NULL, which is how odd rows show "null" and c7 is always
    // NULL.
    void column(size_t row, int column, Value& value) const override {
        if (column == 0) {
            value.setInt(static_cast<int64_t>(row));
        } else if (column == 1 && row % 2 == 0) {
            value.setText("even");
        }
    }

private:
    size_t count_;
};

// bound_rows is queried as a table whose rows come from the RowSource bound to ?1.
TEST_F(RecordStoreInsert, BoundRowsReadAsATable) {
    struct Case {
        size_t rows;
        const char* expected;
    };
    // Zero rows give an empty string. With four rows, rows 0 and 2 carry "even" and rows 1 and 3
    // are null.
    const Case cases[] = {{0, ""}, {1, "0:even;"}, {4, "0:even;1:null;2:even;3:null;"}};
    for (const auto& c : cases) {
        const Numbers numbers(c.rows);
        // ORDER BY c0 fixes the order of the output. "c7 IS NULL" checks that a column the source
        // never fills reads as NULL.
        auto query = db_->prepare("SELECT c0, c1, c7 IS NULL FROM bound_rows(?1) ORDER BY c0");
        query.bindRows(1, numbers);
        std::string got;
        while (query.step()) {
            EXPECT_EQ(query.columnInt(2), 1);
            got += std::to_string(query.columnInt(0)) + ":" +
                   (query.columnIsNull(1) ? std::string("null") : query.columnText(1)) + ";";
        }
        EXPECT_EQ(got, c.expected) << c.rows << " rows";
    }
    // Without a source there is nothing to read: an error, not a guess.
    EXPECT_THROW(db_->prepare("SELECT c0 FROM bound_rows").step(), store::StoreError);
    // A value bound any other way is not a source.
    auto notRows = db_->prepare("SELECT COUNT(*) FROM bound_rows(?1)");
    // An integer is bound where a source belongs. The query still runs, but it sees zero rows, so
    // COUNT(*) is 0.
    notRows.bind(1, int64_t{7});
    ASSERT_TRUE(notRows.step());
    EXPECT_EQ(notRows.columnInt(0), 0);
}

}  // namespace
}  // namespace plimo::tests
