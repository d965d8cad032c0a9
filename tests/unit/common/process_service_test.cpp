#include "common/process/process_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Each test has a service type of its own.
template <int>
struct Service {
    static Service& instance() { return ProcessService<Service>::current(); }
};

TEST(ProcessServiceTest, GivesTheInnermostOwnerWhileItLives) {
    using S = Service<0>;
    ProcessService<S> outer(std::make_unique<S>());
    EXPECT_EQ(&S::instance(), &*outer);
    {
        ProcessService<S> inner(std::make_unique<S>());
        EXPECT_EQ(&S::instance(), &*inner);
    }
    EXPECT_EQ(&S::instance(), &*outer);
}

// Asked before its owner made it or after the owner went, a service is an error, never one made
// on the side that whoever asked would then keep.
TEST(ProcessServiceTest, AskingWhileNoOwnerLivesThrows) {
    using S = Service<1>;
    EXPECT_FALSE(ProcessService<S>::exists());
    EXPECT_THROW(S::instance(), std::logic_error);
    {
        ProcessService<S> owner(std::make_unique<S>());
        EXPECT_TRUE(ProcessService<S>::exists());
        EXPECT_EQ(&S::instance(), &*owner);
    }
    EXPECT_FALSE(ProcessService<S>::exists());
    EXPECT_THROW(S::instance(), std::logic_error);
}

TEST(ProcessServiceTest, AnEmptyOwnerIsAnError) {
    using S = Service<2>;
    EXPECT_THROW(ProcessService<S>(nullptr), std::logic_error);
    EXPECT_FALSE(ProcessService<S>::exists());
}

}  // namespace
