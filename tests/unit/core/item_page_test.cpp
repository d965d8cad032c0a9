// A page of a transfer's items reads what it shows: the store's work for one
// page stays the same whether the transfer holds hundreds or tens of
// thousands of files, at the first page and at the last.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core2app/ffi.pb.h"
#include "store/migrations.h"
#include "store/record_store.h"
#include "store/sqlite_db.h"
#include "transfer/item_page.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
using store::Direction;

// The node types are cast straight to core2app_entity::TransferItemNodeType in detailOf, so these
// numbers must match that enum's values.
constexpr int kFileType = 1;
constexpr int kFolderType = 2;
constexpr uint32_t kPage = 50;
constexpr int kSubfolders = 20;
constexpr uint64_t kTransferId = 7;

// Builds the serialized detail for one entry. The name is everything after the last '/':
// "big/sub100" gives "sub100". For "top3", rfind returns npos, and npos + 1 wraps to 0, so the
// name is the whole path.
std::string detailOf(int type, uint64_t fileId, const std::string& path) {
    core2app::TransferItemDetail detail;
    detail.set_nodetype(static_cast<core2app_entity::TransferItemNodeType>(type));
    detail.set_fileid(fileId);
    detail.set_relativepath(path);
    detail.set_name(path.substr(path.rfind('/') + 1));
    return detail.SerializeAsString();
}

// A received transfer of `files` files: a top-level folder "big" holding 20
// sub-folders of a few files each, then the rest of the files directly, and
// as many top-level files as sub-folders. Every other file is complete, and
// so is the first sub-folder.
void fill(store::RecordStore& records, uint32_t files) {
    std::vector<store::EntryRow> entries;
    std::vector<store::FileRow> rows;
    uint64_t nextId = 1;
    // File ids follow the order of adding. For 400 files, the top-level files are 1..20, the
    // sub-folder files are 21..120, and the files directly under "big" are 121..400. Each file row
    // is 10 bytes, with local path "/dl/" plus its path. Its entry has an empty local path.
    auto addFile = [&](const std::string& parent, const std::string& path) {
        entries.push_back({parent, kFileType, path, "", detailOf(kFileType, nextId, path)});
        rows.push_back({nextId, path, 10, "/dl/" + path, false, ""});
        ++nextId;
    };
    entries.push_back({"", kFolderType, "big", "/dl/big", detailOf(kFolderType, 0, "big")});
    for (int n = 0; n < kSubfolders; ++n) {
        const std::string sub = "big/sub" + std::to_string(100 + n);
        entries.push_back({"big", kFolderType, sub, "/dl/" + sub, detailOf(kFolderType, 0, sub)});
    }
    for (int n = 0; n < kSubfolders; ++n) {
        addFile("", "top" + std::to_string(n));
    }
    // A quarter of the files goes into the sub-folders. For 400 files, 400 / 4 / 20 = 5 per
    // sub-folder, 100 in all. For 40000 it is 500 per sub-folder.
    const uint32_t perSub = files / 4 / kSubfolders;
    for (int n = 0; n < kSubfolders; ++n) {
        for (uint32_t f = 0; f < perSub; ++f) {
            const std::string sub = "big/sub" + std::to_string(100 + n);
            addFile(sub, sub + "/f" + std::to_string(f));
        }
    }
    // This tops the ids up to exactly `files`. Each name carries its id, so the last file is
    // "big/f<files>".
    while (nextId <= files) {
        addFile("big", "big/f" + std::to_string(nextId));
    }
    records.insert({0, Direction::Receive, kTransferId, "device-a", 2, "rec"}, entries, rows);
    std::vector<store::RecordStore::Completion> done;
    for (const auto& row : rows) {
        // The rfind(prefix, 0) == 0 check is a starts-with test. Every file of big/sub100
        // completes, so that folder shows as completed. The other sub-folders hold odd ids and
        // stay incomplete.
        if (row.fileId % 2 == 0 || row.relativePath.rfind("big/sub100/", 0) == 0) {
            done.push_back({kTransferId, row.fileId, row.localPath});
        }
    }
    records.completeFiles(Direction::Receive, done);
}

// The tests pass node type 0 for the "big" pages. The items expected there include both
// sub-folders and files.
struct Page {
    const char* name;
    std::string parent;
    int32_t nodeType;
    bool atEnd;  // the last page rather than the first
};

