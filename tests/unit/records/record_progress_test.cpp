#include <optional>
#include <type_traits>

#include "record_server.h"
#include "records/model/record_list_models.h"

namespace {

using core2app_entity::TRANSFER_STATUS_COMPLETED;
using core2app_entity::TRANSFER_STATUS_PAUSED;
using core2app_entity::TRANSFER_STATUS_TRANSFERRING;
using core2app_entity::TransferStatus;

struct SendSide {
    using Model = SendRecordListModel;
    static void store(RecordServer& server, qint64 id, TransferStatus status,
                      std::optional<uint64_t> done, bool listed) {
        auto record = sendRecord(id, status);
        if (done) {
            *record.mutable_transferringcontext() = progress(*done);
        }
        server.sent[id] = record;
        if (listed) {
            server.sentOrder.push_back(id);
        }
    }
};

struct ReceiveSide {
    using Model = ReceiveRecordListModel;
    static void store(RecordServer& server, qint64 id, TransferStatus status,
                      std::optional<uint64_t> done, bool listed) {
        auto record = receiveRecord(id, status);
        if (done) {
            *record.mutable_transferringcontext() = progress(*done);
        }
        server.received[id] = record;
        if (listed) {
            server.receivedOrder.push_back(id);
        }
    }
};

template <class Side>
class RecordProgressTest : public RecordFixture {
protected:
    void TearDown() override {
        model.reset();
        RecordFixture::TearDown();
    }
    void open() {
        model = std::make_unique<typename Side::Model>(deps());
        auto done = startTask(model->initAsync());
        ASSERT_TRUE(server.serveUntil([&] { return done->value.has_value(); }));
    }
    // A changed-record event of the side, with live progress or without.
    void changed(qint64 id, std::optional<core2app_entity::TransferringContext> live = {}) {
        if constexpr (std::is_same_v<Side, SendSide>) {
            sentChanged(id, live);
        } else {
            receivedChanged(id, live);
        }
    }
    QVariant role(qint64 id, int role) const {
        return model->data(model->index(model->rowOf(id)), role);
    }

    std::unique_ptr<typename Side::Model> model;
};

using Sides = ::testing::Types<SendSide, ReceiveSide>;
TYPED_TEST_SUITE(RecordProgressTest, Sides);

// A row shows live progress of 600 of 1000 when its record is read again; what the bar shows
// then is the same rule on both sides.
TYPED_TEST(RecordProgressTest, ARereadRecordNeverMovesARunningBarBack) {
    struct Row {
        const char* name;
        TransferStatus status;
        std::optional<uint64_t> recorded;
        std::optional<uint64_t> shown;
    };
    const Row rows[] = {
        {"an older running record keeps the live bar", TRANSFER_STATUS_TRANSFERRING, 100, 600},
        {"a running record without progress keeps the live bar", TRANSFER_STATUS_TRANSFERRING,
         std::nullopt, 600},
        {"a running record further along moves the bar on", TRANSFER_STATUS_TRANSFERRING, 800, 800},
        {"a running record as far along shows itself", TRANSFER_STATUS_TRANSFERRING, 600, 600},
        {"a completed record shows its own progress", TRANSFER_STATUS_COMPLETED, 1000, 1000},
        {"a completed record without progress shows none", TRANSFER_STATUS_COMPLETED, std::nullopt,
         std::nullopt},
        {"a paused record shows its own progress", TRANSFER_STATUS_PAUSED, 650, 650},
    };
    const auto idOf = [](size_t index) { return static_cast<qint64>(index + 1); };
    for (size_t i = 0; i < std::size(rows); ++i) {
        TypeParam::store(this->server, idOf(i), TRANSFER_STATUS_TRANSFERRING, 100, true);
    }
    this->open();
    for (size_t i = 0; i < std::size(rows); ++i) {
        this->changed(idOf(i), progress(600));
    }
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        ASSERT_EQ(this->role(idOf(i), TransferRecordListModel::TransferredBytesRole).toLongLong(),
                  600)
            << rows[i].name;
        TypeParam::store(this->server, idOf(i), rows[i].status, rows[i].recorded, false);
        this->changed(idOf(i));
    }
    this->server.settle();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        const qint64 id = idOf(i);
        EXPECT_EQ(this->role(id, TransferRecordListModel::StatusRole).toInt(), row.status)
            << row.name;
        EXPECT_EQ(this->role(id, TransferRecordListModel::HasProgressRole).toBool(),
                  row.shown.has_value())
            << row.name;
        if (row.shown) {
            EXPECT_EQ(this->role(id, TransferRecordListModel::TransferredBytesRole).toLongLong(),
                      static_cast<qint64>(*row.shown))
                << row.name;
        }
    }
}

}  // namespace
