// The core's own log file: rotated by size, at start and while it is written.
#include "events/core_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net_test_support.h"

namespace plimo::events {
namespace {

namespace fs = std::filesystem;

TEST(CoreLog, AFileOverItsSizeIsRotatedWhileTheCoreRuns) {
    net::test::TempDir dir;
    const fs::path current = dir.path() / "plimo-core.log";
    const fs::path previous = dir.path() / "plimo-core.log.1";
    {
        std::ofstream older(previous);
        older << "a file from long ago\n";
    }
    CoreLog log;
    ASSERT_TRUE(log.open(dir.str()));
    const std::string line(200, 'x');
    // Lines until the file starts again (at most twice the size's worth).
    uintmax_t size = 0;
    for (int i = 0; i < 2 * CoreLog::kRotateBytes / 200; ++i) {
        log.write(LogLevel::Info, line + std::to_string(i), "test");
        const uintmax_t now = fs::file_size(current);
        if (now < size) {
            break;
        }
        size = now;
    }
    log.write(LogLevel::Info, "after the turn", "test");
    log.close();

    // The full file replaced the older one; the new file holds only what came after.
    ASSERT_TRUE(fs::exists(previous));
    EXPECT_LE(fs::file_size(previous), static_cast<uintmax_t>(CoreLog::kRotateBytes) + 400u);
    EXPECT_GT(fs::file_size(previous), static_cast<uintmax_t>(CoreLog::kRotateBytes) / 2);
    std::ifstream older(previous);
    std::string first;
    std::getline(older, first);
    EXPECT_NE(first.find(line + "0"), std::string::npos);
    EXPECT_LT(fs::file_size(current), 4096u);
    std::ifstream now(current);
    std::string text((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("after the turn"), std::string::npos);
}

}  // namespace
}  // namespace plimo::events
