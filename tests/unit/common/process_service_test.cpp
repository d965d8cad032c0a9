#include "common/process/process_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Each test has a service type of its own: what one test made on first use stays to the end of
// the process.
template <int>
struct Service {
    static Service& instance() {
        return ProcessService<Service>::currentOr([] { return new Service(); });
    }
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

TEST(ProcessServiceTest, WithoutAnOwnerMakesOneOnFirstUseAndKeepsIt) {
    using S = Service<1>;
    S& first = S::instance();
    EXPECT_EQ(&S::instance(), &first);
}

TEST(ProcessServiceTest, AnOwnerMadeAfterTheServiceWasAskedForIsAnError) {
    using S = Service<2>;
    S& early = S::instance();
    EXPECT_THROW(ProcessService<S>(std::make_unique<S>()), std::logic_error);
    // Nothing changed for whoever asked first.
    EXPECT_EQ(&S::instance(), &early);
}

}  // namespace
