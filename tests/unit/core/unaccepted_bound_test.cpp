// The bound on what offers that ended unanswered leave reads only those
// records: its store work for one ended offer stays the same whether the
// history holds a hundred records or thousands, and it keeps the newest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "store/migrations.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Direction;

constexpr int32_t kCompleted = 4;
constexpr int32_t kCancelled = 5;
constexpr uint32_t kPerDevice = 16;
constexpr uint32_t kInAll = 64;
constexpr uint64_t kStrangerOffers = 40;

struct Bounded {
    uint64_t work = 0;           // store steps of the last bound
    std::vector<uint64_t> kept;  // the stranger's offers kept, by place
};

// `history` completed receives from a known device and as many sends, then a
// stranger's offers, each ended unanswered and bounded as it ends.
Bounded boundAfter(uint32_t history) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("plimo-unaccepted-bound-" + std::to_string(::getpid()) + "-" + std::to_string(history));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Bounded out;
    {
        store::Database db((dir / "store.db").string());
        store::migrate(db);
        store::RecordStore records(db);
        uint64_t id = 1;
        for (uint32_t n = 0; n < history; ++n, ++id) {
            records.insert({0, Direction::Receive, id, "known", kCompleted, "r"}, {}, {});
            records.insert({0, Direction::Send, id, "known", kCompleted, "s"}, {}, {});
        }
        for (uint64_t n = 0; n < kStrangerOffers; ++n, ++id) {
            records.insert({0, Direction::Receive, id, "stranger", 1, "o"}, {}, {});
            records.endUnaccepted(Direction::Receive, id, kCancelled, "o");
            const uint64_t before = db.work();
            records.dropUnacceptedBeyond("stranger", kPerDevice, kInAll);
            out.work = db.work() - before;
        }
        const uint64_t first = id - kStrangerOffers;
        for (uint64_t n = first; n < id; ++n) {
            if (records.find(Direction::Receive, n)) {
                out.kept.push_back(n - first);
            }
        }
    }
    fs::remove_all(dir);
    return out;
}

TEST(UnacceptedBound, ReadsOnlyTheUnansweredOffersWhateverTheHistory) {
    const auto small = boundAfter(100);
    ASSERT_EQ(small.kept.size(), kPerDevice);
    for (uint32_t history : {1000u, 4000u}) {
        const auto bounded = boundAfter(history);
        EXPECT_EQ(bounded.kept, small.kept) << history << " records";
        EXPECT_LE(bounded.work, small.work * 5 / 4)
            << history << " records took " << bounded.work << " steps against " << small.work
            << " for 100";
    }
}

}  // namespace
}  // namespace plimo::tests
