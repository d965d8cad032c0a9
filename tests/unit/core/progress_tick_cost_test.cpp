// A progress tick of a running transfer costs the same whatever the transfer
// holds: the memory it allocates does not grow with the record's top-level
// items.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "events/core_log.h"
#include "events/event_publisher.h"
#include "runtime/core_context.h"
#include "store/migrations.h"
#include "store/sqlite_db.h"
#include "support/allocation_counter.h"
#include "support/flat_cost.h"
#include "transfer/network_reports.h"
#include "transfer/record_view.h"
#include "transfer/transfer_builder.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using store::Direction;

constexpr uint64_t kTransferId = 31;
// Tick n reports n * 5 bytes done, so after kTicks ticks the record should show 100.
constexpr int kTicks = 20;

// Bytes allocated by kTicks progress ticks of a running `direction` transfer
// of `files` top-level files, and the progress its record shows after them.
struct Ticked {
    uint64_t bytes = 0;
    uint64_t shownDone = 0;
};

Ticked tick(Direction direction, uint32_t files) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("plimo-progress-tick-" + std::to_string(::getpid()) + "-" + std::to_string(files));
    fs::remove_all(dir);
    fs::create_directories(dir);
    net::Manifest manifest;
    std::vector<std::string> selected;
    // Every file is a top-level item with a 1-based file id and 10 bytes, so total becomes 10 *
    // files. The source paths are handed to buildTransfer only for a send.
    for (uint32_t n = 0; n < files; ++n) {
        const std::string name = "file" + std::to_string(n) + ".txt";
        manifest.items.push_back({net::ItemKind::File, name, 0, 0, 0, {}});
        manifest.files.push_back({n + 1, n, name, 10, 0, 0, {}, "/src/" + name, 0, 0});
        selected.push_back("/src/" + name);
    }
    const auto built = transfer::buildTransfer(
        manifest, kTransferId,
        direction == Direction::Send ? selected : std::vector<std::string>{});
    Ticked out;
    {
        store::Database db((dir / "store.db").string());
        store::migrate(db);
        events::EventPublisher publisher([](const std::string&) {});
        events::CoreLog log;
        // The context's clock reads `now`, so the loop below controls the time each tick sees.
        int64_t now = 0;
        runtime::CoreContext context(db, publisher, log, [&now] { return now; });
        auto record = built.record;
        record.set_status(entity::TRANSFER_STATUS_TRANSFERRING);
        context.records.insert({0, direction, kTransferId, "device-b",
                                entity::TRANSFER_STATUS_TRANSFERRING, record.SerializeAsString()},
                               built.entries, built.files);
        const net::Direction side =
            direction == Direction::Send ? net::Direction::Send : net::Direction::Receive;
        const uint64_t total = 10ULL * files;
        // Ticks a second apart, each shown.
        transfer::onProgress(context, {kTransferId, side, 1, total});
        {
            // The tick with 1 byte, made before the counter exists, stays out of the count. Only
            // the kTicks ticks that follow are counted.
            const AllocationCount count;
            for (int n = 1; n <= kTicks; ++n) {
                now += 1000;
                transfer::onProgress(context,
                                     {kTransferId, side, static_cast<uint64_t>(n) * 5, total});
            }
            out.bytes = count.bytes();
        }
        // With no live progress for the key, shownDone stays 0 and the check in the test fails.
        const auto live = context.progress.current(transfer::progressKey(direction, kTransferId));
        out.shownDone = live ? live->transferredSize : 0;
    }
    fs::remove_all(dir);
    return out;
}

TEST(ProgressTickCost, ATickAllocatesTheSameWhateverTheRecordHolds) {
    for (const Direction direction : {Direction::Receive, Direction::Send}) {
        // The bytes allocated are compared across 50, 500 and 5000 files for each direction, and
        // the shown progress is checked at every size.
        expectFlatCost(
            direction == Direction::Send ? "sent" : "received", {50, 500, 5000},
            [&](uint32_t files) {
                const Ticked ticked = tick(direction, files);
                EXPECT_EQ(ticked.shownDone, static_cast<uint64_t>(kTicks) * 5);
                return ticked.bytes;
            },
            "bytes");
    }
}

}  // namespace
}  // namespace plimo::tests
