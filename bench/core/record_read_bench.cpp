// One sent record of 100,000 files of 1 KiB in 1,000 folders, read the way the
// Sent card reads it (GetSendRecord), split into its steps: the store's
// record row, the reply the core builds, its bytes, and the app parsing them.
// Prints:
//   get_send_record_ms_100k: X (the core's answer, best of 5)
//   get_send_record_reply_kib_100k: X
// Then the same tree received, early in its receive (its first three files
// complete), read as the Received card and the detail page read it:
//   get_receive_record_early_ms_100k: X (best of 5)

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core2app/ffi.pb.h"
#include "dispatch/handlers.h"
#include "store_bench.h"
#include "transfer/transfer_builder.h"

namespace fs = std::filesystem;
using namespace plimo;

namespace {

constexpr int kFolders = 1000;
constexpr int kPerFolder = 100;
constexpr uint64_t kTransferId = 77;
constexpr int kRounds = 5;

using bench::Clock;
using bench::msSince;

// File ids run from 1 in folder order: folder0 holds ids 1 to 100, folder1 holds 101 to 200.
net::Manifest treeOfFolders() {
    net::Manifest manifest = bench::treeManifest();
    uint64_t fileId = 1;
    for (int folder = 0; folder < kFolders; ++folder) {
        const std::string dir = "tree/folder" + std::to_string(folder);
        manifest.directories.push_back({0, dir});
        for (int n = 0; n < kPerFolder; ++n) {
            bench::addFile(manifest, fileId++, dir + "/file" + std::to_string(n) + ".dat");
        }
    }
    return manifest;
}

}  // namespace

int main() {
    const auto made = bench::freshFolder("plimo-record-read-bench");
    if (!made) {
        return 1;
    }
    const fs::path root = *made;
    {
        bench::StoreContext stored((root / "core.db").string());
        runtime::CoreContext& context = stored.context;

        // A completed Send record, built with /picked/tree as its picked path.
        const auto built = transfer::buildTransfer(treeOfFolders(), kTransferId, {"/picked/tree"});
        store::RecordRow row;
        row.direction = store::Direction::Send;
        row.transferId = kTransferId;
        row.peerDeviceId = "device-b";
        row.status = core2app_entity::TRANSFER_STATUS_COMPLETED;
        row.recordBytes = built.record.SerializeAsString();
        context.records.insert(row, built.entries, built.files);

        // Each figure starts at 1e9 so the first round replaces it; each is the best of its own
        // rounds.
        double best = 1e9, bestRow = 1e9, bestSerialise = 1e9, bestParse = 1e9;
        size_t bytes = 0;
        for (int round = 0; round < kRounds; ++round) {
            auto start = Clock::now();
            (void)dispatch::requireRecord(context, store::Direction::Send, kTransferId);
            bestRow = std::min(bestRow, msSince(start));

            start = Clock::now();
            // best is the figure printed as get_send_record_ms_100k.
            const auto reply = dispatch::getSendRecord(context, kTransferId);
            best = std::min(best, msSince(start));

            start = Clock::now();
            const std::string wire = reply.SerializeAsString();
            bestSerialise = std::min(bestSerialise, msSince(start));
            // bytes keeps the last round's serialised size, printed in KiB.
            bytes = wire.size();

            start = Clock::now();
            core2app::Response_GetSendRecord parsed;
            // Times the app-side parse of the same bytes into a fresh reply.
            parsed.ParseFromString(wire);
            bestParse = std::min(bestParse, msSince(start));
        }
        std::printf(
            "get_send_record: record row %.2f ms, reply built %.1f ms, serialised %.1f ms, "
            "parsed %.1f ms (%d files, best of %d)\n",
            bestRow, best, bestSerialise, bestParse, kFolders * kPerFolder, kRounds);
        std::printf("get_send_record_ms_100k: %.1f\n", best);
        std::printf("get_send_record_reply_kib_100k: %.1f\n", bytes / 1024.0);

        // The same transfer id 77 is stored again with Receive direction, alongside the Send row.
        const auto received = transfer::buildTransfer(treeOfFolders(), kTransferId, {});
        row.direction = store::Direction::Receive;
        row.status = core2app_entity::TRANSFER_STATUS_TRANSFERRING;
        row.recordBytes = received.record.SerializeAsString();
        context.records.insert(row, received.entries, received.files);
        std::vector<store::RecordStore::Completion> early;
        // files[fileId - 1] takes files 1 to 3 from the first entries of the built files, so only
        // three files are complete.
        for (uint64_t fileId = 1; fileId <= 3; ++fileId) {
            early.push_back(
                {kTransferId, fileId, "/dl/" + received.files[fileId - 1].relativePath});
        }
        context.records.completeFiles(store::Direction::Receive, early);
        double bestReceived = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const auto start = Clock::now();
            (void)dispatch::getReceiveRecord(context, kTransferId);
            bestReceived = std::min(bestReceived, msSince(start));
        }
        std::printf("get_receive_record_early_ms_100k: %.2f\n", bestReceived);
    }
    fs::remove_all(root);
    return 0;
}
