// The listed entries a manifest becomes: top-level items in order, then
// each folder's sub-folders before its files, each by path, with the values
// the item pages show.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core2app/ffi.pb.h"
#include "transfer/transfer_builder.h"

namespace plimo::tests {
namespace {

using net::ItemKind;

// Node type numbers the entry rows and item details are expected to carry for files and folders.
constexpr int kFileType = 1;
constexpr int kFolderType = 2;

// Two folders whose paths interleave ("b" listed before "a"), nested folders,
// an empty one, files listed out of path order, and a top-level file.
net::Manifest manifest() {
    net::Manifest m;
    // Items are listed in the order b, top.txt, a, so their indexes 0, 1, 2 are what the
    // directories and each file's itemIndex refer to.
    for (const auto& [kind, name] :
         {std::pair{ItemKind::Directory, "b"}, std::pair{ItemKind::File, "top.txt"},
          std::pair{ItemKind::Directory, "a"}}) {
        net::ManifestItem item;
        item.kind = kind;
        item.name = name;
        m.items.push_back(item);
    }
    // Each pair is an item index and a folder path; b/z is listed before b/y on purpose.
    m.directories = {{0, "b"}, {0, "b/z"}, {0, "b/y"}, {2, "a"}, {2, "a/sub"}, {2, "a/empty"}};
    auto file = [](uint64_t id, uint32_t item, const std::string& path, uint64_t size) {
        net::ManifestFile f;
        f.fileId = id;
        f.itemIndex = item;
        f.relativePath = path;
        f.size = size;
        return f;
    };
    // File ids follow this listing rather than path order: b/z/q.txt gets id 1 though it sorts
    // last under b.
    m.files = {file(1, 0, "b/z/q.txt", 10),     file(2, 0, "b/c.txt", 20),
               file(3, 0, "b/y/p.txt", 40),     file(4, 1, "top.txt", 80),
               file(5, 2, "a/sub/deep.txt", 3), file(6, 2, "a/sub/deep2.txt", 5),
               file(7, 2, "a/0.txt", 7)};
    return m;
}

// parent | type | path | local path | name, size, file id, files below.
std::string show(const store::EntryRow& row) {
    core2app::TransferItemDetail detail;
    // The detail bytes must parse and agree with the row's own type and path before the row is
    // turned into text.
    EXPECT_TRUE(detail.ParseFromString(row.detailBytes)) << row.relativePath;
    EXPECT_EQ(detail.nodetype(), row.nodeType) << row.relativePath;
    EXPECT_EQ(detail.relativepath(), row.relativePath);
    // Example: folder b gives "|2|b|<local>|b 70 0 3", since its three files hold 10+20+40 bytes
    // and a folder's file id is 0.
    return row.parentPath + "|" + std::to_string(row.nodeType) + "|" + row.relativePath + "|" +
           row.localPath + "|" + detail.name() + " " + std::to_string(detail.size()) + " " +
           std::to_string(detail.fileid()) + " " + std::to_string(detail.directoryfilecount());
}

TEST(TransferBuilder, EntriesListItemsThenFoldersBeforeFilesByPath) {
    const std::string folders = std::to_string(kFolderType);
    const std::string files = std::to_string(kFileType);
    struct Case {
        const char* side;
        std::vector<std::string> itemPaths;
        std::string bLocal, aLocal;
    };
    // The receiving side gives no item paths, so every local path is empty. The sending side gives
    // one path per item, in item order.
    const Case cases[] = {
        {"receiving", {}, "", ""},
        {"sending", {"/home/u/b", "/home/u/top.txt", "/mnt/a"}, "/home/u/b", "/mnt/a"},
    };
    for (const auto& c : cases) {
        const auto built = transfer::buildTransfer(manifest(), 9, c.itemPaths);
        std::vector<std::string> got;
        for (const auto& row : built.entries) {
            got.push_back(show(row));
        }
        // A sub-folder's local path is its folder item's path plus the rest of its relative path,
        // or empty when the side has no item paths. Files get no local path on either side.
        auto under = [&c](const std::string& local, const std::string& rest) {
            return local.empty() ? std::string() : local + rest;
        };
        // Top-level rows keep item order: b, top.txt, a. After them come all sub-folders sorted by
        // path, then all files sorted by path, so a/empty precedes a/sub and b/y precedes b/z.
        // Sizes add up below each folder: a is 3+5+7=15, a/sub is 3+5=8 with two files, and
        // a/empty is 0.
        const std::vector<std::string> expected = {
            "|" + folders + "|b|" + c.bLocal + "|b 70 0 3",
            "|" + files + "|top.txt||top.txt 80 4 0",
            "|" + folders + "|a|" + c.aLocal + "|a 15 0 3",
            "a|" + folders + "|a/empty|" + under(c.aLocal, "/empty") + "|empty 0 0 0",
            "a|" + folders + "|a/sub|" + under(c.aLocal, "/sub") + "|sub 8 0 2",
            "b|" + folders + "|b/y|" + under(c.bLocal, "/y") + "|y 40 0 1",
            "b|" + folders + "|b/z|" + under(c.bLocal, "/z") + "|z 10 0 1",
            "a|" + files + "|a/0.txt||0.txt 7 7 0",
            "a/sub|" + files + "|a/sub/deep.txt||deep.txt 3 5 0",
            "a/sub|" + files + "|a/sub/deep2.txt||deep2.txt 5 6 0",
            "b|" + files + "|b/c.txt||c.txt 20 2 0",
            "b/y|" + files + "|b/y/p.txt||p.txt 40 3 0",
            "b/z|" + files + "|b/z/q.txt||q.txt 10 1 0",
        };
        EXPECT_EQ(got, expected) << c.side;
        // One row per file, in the manifest's order.
        ASSERT_EQ(built.files.size(), 7u) << c.side;
        // The files list keeps the manifest's order, so b/z/q.txt comes first and id 7 comes last.
        EXPECT_EQ(built.files[0].relativePath, "b/z/q.txt");
        EXPECT_EQ(built.files[6].fileId, 7u);
    }
}

}  // namespace
}  // namespace plimo::tests