struct Read {
    uint64_t work = 0;
    core2app::Response_PageTransferItems reply;
};

// Each page of one transfer of `files` files, with the store's work for it.
std::vector<Read> readPages(uint32_t files, const std::vector<Page>& pages) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("plimo-item-page-" + std::to_string(::getpid()) + "-" + std::to_string(files));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<Read> reads;
    {
        store::Database db((dir / "store.db").string());
        store::migrate(db);
        store::RecordStore records(db);
        fill(records, files);
        const auto row = records.find(Direction::Receive, kTransferId);
        for (const auto& page : pages) {
            const uint32_t total =
                records.countEntries(Direction::Receive, kTransferId, page.parent, page.nodeType);
            // The last page starts one row early, so it holds kPage - 1 items. For 400 files,
            // "big" holds 20 sub-folders and 280 files, 300 in all. The offset is 300 - 50 + 1 =
            // 251, and the page has 49 items ending at big/f400.
            const uint32_t offset = page.atEnd ? total - kPage + 1 : 0;
            Read read;
            // Only fillItemPage is measured. Filling the store and counting the entries stay
            // outside the difference.
            const uint64_t before = db.work();
            transfer::fillItemPage(records, *row, {page.parent, page.nodeType, offset, kPage},
                                   read.reply);
            read.work = db.work() - before;
            reads.push_back(std::move(read));
        }
    }
    fs::remove_all(dir);
    return reads;
}

// Each size must give as many items as the 400-file run, and at most 5/4 of its work. For example,
// 400 steps allows up to 500.
TEST(ItemPage, APageReadsItsOwnRowsWhateverTheTransfersSize) {
    const std::vector<Page> pages = {
        {"folder, first page", "big", 0, false},
        {"folder, last page", "big", 0, true},
        {"top-level files, first page", "", kFileType, false},
        {"top-level folders", "", kFolderType, false},
    };
    const uint32_t sizes[] = {400, 4000, 40000};
    const auto small = readPages(sizes[0], pages);
    for (uint32_t files : sizes) {
        const auto reads = readPages(files, pages);
        for (size_t n = 0; n < pages.size(); ++n) {
            // Asserting the small page is not empty keeps the comparisons from passing on two
            // empty pages.
            ASSERT_FALSE(small[n].reply.items().empty()) << pages[n].name;
            EXPECT_EQ(reads[n].reply.items_size(), small[n].reply.items_size())
                << pages[n].name << ", " << files << " files";
            EXPECT_LE(reads[n].work, small[n].work * 5 / 4)
                << pages[n].name << ": " << files << " files took " << reads[n].work
                << " steps against " << small[n].work << " for " << sizes[0];
        }
    }
}

TEST(ItemPage, FoldersAndFilesShowTheirStateOnAPage) {
    const auto reads = readPages(400, {{"first", "big", 0, false}, {"last", "big", 0, true}});
    const Read& first = reads[0];
    ASSERT_EQ(first.reply.items_size(), static_cast<int>(kPage));
    EXPECT_TRUE(first.reply.hasmore());
    EXPECT_EQ(first.reply.nextoffset(), kPage);
    struct Expected {
        int index;
        std::string path;
        bool completed;
        std::string localPath;
    };
    // Folders come before files, so the first file is at index kSubfolders. A folder takes its
    // entry's local path even when it is incomplete. An incomplete file shows an empty path. Odd
    // f121 is incomplete and even f122 is complete.
    const Expected expected[] = {
        {0, "big/sub100", true, "/dl/big/sub100"},
        {1, "big/sub101", false, "/dl/big/sub101"},
        {kSubfolders, "big/f121", false, ""},
        {kSubfolders + 1, "big/f122", true, "/dl/big/f122"},
    };
    for (const auto& e : expected) {
        const auto& item = first.reply.items(e.index);
        EXPECT_EQ(item.relativepath(), e.path);
        EXPECT_EQ(item.transfercompleted(), e.completed) << e.path;
        EXPECT_EQ(item.localpath(), e.localPath) << e.path;
    }
    const Read& last = reads[1];
    // These are the 49 items from offset 251 worked out above.
    EXPECT_EQ(last.reply.items_size(), static_cast<int>(kPage) - 1);
    EXPECT_FALSE(last.reply.hasmore());
    EXPECT_EQ(last.reply.items(last.reply.items_size() - 1).relativepath(), "big/f400");
}

}  // namespace
}  // namespace plimo::tests
