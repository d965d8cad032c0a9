// One 50-item page of a folder, read as the detail page reads it
// (PageTransferItems), in a transfer of 10,000 files and in one of 100,000
// files (each a single folder of its files), at the first page and at the
// last. Before that, 200 pages read across the large folder, as a scroll to
// its end would: the core's anonymous memory 60 s after against before.
// Prints:
//   page_transfer_items_ms_{10k,100k}_{first,last}: X (best of 20)
//   ratio page_transfer_items_100k_vs_10k: X (the larger of first and last)
//   memory detail_page_returned_mib: X

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core2app/ffi.pb.h"
#include "dispatch/handlers.h"
#include "store_bench.h"
#include "transfer/transfer_builder.h"

namespace fs = std::filesystem;
using namespace plimo;

namespace {

constexpr uint32_t kPage = 50;
constexpr int kRounds = 20;
constexpr int kScrollPages = 200;

using bench::Clock;
using bench::msSince;

// The process's anonymous resident memory, in KiB.
long anonKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::stol(line.substr(8));
        }
    }
    return 0;
}

net::Manifest folderOf(uint32_t files) {
    net::Manifest manifest = bench::treeManifest();
    for (uint32_t n = 0; n < files; ++n) {
        bench::addFile(manifest, n + 1, "tree/file" + std::to_string(n) + ".dat");
    }
    return manifest;
}

void insert(runtime::CoreContext& context, uint64_t transferId, uint32_t files) {
    const auto built = transfer::buildTransfer(folderOf(files), transferId, {"/picked/tree"});
    store::RecordRow row;
    row.direction = store::Direction::Send;
    row.transferId = transferId;
    row.peerDeviceId = "device-b";
    row.status = core2app_entity::TRANSFER_STATUS_COMPLETED;
    row.recordBytes = built.record.SerializeAsString();
    context.records.insert(row, built.entries, built.files);
}

core2app::Request_PageTransferItems pageOf(uint64_t transferId, uint32_t offset) {
    core2app::Request_PageTransferItems request;
    request.set_transferid(transferId);
    request.set_category(core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    request.set_parentrelativepath("tree");
    request.set_offset(offset);
    request.set_pagesize(kPage);
    return request;
}

double bestPageMs(runtime::CoreContext& context, uint64_t transferId, uint32_t offset) {
    double best = 1e9;
    const auto request = pageOf(transferId, offset);
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        const auto reply = dispatch::pageTransferItems(context, request);
        best = std::min(best, msSince(start));
        if (reply.items_size() == 0) {
            std::fprintf(stderr, "item_page_bench: an empty page at %u\n", offset);
        }
    }
    return best;
}

}  // namespace

int main() {
    const auto made = bench::freshFolder("plimo-item-page-bench");
    if (!made) {
        return 1;
    }
    const fs::path root = *made;
    {
        bench::StoreContext stored((root / "core.db").string());
        runtime::CoreContext& context = stored.context;

        struct Size {
            const char* name;
            uint64_t transferId;
            uint32_t files;
            double first = 0;
            double last = 0;
        };
        Size sizes[] = {{"10k", 10, 10'000}, {"100k", 100, 100'000}};
        for (auto& size : sizes) {
            insert(context, size.transferId, size.files);
        }
        const long before = anonKb();
        for (int n = 0; n < kScrollPages; ++n) {
            const uint32_t offset =
                static_cast<uint32_t>(uint64_t{100'000 - kPage} * n / (kScrollPages - 1));
            (void)dispatch::pageTransferItems(context, pageOf(sizes[1].transferId, offset));
        }
        std::this_thread::sleep_for(std::chrono::seconds(60));
        const long after = anonKb();
        std::printf("detail_page_anon_kib: before %ld, 60 s after %d pages %ld\n", before,
                    kScrollPages, after);
        std::printf("memory detail_page_returned_mib: %.1f\n", (after - before) / 1024.0);
        for (auto& size : sizes) {
            size.first = bestPageMs(context, size.transferId, 0);
            size.last = bestPageMs(context, size.transferId, size.files - kPage);
            std::printf("page_transfer_items_ms_%s_first: %.3f\n", size.name, size.first);
            std::printf("page_transfer_items_ms_%s_last: %.3f\n", size.name, size.last);
        }
        const double ratio =
            std::max(sizes[1].first / sizes[0].first, sizes[1].last / sizes[0].last);
        std::printf("ratio page_transfer_items_100k_vs_10k: %.2f\n", ratio);
    }
    fs::remove_all(root);
    return 0;
}
