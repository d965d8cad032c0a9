// Renaming this device on the settings page, over the real transfer core, changes the name a
// second core (in another process, connected on 127.0.0.1) sees for this device.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "settings/desktop_me_page_controller.h"
#include "support/test_core_process.h"
#include "ui/toast/toast_sink.h"
#include "unit/bridge/bridge_fixture.h"

namespace {

using core2app::FFIRequest;
using core2app::FFIResponse;

// Asks the given core for every device it knows, including ones hidden from home, and waits up to
// 5 s for the reply. It returns the entry with a matching id. A failed call or an absent id both
// give nullopt, so polling callers read nullopt as "not seen yet".
std::optional<core2app_entity::DeviceInfo> deviceSeenBy(plimo::driver::CoreProcess& core,
                                                        const std::string& deviceId) {
    FFIRequest request;
    request.mutable_getalldeviceinfos()->set_homevisibleonly(false);
    const auto reply = core.call(request, std::chrono::seconds(5));
    if (!reply) {
        return std::nullopt;
    }
    for (const auto& device : reply->getalldeviceinfos().deviceinfos()) {
        if (device.deviceid() == deviceId) {
            return device;
        }
    }
    return std::nullopt;
}

TEST(DesktopMeRealCoreTest, ARenameReachesAnotherCore) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString ours = root.filePath(QStringLiteral("ours"));
    ASSERT_TRUE(QDir().mkpath(ours + QStringLiteral("/downloads")));
    const auto environment = CoreStartEnvironment::fixed(ours, QStringLiteral("Alpha Desk"),
                                                         ours + QStringLiteral("/downloads"),
                                                         core2app_entity::PLATFORM_LINUX);

    // Our core loads the library with a fixed environment, so its device name starts as "Alpha
    // Desk" and its downloads go under "ours". Start must succeed within 20 s.
    CoreEvents events;
    CoreClient caller(QStringLiteral(PLIMO_CORE_LIBRARY), events, environment);
    const auto started = task_runner::run(caller.start(), std::chrono::seconds(20));
    ASSERT_TRUE(started && started->ok());

    // The other core, in its own process.
    const std::string other = root.filePath(QStringLiteral("other")).toStdString();
    plimo::test::TestCoreProcess peer;
    // The peer's db, logs and downloads live under "other", apart from "ours", so the two cores
    // share no state on disk.
    plimo::driver::CoreFolders folders{other + "/db", other + "/logs", other + "/downloads"};
    for (const auto& dir : {folders.db, folders.logs, folders.downloads}) {
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    }
    peer.init(folders, "Beta Laptop");
    peer.startNetwork();
    std::string peerId;
    uint32_t port = 0;
    // Listening starts on the core's worker after StartNetwork returns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Polls the peer's own info until it reports a listen port. The peer id is read from
            // the same reply, so both values come from one answer.
            FFIRequest request;
            request.mutable_getlocalpeerinfo();
            const auto reply = peer.call(request, std::chrono::seconds(5));
            if (reply) {
                peerId = reply->getlocalpeerinfo().peerid();
                port = reply->getlocalpeerinfo().listenport();
            }
            // A zero port means the peer is not listening yet; qWaitFor retries for up to 30 s.
            return port != 0;
        },
        30'000));

    const auto self = task_runner::run(caller.getLocalDeviceInfo());
    ASSERT_TRUE(self && self->ok());
    const std::string ourId = self->value().deviceinfo().deviceid();

    // Our core dials the peer over loopback with the peer id and port found above.
    core2app::Request_ConnectPeerByLan connect;
    connect.set_remotepeerid(peerId);
    connect.set_port(port);
    connect.add_iplist("127.0.0.1");
    connect.set_host("localhost");
    const auto connected = task_runner::run(caller.connectPeerByLan(connect));
    ASSERT_TRUE(connected && connected->ok());
    // A successful connect call only says the request was taken. The test waits until the peer
    // itself lists our device as connected before checking names.
    ASSERT_TRUE(task_runner::runUntil(
        [&] {
            const auto seen = deviceSeenBy(peer, ourId);
            return seen && seen->connectionstatus() == core2app_entity::CONNECTION_STATUS_CONNECTED;
        },
        std::chrono::seconds(20)))
        << "the other core never saw this device";
    // Baseline: before any rename the peer sees the environment's name, so a later change can only
    // come from the rename.
    EXPECT_EQ(deviceSeenBy(peer, ourId)->devicename(), "Alpha Desk");

    std::vector<QString> toasts;
    // Records each toast text in order; the kind is ignored.
    struct Toasts : ToastSink {
        explicit Toasts(std::vector<QString>& shown) : shown(shown) {}
        void toast(AppToastKind, const QString& message) override { shown.push_back(message); }
        std::vector<QString>& shown;
    } toastSink(toasts);
    DesktopMePageController page({.caller = caller, .clock = Clock::system(), .toasts = toastSink},
                                 nullptr);
    // The page's fields are read only after loading finishes.
    ASSERT_TRUE(task_runner::run(page.loadPageData(), std::chrono::seconds(10)));
    ASSERT_EQ(page.deviceName(), QStringLiteral("Alpha Desk"));
    EXPECT_EQ(page.downloadPath(), ours + QStringLiteral("/downloads"));

    page.startEditDeviceName();
    // Leading and trailing spaces and a run of three spaces. Saving must give "Renamed Desk", so
    // the name is trimmed and inner runs collapse to one space.
    page.setNameFieldText(QStringLiteral("  Renamed   Desk "));
    ASSERT_TRUE(task_runner::run(page.saveDeviceNameOnBlur(), std::chrono::seconds(10)));
    // Exactly one toast, the success message, and no error.
    EXPECT_EQ(toasts, std::vector<QString>{QStringLiteral("Device name updated")});
    EXPECT_EQ(page.deviceName(), QStringLiteral("Renamed Desk"));

    // The rename reaches the peer asynchronously, so this polls for up to 20 s. On timeout the
    // message shows the name the peer still has.
    EXPECT_TRUE(task_runner::runUntil(
        [&] {
            const auto seen = deviceSeenBy(peer, ourId);
            return seen && seen->devicename() == "Renamed Desk";
        },
        std::chrono::seconds(20)))
        << "the other core still shows " << deviceSeenBy(peer, ourId)->devicename();
}

}  // namespace
