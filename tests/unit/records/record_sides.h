#pragma once

#include <QAbstractItemModelTester>

#include <memory>
#include <optional>
#include <vector>

#include "domain/ads/ad_controller.h"
#include "record_server.h"
#include "records/model/record_list_models.h"

// The two record lists as the tests over both sides see them: the list, the core's requests of
// the side and where the fake core keeps its records.
template <RecordDirection Direction>
struct TestSide {
    using Model = RecordListModelOf<RecordSide<Direction>>;
    using Case = core2app::FFIRequest::RequestCase;
    static constexpr bool kReceived = RecordSide<Direction>::kReceived;
    static constexpr Case kRead = kReceived ? Case::kGetReceiveRecord : Case::kGetSendRecord;
    static constexpr Case kPage =
        kReceived ? Case::kPagePullReceiveRecords : Case::kPagePullSentRecords;

    static auto record(qint64 id, core2app_entity::TransferStatus status) {
        if constexpr (kReceived) {
            return receiveRecord(id, status);
        } else {
            return sendRecord(id, status);
        }
    }
    static auto& records(RecordServer& server) {
        if constexpr (kReceived) {
            return server.received;
        } else {
            return server.sent;
        }
    }
    static std::vector<qint64>& order(RecordServer& server) {
        return kReceived ? server.receivedOrder : server.sentOrder;
    }
};

using ReceivedSide = TestSide<RecordDirection::received>;
using SentSide = TestSide<RecordDirection::sent>;
using RecordSides = ::testing::Types<ReceivedSide, SentSide>;

// The list of `Side` over the fake core, telling an ad controller of its own.
template <class Side>
class SideListTest : public RecordFixture {
protected:
    void SetUp() override {
        RecordFixture::SetUp();
        ads = std::make_unique<AdController>(AdPolicyModel::now(nullptr),
                                             std::make_unique<NoOpAdManager>());
    }
    void TearDown() override {
        tester.reset();
        model.reset();
        RecordFixture::TearDown();
    }

    // Makes the list, under a model tester, loads page one and follows the events.
    void open() {
        auto d = deps();
        d.ads = ads.get();
        model = std::make_unique<typename Side::Model>(d);
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        auto done = startTask(model->initAsync());
        ASSERT_TRUE(server.serveUntil([&] { return done->value.has_value(); }));
    }
    // Puts `record` into the fake core; `listed`: also at the end of its pages.
    template <class Record>
    void put(const Record& record, bool listed = false) {
        const auto id = static_cast<qint64>(record.transferid());
        Side::records(server)[id] = record;
        if (listed) {
            Side::order(server).push_back(id);
        }
    }
    // The same for a record of `status`, with progress `done` of its own when given.
    void store(qint64 id, core2app_entity::TransferStatus status,
               std::optional<uint64_t> done = std::nullopt, bool listed = false) {
        auto record = Side::record(id, status);
        if (done) {
            *record.mutable_transferringcontext() = progress(*done);
        }
        put(record, listed);
    }
    // A changed-record event of the side, with live progress or without.
    void changed(qint64 id, std::optional<core2app_entity::TransferringContext> live = {}) {
        if constexpr (Side::kReceived) {
            receivedChanged(id, live);
        } else {
            sentChanged(id, live);
        }
    }
    QVariant role(qint64 id, int role) const {
        return model->data(model->index(model->rowOf(id)), role);
    }

    std::unique_ptr<AdController> ads;
    std::unique_ptr<typename Side::Model> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};
