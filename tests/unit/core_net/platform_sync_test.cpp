// Syncing files and folders by path, as a batch of received files is synced:
// what is there and of the kind asked for passes, anything else fails with
// the reason in errno.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <fstream>

#include "net_test_support.h"
#include "platform/files.h"

namespace plimo::platform {
namespace {

using net::test::TempDir;

struct SyncCase {
    const char* name;
    bool folders;                    // syncDirectories, else syncFilesDataAt
    std::vector<const char*> paths;  // under the fixture folder
    int error;                       // 0: succeeds
};

class PlatformSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(PlatformSync, SyncsWhatIsThereAndRefusesTheRest) {
    const SyncCase& c = GetParam();
    TempDir dir;
    for (const char* name : {"a.bin", "b.bin"}) {
        std::ofstream(dir.path() / name) << "data of " << name;
    }
    std::filesystem::create_directory(dir.path() / "sub");
    std::filesystem::create_symlink(dir.path() / "a.bin", dir.path() / "link.bin");
    std::vector<std::string> paths;
    for (const char* p : c.paths) {
        paths.push_back((dir.path() / p).string());
    }
    errno = 0;
    const bool ok = c.folders ? syncDirectories(paths) : syncFilesDataAt(paths);
    EXPECT_EQ(ok, c.error == 0) << c.name;
    if (c.error != 0) {
        EXPECT_EQ(errno, c.error) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformSync,
    ::testing::Values(SyncCase{"one file", false, {"a.bin"}, 0},
                      SyncCase{"several files", false, {"a.bin", "b.bin"}, 0},
                      SyncCase{"none", false, {}, 0},
                      SyncCase{"one missing", false, {"gone.bin"}, ENOENT},
                      SyncCase{"a missing one among several", false, {"a.bin", "gone.bin"}, ENOENT},
                      SyncCase{"a link among several", false, {"a.bin", "link.bin"}, ELOOP},
                      SyncCase{"a link alone", false, {"link.bin"}, ELOOP},
                      SyncCase{"folders", true, {".", "sub"}, 0},
                      SyncCase{"a missing folder", true, {".", "nowhere"}, ENOENT}),
    [](const ::testing::TestParamInfo<SyncCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

}  // namespace
}  // namespace plimo::platform
