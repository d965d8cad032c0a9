// How a core's process ended, as the driver's client tells it: a process killed by the test
// or one that left cleanly is no fault; one that ended by itself otherwise (a sanitizer report
// ends a process with a status or a signal) is.
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "core_driver_client.h"
#include "net_test_support.h"

namespace plimo {
namespace {

namespace fs = std::filesystem;

bool ended(driver::CoreProcess& process) {
    return QTest::qWaitFor([&] { return !process.alive(); }, 30'000);
}

TEST(CoreProcessEnd, OnlyAProcessThatEndedByItselfOnAFaultIsOne) {
    struct Case {
        const char* name;
        const char* script;  // stands in for the driver
        bool endsByItself;
        const char* failure;
    };
    const Case cases[] = {
        {"killed while it runs", "exec sleep 60", false, ""},
        {"left cleanly", "exit 0", true, ""},
        {"exited with a status", "exit 1", true, "exited with status 1"},
        {"aborted", "kill -ABRT $$", true, "ended by signal 6"},
    };
    net::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path script = dir.path() / "driver.sh";
        net::test::writeFile(script, std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(script, fs::perms::owner_all);
        driver::CoreProcess process(script.string(), "unused");
        if (c.endsByItself) {
            ASSERT_TRUE(ended(process));
        }
        process.kill();
        EXPECT_EQ(process.failure(), c.failure);
    }
}

TEST(CoreProcessEnd, ADriverThatCannotLoadItsCoreIsAFault) {
    net::test::TempDir dir;
    driver::CoreProcess process(PLIMO_CORE_DRIVER, (dir.path() / "missing.so").string());
    ASSERT_TRUE(ended(process));
    process.kill();
    EXPECT_EQ(process.failure(), "exited with status 2");
}

}  // namespace
}  // namespace plimo
