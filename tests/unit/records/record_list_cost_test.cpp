// What a record list does for one step while it shows a page: a running transfer's progress
// tick, the next page as the person scrolls. The memory it allocates for a step stays the same
// whether it has loaded twenty records or thousands.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "record_sides.h"
#include "support/allocation_counter.h"
#include "support/flat_cost.h"

namespace {

using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;

constexpr qint64 kRunning = 1;
constexpr int kSteps = 5;
constexpr int kPage = 20;

template <class Side>
class RecordListCost : public SideListTest<Side> {
public:
    using Model = typename Side::Model;

    struct Step {
        const char* name;
        // Takes step `n` (from 1); false when it did not show.
        std::function<bool(RecordListCost&, int n)> take;
    };

    bool tick(int n) {
        const auto done = static_cast<uint64_t>(n) * 1000;
        this->changed(kRunning, progress(done, 1u << 30));
        return this->server.serveUntil([&] {
            return this->role(kRunning, TransferRecordListModel::TransferredBytesRole)
                       .toULongLong() == done;
        });
    }
    bool nextPage(int) {
        const int before = this->model->rowCount();
        auto more = startTask(this->model->loadMoreAsync());
        return this->server.serveUntil([&] { return more->value.has_value(); }) &&
               this->model->rowCount() == before + kPage;
    }

    // Bytes allocated by one of kSteps steps once the list has loaded `listed` records (the running
    // one first), with more after them.
    uint64_t stepBytes(const Step& step, int listed) {
        auto& server = this->server;
        Side::records(server).clear();
        Side::order(server).clear();
        this->store(kRunning, TRANSFER_STATUS_TRANSFERRING, 0, true);
        for (qint64 id = 2; id <= listed + (kSteps + 1) * kPage; ++id) {
            this->store(id, TRANSFER_STATUS_COMPLETED, std::nullopt, true);
        }
        auto d = this->deps();
        d.ads = this->ads.get();
        this->model = std::make_unique<Model>(d);
        auto opened = startTask(this->model->initAsync());
        EXPECT_TRUE(server.serveUntil([&] { return opened->value.has_value(); }));
        while (this->model->rowCount() < listed) {
            if (!nextPage(0)) {
                ADD_FAILURE() << "paging stopped at " << this->model->rowCount();
                break;
            }
        }
        // The first step of a list may fill caches of its own.
        EXPECT_TRUE(step.take(*this, 1));
        // The least of the steps: growing a table now and then is not a step's own cost.
        uint64_t bytes = UINT64_MAX;
        for (int n = 2; n < 2 + kSteps; ++n) {
            const plimo::tests::AllocationCount count;
            EXPECT_TRUE(step.take(*this, n)) << step.name << ", step " << n;
            bytes = std::min(bytes, count.bytes());
        }
        this->model.reset();
        return bytes;
    }
};

TYPED_TEST_SUITE(RecordListCost, RecordSides);

TYPED_TEST(RecordListCost, AStepAllocatesTheSameWhateverTheListHasLoaded) {
    using Self = RecordListCost<TypeParam>;
    const typename Self::Step steps[] = {
        {"progress tick", [](Self& self, int n) { return self.tick(n); }},
        {"next page", [](Self& self, int n) { return self.nextPage(n); }},
    };
    for (const auto& step : steps) {
        plimo::tests::expectFlatCost(
            step.name, {kPage, 400, 2000},
            [&](uint32_t listed) { return this->stepBytes(step, static_cast<int>(listed)); },
            "bytes a step");
    }
}

}  // namespace
