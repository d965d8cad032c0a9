// A selection goes through the send use case and this process's real core to a second real
// core in another process, which accepts it.
#include <QCryptographicHash>
#include <QDirIterator>
#include <QTemporaryDir>

#include "media/preview/preview_facade.h"
#include "media/thumbnails/transfer_preview_background_binder.h"
#include "send/discovery/device_list_model.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send/transfer/transfer_send_use_case.h"
#include "send/transfer/wait_send_item_builder.h"
#include "send_fixture.h"
#include "support/test_core_process.h"

namespace {

using core2app::FFIRequest;
using core2app_entity::TransferStatus;
using namespace std::chrono_literals;

// A plain fixture: each test builds its own sender bridge and receiver process.
class SendThroughRealCores : public ::testing::Test {};

// Relative path -> content of every file under `root`.
std::map<QString, QByteArray> tree(const QString& root) {
    std::map<QString, QByteArray> files;
    // Hidden files are included and subdirectories walked; empty directories add no entry, so
    // comparisons cover files only.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // Keys are relative to root, so trees under different roots compare equal when names and
        // bytes match.
        files[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

QByteArray pattern(int size, char seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Bytes vary with position: i=0 gives seed, i=256 gives seed+7936+1 truncated to a char,
        // so a shifted or repeated block changes the content.
        bytes[i] = static_cast<char>(seed + i * 31 + (i >> 8));
    }
    return bytes;
}

// This process's core, started through the application's bridge.
struct SenderBridge {
    // The client loads PLIMO_CORE_LIBRARY with the events object; events is declared before
    // client, so it exists when client is built.
    explicit SenderBridge(const QString& home)
        : client(QStringLiteral(PLIMO_CORE_LIBRARY), events, environment(home)) {}

    static CoreStartEnvironment environment(const QString& home) {
        // The downloads folder is created before the environment names it.
        QDir().mkpath(home + "/downloads");
        return CoreStartEnvironment::fixed(home, QStringLiteral("Sender Desk"), home + "/downloads",
                                           core2app_entity::PLATFORM_LINUX);
    }

    CoreEvents events;
    CoreClient client;
};

class Receiver {
public:
    Receiver() {
        const std::string root = home_.path().toStdString();
        // The receiver runs a real core in another process under its own temporary home, with db,
        // logs and downloads folders made first.
        plimo::driver::CoreFolders folders{root + "/db", root + "/logs", root + "/downloads"};
        for (const auto& dir : {folders.db, folders.logs, folders.downloads}) {
            QDir().mkpath(QString::fromStdString(dir));
        }
        process_.init(folders, "Receiver Desk");
        process_.startNetwork();
        // Polls the local peer info up to 500 times until the network reports a nonzero listen
        // port; if it never does, port stays 0 and connectPeers fails on it.
        for (int i = 0; i < 500 && port == 0; ++i) {
            FFIRequest request;
            request.mutable_getlocalpeerinfo();
            const auto reply = call(request);
            peerId = reply.getlocalpeerinfo().peerid();
            port = reply.getlocalpeerinfo().listenport();
            if (port == 0) {
                // runUntil with a never-true condition just pumps events for 10ms between polls.
                task_runner::runUntil([] { return false; }, 10ms);
            }
        }
        FFIRequest request;
        request.mutable_getlocaldeviceinfo();
        deviceId =
            QString::fromStdString(call(request).getlocaldeviceinfo().deviceinfo().deviceid());
    }

    // A missing reply is recorded as a failure and replaced by an empty response, so callers read
    // default fields instead of an empty optional.
    core2app::FFIResponse call(const FFIRequest& request) {
        const auto reply = process_.call(request);
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(core2app::FFIResponse());
    }

    plimo::driver::CoreProcess& process() { return process_; }
    QString downloads() const { return home_.path() + "/downloads"; }

    std::string peerId;
    uint32_t port = 0;
    QString deviceId;

private:
    QTemporaryDir home_;
    plimo::test::TestCoreProcess process_;
};

// Checks the list once; when the device is not online it asks for a reload, pumps 50ms and returns
// false so runUntil polls again.
bool online(DeviceListModel& devices, const QString& deviceId) {
    if (devices.deviceById(deviceId).value("online").toBool()) {
        return true;
    }
    devices.reload();
    task_runner::runUntil([] { return false; }, 50ms);
    return false;
}

// Starts the sender's core, connects it to the receiver and waits until the nearby list shows
// the receiver online.
void connectPeers(SenderBridge& sender, Receiver& receiver, DeviceListModel& devices) {
    ASSERT_NE(receiver.port, 0u);
    // The sender's core is started before it dials the receiver.
    const auto started = task_runner::run(sender.client.start(false), 30s);
    ASSERT_TRUE(started && started->ok());
    core2app::Request_ConnectPeerByLan connect;
    connect.set_remotepeerid(receiver.peerId);
    connect.set_port(receiver.port);
    // Dials the receiver over loopback at the peer id and port it reported.
    connect.add_iplist("127.0.0.1");
    connect.set_host("localhost");
    const auto connected = task_runner::run(sender.client.connectPeerByLan(connect), 30s);
    ASSERT_TRUE(connected && connected->ok());
    ASSERT_TRUE(task_runner::runUntil([&] { return online(devices, receiver.deviceId); }, 30s));
}

TEST_F(SendThroughRealCores, ASelectionOfAFolderTwoFilesAndATextArrivesWhole) {
    QTemporaryDir home;
    QTemporaryDir content;
    ASSERT_TRUE(home.isValid() && content.isValid());
    writeBytes(content.filePath("album/cover.txt"), "cover");
    // The folder holds a short text, a 1,500,001-byte patterned file and an empty file two levels
    // down.
    writeBytes(content.filePath("album/disc 1/track.bin"), pattern(1'500'001, 1));
    writeBytes(content.filePath("album/disc 1/notes/empty"), QByteArray());
    writeBytes(content.filePath("one.bin"), pattern(70'000, 2));
    writeBytes(content.filePath("two.txt"), "second file\n");

    Receiver receiver;
    SenderBridge sender(home.path());
    DeviceListModel devices(sender.client, sender.events);
    connectPeers(sender, receiver, devices);
    // A fatal assertion inside connectPeers only returns from that helper, so the test checks
    // HasFatalFailure to stop itself.
    if (HasFatalFailure()) {
        return;
    }

    RecordingSink sink;
    TransferSelectionController::Options options;
    options.preview =
        new PreviewFacade(PreviewThumbnailService::Options{home.filePath("thumbs"), {}});
    TransferSelectionController selection(sink, options);
    ASSERT_TRUE(task_runner::run(
        selection.addPaths({content.filePath("album")}, QStringLiteral("目录"), true), 30s));
    ASSERT_TRUE(task_runner::run(
        selection.addPaths({content.filePath("one.bin"), content.filePath("two.txt")},
                           QStringLiteral("文件")),
        30s));
    selection.setClipboardText(QStringLiteral("text from the sender ✓"));
    selection.selectDevice(receiver.deviceId);
    ASSERT_TRUE(selection.canSend());
    ASSERT_EQ(selection.itemCount(), 3);

    const QVariantMap target = devices.deviceById(receiver.deviceId);
    EXPECT_EQ(devices.data(devices.index(0), DeviceListModel::DeviceIdRole).toString(),
              receiver.deviceId);
    TransferSendParams params;
    // Resources and device id come from the selection; name and platform come from the receiver's
    // row in the device list.
    params.resources = selection.state().selectedResources();
    params.deviceId = selection.selectedDeviceId();
    params.deviceName = target.value("name").toString();
    params.platform =
        static_cast<core2app_entity::DevicePlatform>(target.value("platform").toInt());
    params.payload = QStringLiteral("mixed");
    TransferSendUseCase useCase(sender.client, TransferPreviewBackgroundBinder(),
                                WaitSendItemBuilder(), sink);
    // Sending is flagged around both the file send and the text part, then cleared before any
    // result is asserted.
    selection.setSending(true);
    const auto result = task_runner::run(useCase.sendFiles(params), 30s);
    const auto textSent =
        task_runner::run(sendClipboardTextPart(sender.client, params.deviceId,
                                               *selection.state().clipboardText, sink),
                         30s);
    selection.setSending(false);
    ASSERT_TRUE(result);
    // On failure transferSendFailureMessage gives the reason.
    ASSERT_TRUE(result->ok()) << transferSendFailureMessage(*result).toStdString();
    EXPECT_EQ(result->value().itemCount, 3);
    // The name reported back is the receiver's own, the one passed to its init.
    EXPECT_EQ(result->value().deviceName, QStringLiteral("Receiver Desk"));
    ASSERT_TRUE(textSent);
    EXPECT_TRUE(textSent->ok()) << (textSent->ok() ? std::string()
                                                   : textSent->error().toStdString());

    // The receiver gets the text as a clipboard event whose sender name is the one set in
    // SenderBridge::environment.
    const auto text = receiver.process().awaitEvent(
        [](const core2app::Event& e) { return e.has_clipboardtextreceived(); });
    ASSERT_TRUE(text);
    EXPECT_EQ(QString::fromStdString(text->clipboardtextreceived().text()),
              QStringLiteral("text from the sender ✓"));
    EXPECT_EQ(text->clipboardtextreceived().sourcedevicename(), "Sender Desk");

    const auto offer = receiver.process().awaitEvent(
        [](const core2app::Event& e) { return e.has_newreceivedrecord(); });
    ASSERT_TRUE(offer);
    // The offer's transfer id is used to accept on the receiver and later to read both sides'
    // records.
    const uint64_t transferId = offer->newreceivedrecord().transferid();
    FFIRequest accept;
    accept.mutable_acceptreceivefile()->set_transferid(transferId);
    EXPECT_EQ(receiver.call(accept).metadata().errcode(), core2app::OK);

    // Reads one side's record status: true asks the sender through the bridge and gives UNKNOWN on
    // any failure; false asks the receiver process directly.
    const auto status = [&](bool sent) {
        if (sent) {
            core2app::Request_GetSendRecord request;
            request.set_transferid(transferId);
            const auto reply = task_runner::run(sender.client.getSendRecord(request));
            return reply && reply->ok() ? reply->value().sendrecord().status()
                                        : core2app_entity::TRANSFER_STATUS_UNKNOWN;
        }
        FFIRequest request;
        request.mutable_getreceiverecord()->set_transferid(transferId);
        return receiver.call(request).getreceiverecord().receiverecord().status();
    };
    // The receiver's completion is awaited first, then the sender's, each for up to 60s.
    EXPECT_TRUE(task_runner::runUntil(
        [&] { return status(false) == core2app_entity::TRANSFER_STATUS_COMPLETED; }, 60s));
    EXPECT_TRUE(task_runner::runUntil(
        [&] { return status(true) == core2app_entity::TRANSFER_STATUS_COMPLETED; }, 60s));
    // Byte-equal trees mean every file lands under downloads at the same relative path, with the
    // album folder kept, and the text part leaves no file there.
    EXPECT_EQ(tree(receiver.downloads()), tree(content.path()));
}

// The receiver's process ends while the send waits for it: the nearby list shows it
// offline, the sent record does not claim completion and a later send still answers.
TEST_F(SendThroughRealCores, AReceiverThatGoesOfflineDuringTheSend) {
    QTemporaryDir home;
    QTemporaryDir content;
    ASSERT_TRUE(home.isValid() && content.isValid());
    // 1 << 20 is 1,048,576 patterned bytes.
    writeBytes(content.filePath("big.bin"), pattern(1 << 20, 7));

    // Held by pointer so the receiver's process can be ended mid-test by reset; its id is copied
    // first because the object goes away.
    auto receiver = std::make_unique<Receiver>();
    const QString receiverId = receiver->deviceId;
    SenderBridge sender(home.path());
    DeviceListModel devices(sender.client, sender.events);
    connectPeers(sender, *receiver, devices);
    if (HasFatalFailure()) {
        return;
    }

    RecordingSink sink;
    TransferSendUseCase useCase(sender.client, TransferPreviewBackgroundBinder(),
                                WaitSendItemBuilder(), sink);
    TransferSendParams params;
    params.resources = {{content.filePath("big.bin"), false}};
    params.deviceId = receiverId;
    const auto result = task_runner::run(useCase.sendFiles(params), 30s);
    ASSERT_TRUE(result && result->ok());

    const auto offer = receiver->process().awaitEvent(
        [](const core2app::Event& e) { return e.has_newreceivedrecord(); });
    ASSERT_TRUE(offer);
    const uint64_t transferId = offer->newreceivedrecord().transferid();
    receiver.reset();  // the process is killed before it answers the offer

    // Each poll reloads the list and pumps 50ms before reading the receiver's online flag, for up
    // to 30s.
    EXPECT_TRUE(task_runner::runUntil(
        [&] {
            devices.reload();
            task_runner::runUntil([] { return false; }, 50ms);
            return !devices.deviceById(receiverId).value("online").toBool();
        },
        30s));
    core2app::Request_GetSendRecord request;
    request.set_transferid(transferId);
    const auto record = task_runner::run(sender.client.getSendRecord(request));
    ASSERT_TRUE(record && record->ok());
    // The record only has to exist and not be completed; any other status passes.
    EXPECT_NE(record->value().sendrecord().status(), core2app_entity::TRANSFER_STATUS_COMPLETED);

    const auto again = task_runner::run(useCase.sendFiles(params), 30s);
    ASSERT_TRUE(again);
    // The later send may succeed or fail; only a failure is checked, and it must carry a non-empty
    // message.
    if (again->hasError()) {
        EXPECT_FALSE(transferSendFailureMessage(*again).isEmpty());
    }
}

}  // namespace
