// A record names each top-level folder's first few files by path (of a
// received folder, its first completed ones): the store's work for one record
// read stays the same whether its folders hold hundreds or tens of thousands
// of files, however few of them are complete yet.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "events/core_log.h"
#include "events/event_publisher.h"
#include "runtime/core_context.h"
#include "store/migrations.h"
#include "store/sqlite_db.h"
#include "support/flat_cost.h"
#include "transfer/record_view.h"
#include "transfer/transfer_builder.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using store::Direction;
using transfer::RecordShape;

constexpr uint64_t kTransferId = 21;
constexpr size_t kListedPerFolder = 8;
const char* const kFolders[] = {"a", "b"};

struct Case {
    const char* name;
    Direction direction;
    RecordShape shape;
    // The number of each folder's first files (in sending order) complete,
    // or kEveryThird.
    int32_t completedPerFolder;
};

constexpr int32_t kEveryThird = -1;

struct Read {
    uint64_t work = 0;
    std::set<uint64_t> listed;  // the file ids the record gives a local path of
    std::set<uint64_t>
        expected;  // the first completed (or, sent, any) files of each folder by path
};

// A transfer of two top-level folders of `files` files in all and one
// top-level file, read as the case says once its completed files are marked.
Read readRecord(const Case& c, uint32_t files) {
    const fs::path dir =
        fs::temp_directory_path() /
        ("plimo-record-read-cost-" + std::to_string(::getpid()) + "-" + std::to_string(files));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const bool sending = c.direction == Direction::Send;
    net::Manifest manifest;
    for (uint32_t item = 0; item < 2; ++item) {
        manifest.items.push_back({net::ItemKind::Directory, kFolders[item], 0, 0, 0, {}});
        manifest.directories.push_back({item, kFolders[item]});
    }
    manifest.items.push_back({net::ItemKind::File, "top.txt", 0, 0, 0, {}});
    // Paths sort apart from the sending order: "f10" before "f2".
    std::vector<store::RecordStore::Completion> done;
    std::vector<std::pair<std::string, uint64_t>> completedByPath[2];
    std::vector<std::pair<std::string, uint64_t>> allByPath[2];
    uint64_t id = 1;
    for (uint32_t item = 0; item < 2; ++item) {
        for (uint32_t n = 0; n < files / 2; ++n, ++id) {
            net::ManifestFile file;
            file.fileId = id;
            file.itemIndex = item;
            file.relativePath = std::string(kFolders[item]) + "/f" + std::to_string(n + 1);
            file.size = 1;
            file.sourcePath = "/src/" + file.relativePath;
            const bool complete = c.completedPerFolder == kEveryThird
                                      ? n % 3 == 0
                                      : static_cast<int32_t>(n) < c.completedPerFolder;
            if (complete) {
                done.push_back({kTransferId, id, "/dl/" + file.relativePath});
                completedByPath[item].push_back({file.relativePath, id});
            }
            allByPath[item].push_back({file.relativePath, id});
            manifest.files.push_back(std::move(file));
        }
    }
    manifest.files.push_back({id, 2, "top.txt", 1, 0, 0, {}, "/src/top.txt", 0, 0});
    const std::vector<std::string> selected =
        sending ? std::vector<std::string>{"/src/a", "/src/b", "/src/top.txt"}
                : std::vector<std::string>{};
    const auto built = transfer::buildTransfer(manifest, kTransferId, selected);

    Read read;
    for (uint32_t item = 0; item < 2; ++item) {
        auto& listed = sending ? allByPath[item] : completedByPath[item];
        std::sort(listed.begin(), listed.end());
        for (size_t n = 0; n < listed.size() && n < kListedPerFolder; ++n) {
            read.expected.insert(listed[n].second);
        }
    }
    if (sending) {
        read.expected.insert(id);
    }
    {
        store::Database db((dir / "store.db").string());
        store::migrate(db);
        events::EventPublisher publisher([](const std::string&) {});
        events::CoreLog log;
        runtime::CoreContext context(db, publisher, log, [] { return int64_t{0}; });
        auto record = built.record;
        record.set_status(entity::TRANSFER_STATUS_TRANSFERRING);
        store::RecordRow row{0,
                             c.direction,
                             kTransferId,
                             "device-b",
                             entity::TRANSFER_STATUS_TRANSFERRING,
                             record.SerializeAsString()};
        context.records.insert(row, built.entries, built.files);
        context.records.completeFiles(c.direction, done);
        const uint64_t before = db.work();
        if (sending) {
            const auto sent = transfer::toSendRecord(context, row, c.shape);
            for (const auto& [fileId, info] : sent.senderfilecontext().fileinfomap()) {
                read.listed.insert(fileId);
            }
        } else {
            const auto received = transfer::toReceiveRecord(context, row, c.shape);
            for (const auto& [fileId, info] : received.receiverfilecontext().fileinfomap()) {
                EXPECT_EQ(info.localfilepath().rfind("/dl/", 0), 0u) << info.localfilepath();
                read.listed.insert(fileId);
            }
        }
        read.work = db.work() - before;
    }
    fs::remove_all(dir);
    return read;
}

TEST(RecordReadCost, ARecordReadsTheFilesItListsWhateverItsFoldersHold) {
    const Case cases[] = {
        {"received, none complete yet", Direction::Receive, RecordShape::Whole, 0},
        {"received, a few complete", Direction::Receive, RecordShape::Whole, 3},
        {"received, a few complete, list page", Direction::Receive, RecordShape::Listed, 3},
        {"received, more complete than listed", Direction::Receive, RecordShape::Whole, 20},
        {"received, every third complete", Direction::Receive, RecordShape::Whole, kEveryThird},
        {"sent, none sent yet", Direction::Send, RecordShape::Whole, 0},
        {"sent, every third file sent", Direction::Send, RecordShape::Whole, kEveryThird},
    };
    for (const Case& c : cases) {
        expectFlatCost(
            c.name, {300, 3000, 30000},
            [&](uint32_t files) {
                const Read read = readRecord(c, files);
                EXPECT_EQ(read.listed, read.expected);
                return read.work;
            },
            "steps");
    }
}

}  // namespace
}  // namespace plimo::tests
