// An offered file opened to be sent: one that the walk could read and that
// cannot be read now fails with a reason and a text that name it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "net/offered_file.h"
#include "net_test_support.h"

namespace plimo::net {
namespace {

namespace fs = std::filesystem;

TEST(OfferedFile, NoLongerReadableAfterTheOfferFailsAsModifiedNamingIt) {
    struct Case {
        const char* what;
        const char* locked;  // below the tree: made unreadable after the offer
        FailReason reason;
    };
    const Case cases[] = {
        {"file", "sub/f.txt", FailReason::OriginalFileModified},
        {"folder above it", "sub", FailReason::OriginalFileModified},
        {"file gone", nullptr, FailReason::OriginalFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        const fs::path tree = dir.path() / "tree";
        test::writeFile(tree / "sub" / "f.txt", "content");
        fs::permissions(tree / "sub" / "f.txt", fs::perms::others_read, fs::perm_options::add);
        const Manifest m = test::manifestOf({test::folderSource(tree)});
        ASSERT_EQ(m.files.size(), 1u);
        if (c.locked != nullptr) {
            fs::permissions(tree / c.locked, fs::perms::none);
        } else {
            fs::remove(tree / "sub" / "f.txt");
        }
        const std::string said = test::asOrdinaryUser([&m] {
            OfferedFileOpener opener;
            FailReason reason = FailReason::Unknown;
            std::string detail;
            const int fd = opener.open(m.files[0], reason, detail);
            if (fd >= 0) {
                ::close(fd);
                return std::string("opened");
            }
            return std::to_string(static_cast<int>(reason)) + " " + detail;
        });
        EXPECT_EQ(said.substr(0, 2), std::to_string(static_cast<int>(c.reason)) + " ") << said;
        EXPECT_NE(said.find(m.files[0].sourcePath), std::string::npos) << said;
        fs::permissions(tree / "sub", fs::perms::owner_all);
    }
}

}  // namespace
}  // namespace plimo::net
