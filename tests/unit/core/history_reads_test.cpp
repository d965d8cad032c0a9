// Reads that show or take up a few records read only those: the store's work
// for each stays the same whether the history holds a hundred records or
// tens of thousands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/device_store.h"
#include "store/migrations.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"
#include "support/flat_cost.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Direction;
using store::RecordStore;

constexpr int32_t kPending = 1;
constexpr int32_t kTransferring = 2;
constexpr int32_t kPaused = 3;
constexpr int32_t kCompleted = 4;
constexpr int32_t kCancelled = 5;
constexpr int32_t kFailed = 6;
constexpr uint32_t kPage = 20;

struct Case {
    const char* name;
    // Reads from a store of `history` ended records per direction with three
    // running ones among them; returns how many records it read.
    std::function<size_t(RecordStore&, uint32_t history)> read;
    size_t records;
};

struct Read {
    uint64_t work = 0;
    size_t records = 0;
};

Read readFrom(const Case& c, uint32_t history) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("plimo-history-reads-" + std::to_string(::getpid()) + "-" + std::to_string(history));
    fs::remove_all(dir);
    fs::create_directories(dir);
    Read out;
    {
        store::Database db((dir / "store.db").string());
        store::migrate(db);
        RecordStore records(db);
        // Receives and sends in turn, written by one statement.
        db.prepare(
              "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1) "
              "INSERT INTO records(direction, transfer_id, peer_device_id, status, record) "
              "SELECT 2 - i % 2, i / 2 + 1, 'device-b', ?2, 'r' FROM n")
            .bind(1, static_cast<int64_t>(history) * 2)
            .bind(2, kCompleted)
            .run();
        const int32_t running[] = {kPending, kTransferring, kPaused};
        for (uint32_t n = 0; n < 3; ++n) {
            records.update(Direction::Receive, n * (history / 3) + 2, running[n], "r");
        }
        const uint64_t before = db.work();
        out.records = c.read(records, history);
        out.work = db.work() - before;
    }
    fs::remove_all(dir);
    return out;
}

TEST(HistoryReads, ReadsOfAFewRecordsCostTheSameWhateverTheHistoryHolds) {
    const Case cases[] = {
        {"running transfers, as at start",
         [](RecordStore& records, uint32_t) { return records.active().size(); }, 3},
        {"the newest page",
         [](RecordStore& records, uint32_t) {
             return records.page(Direction::Receive, 0, kPage).rows.size();
         },
         kPage},
        {"a page in the middle",
         [](RecordStore& records, uint32_t history) {
             // The send records sit at the even places of the insertion order.
             return records.page(Direction::Send, history, kPage).rows.size();
         },
         kPage},
    };
    for (const Case& c : cases) {
        expectFlatCost(
            c.name, {300, 3000, 30000},
            [&](uint32_t history) {
                const Read read = readFrom(c, history);
                EXPECT_EQ(read.records, c.records);
                return read.work;
            },
            "steps");
    }
}

// At start, an offline device is kept only when one of its records finished,
// runs or is paused. Device B's history holds cancelled transfers after its one
// completed transfer; device C's holds failed ones only: the check asks each
// device for each kept status without reading its history.
TEST(HistoryReads, TheStartsCheckOfTheDevicesReadsNoDevicesHistory) {
    expectFlatCost(
        "forgetting devices without a kept transfer", {300, 3000, 30000},
        [](uint32_t history) {
            const fs::path dir =
                fs::temp_directory_path() / ("plimo-history-devices-" + std::to_string(::getpid()) +
                                             "-" + std::to_string(history));
            fs::remove_all(dir);
            fs::create_directories(dir);
            uint64_t work = 0;
            {
                store::Database db((dir / "store.db").string());
                store::migrate(db);
                store::DeviceStore devices(db);
                for (const char* id : {"device-b", "device-c"}) {
                    store::DeviceRow device;
                    device.deviceId = id;
                    device.peerId = std::string("peer-") + id;
                    devices.saveConnected(device);
                }
                devices.markAllDisconnected();
                auto insert = [&](const char* device, int32_t status, int64_t count,
                                  int64_t firstTransfer) {
                    db.prepare(
                          "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                          "WHERE i + 1 < ?1) INSERT INTO records(direction, transfer_id, "
                          "peer_device_id, status, record) SELECT 2, ?4 + i, ?2, ?3, 'r' "
                          "FROM n")
                        .bind(1, count)
                        .bind(2, std::string(device))
                        .bind(3, status)
                        .bind(4, firstTransfer)
                        .run();
                };
                insert("device-b", kCompleted, 1, 1);
                insert("device-b", kCancelled, history, 2);
                insert("device-c", kFailed, history, history + 2);
                const uint64_t before = db.work();
                EXPECT_EQ(
                    devices.forgetDevicesWithoutTransfers({kTransferring, kPaused, kCompleted}), 1);
                work = db.work() - before;
                EXPECT_TRUE(devices.find("device-b").has_value());
                EXPECT_FALSE(devices.find("device-c").has_value());
            }
            fs::remove_all(dir);
            return work;
        },
        "steps");
}

}  // namespace
}  // namespace plimo::tests
