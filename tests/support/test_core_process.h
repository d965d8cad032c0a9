// A transfer core in a process of its own, started by the core driver with the tests' core
// library (plimo_use_test_core in the tests' CMakeLists). A process that ended by itself on a
// fault, a sanitizer report among them, fails the test that owned it.
#pragma once

#include <gtest/gtest.h>

#include "core_driver_client.h"

namespace plimo::test {

class TestCoreProcess : public driver::CoreProcess {
public:
    TestCoreProcess() : CoreProcess(PLIMO_CORE_DRIVER, PLIMO_CORE_LIBRARY) {}
    ~TestCoreProcess() {
        kill();
        EXPECT_EQ(failure(), "") << "a core process ended on a fault; its output is above";
    }
    TestCoreProcess(const TestCoreProcess&) = delete;
    TestCoreProcess& operator=(const TestCoreProcess&) = delete;
};

}  // namespace plimo::test
