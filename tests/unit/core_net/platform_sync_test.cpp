// Syncing files and folders by path, as a batch of received files is synced:
// what is there and of the kind asked for passes, anything else fails with
// the reason in errno.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "net_test_support.h"
#include "platform/files.h"

namespace plimo::platform {
namespace {

using net::test::TempDir;

// Which of the four sync entry points a case drives; only kFilesThenFolders and kFilesInFolders
// read SyncCase::folders, and only kFilesInFolders reads holders.
enum Call { kFiles, kFolders, kFilesThenFolders, kFilesInFolders };

// One row of the table: its name also becomes the test's name, and every path in it is relative to
// the folder the test builds.
struct SyncCase {
    const char* name;
    Call call;
    std::vector<const char*> paths;      // under the fixture folder
    // Any other value means the call must return false and leave exactly this errno, e.g. ENOENT
    // for "gone.bin".
    int error;                           // 0: succeeds
    std::vector<const char*> folders{};  // kFilesThenFolders, kFilesInFolders: its folders
    std::vector<const char*> holders{};  // kFilesInFolders: the files' folders
};

// Has no state of its own: each run builds a fresh TempDir, so cases never see each other's files.
class PlatformSync : public ::testing::TestWithParam<SyncCase> {};

// Every case runs over the same tree: a.bin, b.bin, sub/c.bin, link.bin (a symlink to a.bin) and
// sublink (a symlink to sub), so cases differ only in the names they hand over.
TEST_P(PlatformSync, SyncsWhatIsThereAndRefusesTheRest) {
    const SyncCase& c = GetParam();
    TempDir dir;
    for (const char* name : {"a.bin", "b.bin"}) {
        std::ofstream(dir.path() / name) << "data of " << name;
    }
    std::filesystem::create_directory(dir.path() / "sub");
    std::ofstream(dir.path() / "sub" / "c.bin") << "data of c.bin";
    // Links are made after their targets exist, so both resolve; the ELOOP rows show that a final
    // link is refused even though its target is a plain file.
    std::filesystem::create_symlink(dir.path() / "a.bin", dir.path() / "link.bin");
    std::filesystem::create_symlink(dir.path() / "sub", dir.path() / "sublink");
    // Joins each name onto the fixture folder as given, so "." names the folder itself and "sub/"
    // keeps its trailing slash; "sub/c.bin" becomes the folder's path plus "/sub/c.bin".
    auto under = [&dir](const std::vector<const char*>& names) {
        std::vector<std::string> paths;
        for (const char* p : names) {
            paths.push_back((dir.path() / p).string());
        }
        return paths;
    };
    const std::vector<std::string> paths = under(c.paths);
    // Cleared so a value left by the setup above cannot pass the errno check of a failing call
    // that sets none.
    errno = 0;
    bool ok = false;
    switch (c.call) {
        case kFiles:
            ok = syncFilesDataAt(paths);
            break;
        case kFolders:
            ok = syncDirectories(paths);
            break;
        case kFilesThenFolders:
            ok = syncFilesDataAndFoldersAt(paths, under(c.folders));
            break;
        case kFilesInFolders:
            // Holders go second and folders third here, while kFilesThenFolders takes the folders
            // second.
            ok = syncFilesDataInFoldersAt(paths, under(c.holders), under(c.folders));
            break;
    }
    // The result must match the table both ways: a success row fails on false and an error row
    // fails on true.
    EXPECT_EQ(ok, c.error == 0) << c.name;
    // errno is only compared when a failure is expected, since a succeeding call may leave it at
    // any value.
    if (c.error != 0) {
        EXPECT_EQ(errno, c.error) << c.name;
    }
}

// Among the rows: one bad path fails the whole batch even after good ones; a linked folder on the
// way to a file is followed while a link as the last name gives ELOOP; a folder handed as a file
// gives EINVAL; a trailing slash on a folder is accepted; an empty batch succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformSync,
    ::testing::Values(
        SyncCase{"one file", kFiles, {"a.bin"}, 0},
        SyncCase{"several files", kFiles, {"a.bin", "b.bin"}, 0}, SyncCase{"none", kFiles, {}, 0},
        SyncCase{"one missing", kFiles, {"gone.bin"}, ENOENT},
        SyncCase{"a missing one among several", kFiles, {"a.bin", "gone.bin"}, ENOENT},
        SyncCase{"a link among several", kFiles, {"a.bin", "link.bin"}, ELOOP},
        SyncCase{"a link alone", kFiles, {"link.bin"}, ELOOP},
        SyncCase{"files in two folders and back", kFiles, {"a.bin", "sub/c.bin", "b.bin"}, 0},
        SyncCase{"a file through a linked folder", kFiles, {"sublink/c.bin"}, 0},
        SyncCase{
            "a missing folder among files", kFiles, {"a.bin", "nowhere/x.bin", "b.bin"}, ENOENT},
        SyncCase{"a file taken for a folder", kFiles, {"a.bin/x.bin"}, ENOTDIR},
        SyncCase{"a folder among files", kFiles, {"a.bin", "sub"}, EINVAL},
        SyncCase{"folders", kFolders, {".", "sub"}, 0},
        SyncCase{"a missing folder", kFolders, {".", "nowhere"}, ENOENT},
        SyncCase{"a folder named with a slash", kFolders, {"sub/", "."}, 0},
        SyncCase{"a linked folder", kFolders, {".", "sublink"}, ELOOP},
        // The folders of the batch before go with the next batch's files; only
        // a file's failure is told.
        SyncCase{"files with folders", kFilesThenFolders, {"a.bin", "b.bin"}, 0, {".", "sub"}},
        SyncCase{"one file with a folder", kFilesThenFolders, {"sub/c.bin"}, 0, {"."}},
        SyncCase{"folders alone", kFilesThenFolders, {}, 0, {".", "sub"}},
        SyncCase{
            "a missing file with folders", kFilesThenFolders, {"a.bin", "gone.bin"}, ENOENT, {"."}},
        SyncCase{"a link with folders", kFilesThenFolders, {"link.bin", "b.bin"}, ELOOP, {"."}},
        SyncCase{"a missing folder is not told",
                 kFilesThenFolders,
                 {"a.bin", "b.bin"},
                 0,
                 {"nowhere", "sublink"}},
        // Files made by the caller, known by their folders: a linked folder
        // holding them is followed.
        SyncCase{"files by their folders",
                 kFilesInFolders,
                 {"a.bin", "sub/c.bin", "b.bin"},
                 0,
                 {"."},
                 {".", "sub"}},
        SyncCase{"files in a linked folder",
                 kFilesInFolders,
                 {"sublink/c.bin", "a.bin"},
                 0,
                 {},
                 {"sublink", "."}},
        SyncCase{"a missing holder", kFilesInFolders, {"a.bin", "b.bin"}, ENOENT, {}, {"nowhere"}},
        SyncCase{
            "a file for a holder", kFilesInFolders, {"a.bin", "b.bin"}, ENOTDIR, {}, {"a.bin"}},
        SyncCase{"one file is looked at", kFilesInFolders, {"link.bin"}, ELOOP, {}, {"."}}),
    [](const ::testing::TestParamInfo<SyncCase>& info) {
        // Each character that is not a letter or digit becomes an underscore, e.g. "a link alone"
        // gives "a_link_alone"; the cast keeps std::isalnum defined for bytes above 127, and the
        // names must stay distinct after the change.
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// Renaming within an open folder, as a batch of received files gets its
// names: a taken name is refused and both files stay as they were.
struct RenameCase {
    const char* name;
    const char* to;
    int error;  // 0: renamed
};

class PlatformRenameAt : public ::testing::TestWithParam<RenameCase> {};

// The folder holds part ("new"), taken.bin ("old") and dangling, a symlink to a name that does not
// exist; the dangling row shows a link counts as taken even with no target.
TEST_P(PlatformRenameAt, RenamesOnlyToAFreeName) {
    const RenameCase& c = GetParam();
    TempDir dir;
    std::ofstream(dir.path() / "part") << "new";
    std::ofstream(dir.path() / "taken.bin") << "old";
    std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    // renameNoReplaceAt takes names relative to this descriptor; O_DIRECTORY makes the open fail
    // unless the path is a folder.
    const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    errno = 0;
    const int rc = renameNoReplaceAt(fd, "part", c.to);
    // Saved at once, since close and the file reads below may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Reads a whole file into a string; a name that cannot be opened gives an empty string.
    auto read = [&](const char* name) {
        std::ifstream in(dir.path() / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (c.error == 0) {
        EXPECT_EQ(rc, 0) << c.name;
        EXPECT_EQ(read(c.to), "new") << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "part")) << c.name;
    } else {
        EXPECT_EQ(rc, -1) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(read("part"), "new") << c.name;
    }
    // Checked in every row, so even a successful rename must leave taken.bin and the dangling link
    // as they were.
    EXPECT_EQ(read("taken.bin"), "old") << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlatformRenameAt,
                         ::testing::Values(RenameCase{"free", "final.bin", 0},
                                           RenameCase{"taken", "taken.bin", EEXIST},
                                           RenameCase{"a dangling link", "dangling", EEXIST}),
                         [](const ::testing::TestParamInfo<RenameCase>& info) {
                             // The same naming as the sync cases: non-alphanumerics become
                             // underscores.
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace plimo::platform
