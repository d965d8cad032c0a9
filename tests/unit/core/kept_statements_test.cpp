// Statements kept prepared between uses: a text in use can be prepared again
// alongside, a kept one comes back with nothing bound and no row pending, and
// each use counts only its own work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;

class KeptStatements : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("plimo-kept-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = std::make_unique<store::Database>((dir_ / "store.db").string());
        db_->execFixed("CREATE TABLE t(v INTEGER)");
        db_->execFixed("INSERT INTO t VALUES (1), (2), (3)");
    }
    void TearDown() override {
        db_.reset();
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::unique_ptr<store::Database> db_;
};

constexpr const char* kAbove = "SELECT v FROM t WHERE v > ?1 ORDER BY v";

TEST_F(KeptStatements, ATextInUseIsPreparedAgainAlongside) {
    auto outer = db_->prepare(kAbove);
    outer.bind(1, 0);
    ASSERT_TRUE(outer.step());
    {
        auto inner = db_->prepare(kAbove);
        inner.bind(1, 2);
        ASSERT_TRUE(inner.step());
        EXPECT_EQ(inner.columnInt(0), 3);
        EXPECT_FALSE(inner.step());
    }
    EXPECT_EQ(outer.columnInt(0), 1);
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.columnInt(0), 2);
}

TEST_F(KeptStatements, AKeptOneComesBackUnboundAndFromItsFirstRow) {
    {
        auto first = db_->prepare(kAbove);
        first.bind(1, 1);
        ASSERT_TRUE(first.step());  // left with rows pending
    }
    auto again = db_->prepare("SELECT count(*) FROM t WHERE v > ?1");
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.columnInt(0), 0);  // NULL bound: nothing compares
    auto reused = db_->prepare(kAbove);
    reused.bind(1, 2);
    ASSERT_TRUE(reused.step());
    EXPECT_EQ(reused.columnInt(0), 3);
}

TEST_F(KeptStatements, EachUseCountsItsOwnWork) {
    auto readAll = [&] {
        const uint64_t before = db_->work();
        {
            auto query = db_->prepare(kAbove);
            query.bind(1, 0);
            while (query.step()) {
            }
        }  // counted when it goes
        return db_->work() - before;
    };
    const uint64_t first = readAll();
    ASSERT_GT(first, 0u);
    EXPECT_EQ(readAll(), first);
    EXPECT_EQ(readAll(), first);
}

}  // namespace
}  // namespace plimo::tests
