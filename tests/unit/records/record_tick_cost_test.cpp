// A running transfer's progress tick changes its own card: the memory the list allocates for a
// tick stays the same whether it has loaded twenty records or thousands.
#include "record_sides.h"
#include "support/allocation_counter.h"

namespace {

using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;

constexpr qint64 kRunning = 1;
constexpr int kTicks = 5;

template <class Side>
class RecordTickCost : public SideListTest<Side> {
protected:
    // Bytes allocated over kTicks progress ticks of the running transfer, once the list has
    // loaded `listed` records (the running one first).
    uint64_t tickBytes(int listed) {
        auto& server = this->server;
        Side::records(server).clear();
        Side::order(server).clear();
        this->store(kRunning, TRANSFER_STATUS_TRANSFERRING, 0, true);
        for (qint64 id = 2; id <= listed; ++id) {
            this->store(id, TRANSFER_STATUS_COMPLETED, std::nullopt, true);
        }
        auto d = this->deps();
        d.ads = this->ads.get();
        auto& model = this->model;
        model = std::make_unique<typename Side::Model>(d);
        auto opened = startTask(model->initAsync());
        EXPECT_TRUE(server.serveUntil([&] { return opened->value.has_value(); }));
        while (model->rowCount() < listed) {
            const int before = model->rowCount();
            auto more = startTask(model->loadMoreAsync());
            EXPECT_TRUE(server.serveUntil([&] { return more->value.has_value(); }));
            if (model->rowCount() == before) {
                ADD_FAILURE() << "paging stopped at " << before << " of " << listed;
                break;
            }
        }
        auto tick = [&](uint64_t done) {
            this->changed(kRunning, progress(done, 1u << 30));
            return server.serveUntil([&] {
                return this->role(kRunning, TransferRecordListModel::TransferredBytesRole)
                           .toULongLong() == done;
            });
        };
        // The first tick of a list may fill caches of its own.
        EXPECT_TRUE(tick(1));
        uint64_t bytes = 0;
        {
            const plimo::tests::AllocationCount count;
            for (int n = 2; n < 2 + kTicks; ++n) {
                EXPECT_TRUE(tick(static_cast<uint64_t>(n) * 1000));
            }
            bytes = count.bytes();
        }
        model.reset();
        return bytes;
    }
};

TYPED_TEST_SUITE(RecordTickCost, RecordSides);

TYPED_TEST(RecordTickCost, AProgressTickAllocatesTheSameWhateverTheListHasLoaded) {
    const int sizes[] = {20, 400, 2000};
    const uint64_t small = this->tickBytes(sizes[0]);
    ASSERT_GT(small, 0u);
    for (int listed : sizes) {
        const uint64_t bytes = this->tickBytes(listed);
        EXPECT_LE(bytes, small * 5 / 4)
            << listed << " records loaded: " << bytes << " bytes for " << kTicks
            << " ticks against " << small << " for " << sizes[0];
    }
}

}  // namespace
