// A received folder of 10,000 and of 100,000 files, all received but the
// last 50, taken up again at a core's start (the recorded files named, the
// files done counted, the transfer given to the peer network) and its
// partial files removed as a cancel removes them.
// Prints, for 10k and 100k:
//   received_restart_ms_<size>: X (best of 5)
//   received_restart_store_steps_<size>: X (the store's work for it)
//   received_cancel_ms_<size>: X (best of 5)
//   received_cancel_store_steps_<size>: X

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "net/saved_transfer.h"
#include "runtime/network.h"
#include "store_bench.h"
#include "transfer/restart_recovery.h"
#include "transfer/transfer_builder.h"

namespace fs = std::filesystem;
using namespace plimo;

namespace {

constexpr int kRounds = 5;
constexpr uint32_t kToCome = 50;
constexpr uint32_t kUnrenamed = 3;  // received files whose partial files were not yet renamed

using bench::Clock;
using bench::msSince;

struct Figure {
    double bestMs = 1e9;
    uint64_t steps = 0;
};

void insert(runtime::CoreContext& context, const fs::path& downloads, uint64_t transferId,
            uint32_t files) {
    net::Manifest manifest = bench::treeManifest();
    for (uint32_t n = 1; n <= files; ++n) {
        bench::addFile(manifest, n, "tree/file" + std::to_string(n) + ".dat");
    }
    const auto built = transfer::buildTransfer(manifest, transferId, {});
    auto record = built.record;
    record.set_status(core2app_entity::TRANSFER_STATUS_TRANSFERRING);
    store::RecordRow row;
    row.direction = store::Direction::Receive;
    row.transferId = transferId;
    row.peerDeviceId = "device-b";
    row.status = core2app_entity::TRANSFER_STATUS_TRANSFERRING;
    row.recordBytes = record.SerializeAsString();
    context.records.insert(row, built.entries, built.files);

    const fs::path tree = downloads / "tree";
    fs::create_directories(tree);
    net::SavedTransfer saved;
    saved.transferId = transferId;
    saved.peerId = "peer-b";
    saved.direction = net::Direction::Receive;
    saved.manifest = manifest;
    saved.accepted = true;
    saved.downloadDir = downloads.string();
    saved.itemRoots = {tree.string()};
    context.saved.save(store::Direction::Receive, transferId, net::encodeSavedTransfer(saved));

    const uint32_t received = files - kToCome;
    std::vector<store::RecordStore::Completion> done;
    for (uint32_t n = 1; n <= received; ++n) {
        done.push_back({transferId, n, (tree / ("file" + std::to_string(n) + ".dat")).string()});
    }
    context.records.completeFiles(store::Direction::Receive, done);
    for (uint32_t n = received - kUnrenamed + 1; n <= received + 1; ++n) {
        std::ofstream(tree / net::partialFileName(transferId, n)) << "bytes";
    }
}

// Each size in a store of its own: the restart takes up every unfinished transfer.
void measure(const fs::path& root, const char* name, uint32_t files) {
    constexpr uint64_t kTransferId = 7;
    bench::StoreContext stored((root / (std::string(name) + ".db")).string());
    runtime::CoreContext& context = stored.context;
    insert(context, root / name, kTransferId, files);
    // The store keeps the transfer unfinished (paused): every round takes it
    // up again, in a network of its own.
    Figure restart;
    for (int round = 0; round < kRounds; ++round) {
        auto network = runtime::makeRealNetwork({}, {});
        context.network = network.get();
        const uint64_t before = stored.opened.db->work();
        const auto start = Clock::now();
        transfer::resumeInterruptedTransfers(context);
        restart.bestMs = std::min(restart.bestMs, msSince(start));
        restart.steps = stored.opened.db->work() - before;
        context.network = nullptr;
    }
    Figure cancel;
    for (int round = 0; round < kRounds; ++round) {
        const uint64_t before = stored.opened.db->work();
        const auto start = Clock::now();
        transfer::removePartialFiles(context, kTransferId);
        cancel.bestMs = std::min(cancel.bestMs, msSince(start));
        cancel.steps = stored.opened.db->work() - before;
    }
    std::printf("received_restart_ms_%s: %.3f\n", name, restart.bestMs);
    std::printf("received_restart_store_steps_%s: %llu\n", name,
                static_cast<unsigned long long>(restart.steps));
    std::printf("received_cancel_ms_%s: %.3f\n", name, cancel.bestMs);
    std::printf("received_cancel_store_steps_%s: %llu\n", name,
                static_cast<unsigned long long>(cancel.steps));
}

}  // namespace

int main() {
    const auto made = bench::freshFolder("plimo-recovery-bench");
    if (!made) {
        return 1;
    }
    const fs::path root = *made;
    measure(root, "10k", 10'000);
    measure(root, "100k", 100'000);
    fs::remove_all(root);
    return 0;
}
