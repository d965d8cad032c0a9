// The store's write-ahead log is copied back into the database file on a
// thread of its own, and a store closed meanwhile loses nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Database;

constexpr int kRowsOverThreshold = 8000;  // 1 KiB each: about 2,000 pages

class StoreWal : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("plimo-store-wal-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path() const { return (dir_ / "store.db").string(); }

    // One commit of `rows` rows of 1 KiB.
    static void fill(Database& db, int first, int rows) {
        db.execFixed("CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, body TEXT NOT NULL)");
        Database::Transaction transaction(db);
        auto insert = db.prepare("INSERT INTO t(id, body) VALUES(?1, ?2)");
        const std::string body(1024, 'x');
        for (int id = first; id < first + rows; ++id) {
            insert.reset();
            insert.bind(1, id).bind(2, body).run();
        }
        transaction.commit();
    }

    static int64_t rowCount(Database& db) {
        auto count = db.prepare("SELECT COUNT(*) FROM t");
        return count.step() ? count.columnInt(0) : -1;
    }

    fs::path dir_;
};

TEST_F(StoreWal, ALargeCommitIsCopiedIntoTheFileWithoutBeingAsked) {
    Database db(path());
    ASSERT_NE(db.checkpointer(), nullptr);
    fill(db, 0, kRowsOverThreshold);
    // Waits for the copy the commit asked for (the limit only ends a hang).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (db.checkpointer()->checkpointsRun() == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no copy was asked for";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GE(fs::file_size(path()), uintmax_t{kRowsOverThreshold} * 1024);
}

// Small commits copy the log themselves: it starts over instead of growing.
TEST_F(StoreWal, ManySmallCommitsKeepTheLogShort) {
    Database db(path());
    for (int commit = 0; commit < 3000; ++commit) {
        fill(db, commit, 1);
    }
    EXPECT_EQ(rowCount(db), 3000);
    EXPECT_LT(fs::file_size(path() + "-wal"), uintmax_t{2000} * 4096);
    EXPECT_EQ(db.checkpointer()->checkpointsRun(), 0u);
}

TEST_F(StoreWal, AStoreClosedRightAfterLargeCommitsKeepsThemAll) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            Database db(path());
            fill(db, round * kRowsOverThreshold, kRowsOverThreshold);
        }
        Database reopened(path());
        reopened.checkIntact();
        EXPECT_EQ(rowCount(reopened), int64_t{round + 1} * kRowsOverThreshold);
    }
}

TEST_F(StoreWal, AStoreInMemoryHasNoLogToCopy) {
    Database db(":memory:");
    EXPECT_EQ(db.checkpointer(), nullptr);
    fill(db, 0, 10);
    EXPECT_EQ(rowCount(db), 10);
}

// Rows deleted leave free pages; they go back to the file system a few at a
// time, also after a restart and in a file written before they could.
TEST_F(StoreWal, FreedPagesGoBackToTheFileSystem) {
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "older file" : "fresh file");
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        if (older) {
            sqlite3* raw = nullptr;
            ASSERT_EQ(sqlite3_open(path().c_str(), &raw), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(raw, "PRAGMA auto_vacuum=NONE; CREATE TABLE kept(x)", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(raw);
        }
        {
            Database db(path());
            db.keepSpaceReclaimable();
            fill(db, 0, kRowsOverThreshold);
            db.execFixed("DELETE FROM t");
        }
        auto bytes = [&] {
            std::error_code ec;
            const auto log = fs::file_size(path() + "-wal", ec);
            return fs::file_size(path()) + (ec ? 0 : log);
        };
        const auto full = bytes();
        EXPECT_GE(full, uintmax_t{kRowsOverThreshold} * 1024);
        Database db(path());
        db.keepSpaceReclaimable();
        ASSERT_GT(db.freePages(), 0);
        int turns = 0;
        while (db.reclaimSpace(256) > 0) {
            ASSERT_LT(++turns, 100);
        }
        EXPECT_GT(turns, 1) << "given back all at once";
        EXPECT_TRUE(db.emptyLog());
        EXPECT_LT(bytes(), uintmax_t{64} * 1024) << "of " << full;
        EXPECT_EQ(rowCount(db), 0);
    }
}

}  // namespace
}  // namespace plimo::tests
