// The store's part of receiving a folder of 100,000 files: each batch of
// received files (as their names are recorded, 4,096 at a time) marked
// complete with its local path.
// Prints:
//   received_completion_ms_100k: X (best of 5, all batches)
//   received_completion_store_steps_100k: X (the store's work for it)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "store_bench.h"
#include "transfer/network_reports.h"
#include "transfer/transfer_builder.h"

namespace fs = std::filesystem;
using namespace plimo;

namespace {

// With 100,000 files in batches of 4,096 there are 25 batches; the last holds 100,000 − 24 × 4,096
// = 1,696 files.
constexpr int kRounds = 5;
constexpr uint32_t kFiles = 100000;
constexpr uint32_t kBatch = 4096;
constexpr uint32_t kPerFolder = 100;

// The folder number is n divided by 100: file 250 gives tree/folder2/file250.bin.
std::string pathOf(uint32_t n) {
    return "tree/folder" + std::to_string(n / kPerFolder) + "/file" + std::to_string(n) + ".bin";
}

// The record is stored as Receive and still transferring, so the completions mark files of a
// transfer that has not yet finished.
void insert(runtime::CoreContext& context, uint64_t transferId) {
    net::Manifest manifest = bench::treeManifest();
    for (uint32_t n = 0; n < kFiles / kPerFolder; ++n) {
        manifest.directories.push_back({0, "tree/folder" + std::to_string(n)});
    }
    for (uint32_t n = 1; n <= kFiles; ++n) {
        bench::addFile(manifest, n, pathOf(n));
    }
    const auto built = transfer::buildTransfer(manifest, transferId, {});
    store::RecordRow row;
    row.direction = store::Direction::Receive;
    row.transferId = transferId;
    row.peerDeviceId = "device-b";
    row.status = core2app_entity::TRANSFER_STATUS_TRANSFERRING;
    row.recordBytes = built.record.SerializeAsString();
    context.records.insert(row, built.entries, built.files);
}

}  // namespace

int main() {
    const auto root = bench::freshFolder("plimo-completion-bench");
    if (!root) {
        return 1;
    }
    double bestMs = 1e9;
    uint64_t steps = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round opens a database file of its own, so each round's completions start from a
        // record with no file done.
        const fs::path db = *root / ("round" + std::to_string(round) + ".db");
        bench::StoreContext store(db.string());
        const uint64_t transferId = 100 + static_cast<uint64_t>(round);
        insert(store.context, transferId);
        const std::string downloads = (*root / "downloads").string();
        std::vector<std::vector<transfer::FileCompletion>> batches;
        // Builds every batch before the clock starts, so only the completions are timed; ids run 1
        // to 100,000, and the last batch stops at kFiles.
        for (uint32_t first = 1; first <= kFiles; first += kBatch) {
            auto& batch = batches.emplace_back();
            for (uint32_t n = first; n < first + kBatch && n <= kFiles; ++n) {
                batch.push_back(
                    {transferId, net::Direction::Receive, n, downloads + "/" + pathOf(n)});
            }
        }
        // The difference of the database's work counter gives the store's work for the
        // completions; steps keeps the last round's count, not the best round's.
        const uint64_t before = store.opened.db->work();
        const auto start = bench::Clock::now();
        for (const auto& batch : batches) {
            transfer::onFilesCompleted(store.context, batch);
        }
        bestMs = std::min(bestMs, bench::msSince(start));
        steps = store.opened.db->work() - before;
    }
    fs::remove_all(*root);
    std::printf("received_completion_ms_100k: %.1f (best of %d, all batches)\n", bestMs, kRounds);
    std::printf("received_completion_store_steps_100k: %llu\n",
                static_cast<unsigned long long>(steps));
    return 0;
}
