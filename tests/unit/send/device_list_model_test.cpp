/*
 * Tests DeviceListModel against the fake core: scripted GetAllDeviceInfos replies feed each load,
 * and QAbstractItemModelTester checks every model change in fatal mode. The tests cover ordering,
 * empty and failed loads, the roles read by name, reloads triggered by device events with
 * row-level signals, repeated ids, deleting offline devices, and what a closed or destroyed model
 * leaves behind. The fixture owns both the model and the tester so TearDown can drop the tester
 * first, then the model, then the bridge.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "send/discovery/device_list_model.h"
#include "send_fixture.h"

using core2app::FFIRequest;
using core2app_entity::CONNECTION_STATUS_CONNECTED;
using core2app_entity::CONNECTION_STATUS_DISCONNECTED;
using core2app_entity::CONNECTION_STATUS_UNKNOWN;

namespace {

// Reads NameRole row by row so a test can compare the shown order as one list.
QStringList names(const DeviceListModel& model) {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row) {
        shown << model.data(model.index(row), DeviceListModel::NameRole).toString();
    }
    return shown;
}

class DeviceListModelTest : public SendFakeCoreTest {
protected:
    void TearDown() override {
        // The tester watches the model, so it is destroyed before the model, and both go before
        // the bridge they were built on.
        tester.reset();
        owned.reset();
        SendFakeCoreTest::TearDown();
    }
    // Building the model starts its first load, so a reply must already be scripted; the fatal
    // tester aborts on any inconsistent model signal.
    DeviceListModel* makeModel() {
        owned = std::make_unique<DeviceListModel>(stack->client, stack->events);
        tester = std::make_unique<QAbstractItemModelTester>(
            owned.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        return owned.get();
    }
    bool waitStatus(DeviceListModel& model, DeviceListStatus status) {
        // Pumps the event loop until the model's state reaches the status; false means runUntil
        // gave up first.
        return task_runner::runUntil([&] { return model.state().status() == status; });
    }
    // Either event kind is built empty: only its kind matters, since the model reloads from the
    // core on both.
    core2app::Event deviceEvent(bool connection) {
        core2app::Event event;
        if (connection) {
            event.mutable_connecteddevicechanged();
        } else {
            event.mutable_deviceinfochanged();
        }
        return event;
    }

    std::unique_ptr<DeviceListModel> owned;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(DeviceListModelTest, OrdersConnectedThenDisconnectedThenTheRestByName) {
    // Connected A and b come first, then disconnected c, then unknown a, giving A, b, c, a.
    fake.scriptReply(devicesReply({deviceInfo("1", "b", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("2", "a", CONNECTION_STATUS_UNKNOWN),
                                   deviceInfo("3", "c", CONNECTION_STATUS_DISCONNECTED),
                                   deviceInfo("4", "A", CONNECTION_STATUS_CONNECTED)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    EXPECT_EQ(names(*model), (QStringList{"A", "b", "c", "a"}));
    EXPECT_EQ(model->count(), 4);
    const auto request = requestsOf(FFIRequest::kGetAllDeviceInfos).front();
    EXPECT_TRUE(request.getalldeviceinfos().homevisibleonly());
}

TEST_F(DeviceListModelTest, EmptyTableLoadsWithNoDevices) {
    fake.scriptReply(devicesReply({}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    EXPECT_EQ(model->rowCount(), 0);
    // An empty reply is a success: status loaded with no error message, not an error state.
    EXPECT_FALSE(model->state().errorMessage());
}

TEST_F(DeviceListModelTest, FailedReloadKeepsTheListAndTheNextGoodLoadClearsTheMessage) {
    fake.scriptReply(devicesReply({deviceInfo("1", "Mac", CONNECTION_STATUS_CONNECTED)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));

    // This second load fails: the state turns to error carrying the core's message, yet the rows
    // from the first load stay.
    fake.scriptReply(errorReply(core2app::SYSTEM_ERROR, "table locked"));
    ASSERT_TRUE(task_runner::run(model->loadDevices()));
    EXPECT_EQ(model->state().status(), DeviceListStatus::error);
    EXPECT_TRUE(model->errorMessageText().contains("table locked"))
        << model->errorMessageText().toStdString();
    EXPECT_EQ(names(*model), QStringList{"Mac"});

    fake.scriptReply(devicesReply({deviceInfo("1", "Mac", CONNECTION_STATUS_CONNECTED)}));
    // A later good load returns to loaded and drops the earlier message.
    ASSERT_TRUE(task_runner::run(model->loadDevices()));
    EXPECT_EQ(model->state().status(), DeviceListStatus::loaded);
    EXPECT_FALSE(model->state().errorMessage());
}

// A device that goes offline while listed: its row moves and changes, nothing is reset.
// The send page's device card reads these roles by name.
TEST_F(DeviceListModelTest, RowsCarryWhatTheDeviceCardShows) {
    fake.scriptReply(devicesReply({deviceInfo("mac", "MacBook", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("phone", "Pixel", CONNECTION_STATUS_CONNECTED,
                                              core2app_entity::PLATFORM_ANDROID),
                                   deviceInfo("old", "Old PC", CONNECTION_STATUS_DISCONNECTED,
                                              core2app_entity::PLATFORM_LINUX)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    // Looks roles up by their registered names and flags a missing one, so renaming a role breaks
    // this test.
    const auto role = [&](int row, const char* name) {
        const int key = model->roleNames().key(name, -1);
        EXPECT_NE(key, -1) << name;
        return model->data(model->index(row), key);
    };
    ASSERT_EQ(model->rowCount(), 3);
    // Row 1 is Pixel: the two connected devices sort as MacBook then Pixel, and Old PC comes last
    // as disconnected.
    EXPECT_EQ(role(1, "deviceId").toString(), QStringLiteral("phone"));
    EXPECT_EQ(role(1, "name").toString(), QStringLiteral("Pixel"));
    EXPECT_TRUE(role(1, "online").toBool());
    EXPECT_EQ(role(1, "platformIcon").toString(), QStringLiteral("smartphone"));
    EXPECT_FALSE(role(2, "online").toBool());
}

TEST_F(DeviceListModelTest, CoreEventsReloadWithRowLevelChanges) {
    fake.scriptReply(devicesReply({deviceInfo("1", "Alpha", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("2", "Beta", CONNECTION_STATUS_CONNECTED)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    // The spies start after the first load, so they count only what the event-driven reload emits.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);

    fake.scriptReply(devicesReply({deviceInfo("1", "Alpha", CONNECTION_STATUS_DISCONNECTED),
                                   deviceInfo("2", "Beta", CONNECTION_STATUS_CONNECTED)}));
    // The reply is scripted before the event is posted, so the reload the event triggers receives
    // it.
    ASSERT_TRUE(fake.postEvent(deviceEvent(true)));
    ASSERT_TRUE(task_runner::runUntil([&] { return changes.count() > 0; }));
    EXPECT_EQ(names(*model), (QStringList{"Beta", "Alpha"}));
    EXPECT_FALSE(model->data(model->index(1), DeviceListModel::OnlineRole).toBool());
    // Alpha going offline moves it below Beta with one rowsMoved plus a dataChanged, and no full
    // reset.
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(resets.count(), 0);

    fake.scriptReply(devicesReply({deviceInfo("2", "Beta", CONNECTION_STATUS_CONNECTED)}));
    ASSERT_TRUE(fake.postEvent(deviceEvent(false)));
    // Alpha, absent from this reply, is removed as a row, still without modelReset.
    ASSERT_TRUE(task_runner::runUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(resets.count(), 0);
}

// A reply that repeats a device lists it once, as it first came, on the first load and on later
// ones alike.
TEST_F(DeviceListModelTest, ADeviceRepeatedInAReplyIsListedOnce) {
    fake.scriptReply(devicesReply({deviceInfo("1", "Alpha", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("1", "Again", CONNECTION_STATUS_CONNECTED)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    // The first entry for id 1 is kept: Alpha stays and Again is dropped.
    EXPECT_EQ(names(*model), (QStringList{"Alpha"}));

    fake.scriptReply(devicesReply({deviceInfo("2", "Beta", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("1", "Alpha", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("2", "Beta", CONNECTION_STATUS_DISCONNECTED),
                                   deviceInfo("1", "Alpha", CONNECTION_STATUS_UNKNOWN)}));
    ASSERT_TRUE(fake.postEvent(deviceEvent(true)));
    ASSERT_TRUE(task_runner::runUntil([&] { return model->rowCount() == 2; }));
    // The first copies are Beta connected and Alpha connected; both connected, they sort by name
    // as Alpha, Beta.
    EXPECT_EQ(names(*model), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(model->count(), 2);
    // count, rowCount and the state's device list all agree at two.
    EXPECT_EQ(model->state().devices().size(), 2);
}

TEST_F(DeviceListModelTest, DeletingRefusesConnectedDevicesAndReloadsAfterASuccess) {
    fake.scriptReply(devicesReply({deviceInfo("1", "On", CONNECTION_STATUS_CONNECTED),
                                   deviceInfo("2", "Off", CONNECTION_STATUS_DISCONNECTED)}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    const auto devices = model->state().devices();

    // Device 1 is connected, so the delete is refused with callFailure and no DeleteDevice request
    // reaches the core.
    const auto refused = task_runner::run(model->deleteOfflineDevice(devices.at(0)));
    ASSERT_TRUE(refused);
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().code, CoreErrorCode::callFailure);
    EXPECT_EQ(refused->error().message, QStringLiteral("Only offline devices can be deleted"));
    EXPECT_TRUE(requestsOf(FFIRequest::kDeleteDevice).empty());

    core2app::FFIResponse deleted;
    deleted.mutable_deletedevice();
    // Two replies are queued in order: the delete answer, then the device list for the reload that
    // follows a successful delete.
    fake.scriptReply(deleted);
    fake.scriptReply(devicesReply({deviceInfo("1", "On", CONNECTION_STATUS_CONNECTED)}));
    const auto ok = task_runner::run(model->deleteOfflineDevice(devices.at(1)));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(*ok);
    EXPECT_EQ(names(*model), QStringList{"On"});
    EXPECT_EQ(requestsOf(FFIRequest::kDeleteDevice).front().deletedevice().deviceid(), "2");
}

TEST_F(DeviceListModelTest, AClosedModelNoLongerReadsTheCoreOnEvents) {
    fake.scriptReply(devicesReply({}));
    auto model = makeModel();
    ASSERT_TRUE(waitStatus(*model, DeviceListStatus::loaded));
    model->close();
    // The count is taken after close, so any request a later event triggered would raise it.
    const size_t before = requestsOf(FFIRequest::kGetAllDeviceInfos).size();
    ASSERT_TRUE(fake.postEvent(deviceEvent(true)));
    task_runner::drainEvents();
    EXPECT_EQ(requestsOf(FFIRequest::kGetAllDeviceInfos).size(), before);
}

// The first load answers after the model is gone: nothing is published, no subscription stays.
TEST_F(DeviceListModelTest, AModelDestroyedDuringItsFirstLoadLeavesNothingBehind) {
    // Mode::fromThread answers from another thread; the model in the block below is destroyed
    // before that answer is delivered.
    fake.scriptReply(devicesReply({deviceInfo("1", "Late", CONNECTION_STATUS_CONNECTED)}),
                     FakeCore::Mode::fromThread, 100);
    { DeviceListModel model(stack->client, stack->events); }
    // Waiting for the fake's threads and draining events lets the late answer land before the
    // event check.
    fake.waitThreads();
    task_runner::drainEvents();
    const size_t before = requestsOf(FFIRequest::kGetAllDeviceInfos).size();
    ASSERT_TRUE(fake.postEvent(deviceEvent(true)));
    task_runner::drainEvents();
    EXPECT_EQ(requestsOf(FFIRequest::kGetAllDeviceInfos).size(), before);
}

}  // namespace
