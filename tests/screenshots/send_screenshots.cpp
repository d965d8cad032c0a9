// Renders the send page of the real root view with made-up devices (a device list over the fake
// core) and a real selection of files in a temporary folder, in light and dark, and writes one
// PNG per state:
//   send_screenshots <output folder> <label>
// The language is the one the environment's locale selects.
#include "common/text/shown_name.h"
#include "core2app/entity/device.pb.h"
#include "core2app/event.pb.h"
#include "screenshot_support.h"
#include "send/clipboard/clipboard_receive_layer_controller.h"
#include "send/discovery/device_list_model.h"
#include "send/transfer/transfer_selection_controller.h"
#include "send/transfer_page_controller.h"
#include "shell/pages/router.h"
#include "shell/qml_modules.h"
#include "shell/window/desktop_window_style_coordinator.h"
#include "support/fake_core_driver.h"
#include "support/quick_item_find.h"
#include "ui/toast/toast_controller.h"
#include "unit/bridge/bridge_fixture.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

using screenshots::waitFor;

// Drives a coroutine to its end from plain code: the wrapper sets `done` only after the awaited
// task has finished, and the event loop spins until then or until `limitMs` has passed. The task's
// value is dropped, and the result of `waitUntil` is not passed back, so a caller learns nothing
// when time runs out.
template <class T>
void runTask(QCoro::Task<T> task, int limitMs = 10000) {
    bool done = false;
    auto wrap = [&](QCoro::Task<T> inner) -> QCoro::Task<void> {
        co_await std::move(inner);
        done = true;
    };
    // The wrapper task is held in a local so that it lives while the loop spins; the lambda it
    // came from captures `done` by reference, and `done` stays valid for the same span.
    auto running = wrap(std::move(task));
    screenshots::waitUntil([&] { return done; }, limitMs);
}

// Builds one made-up device for the fake core's reply; `online` true gives the connected status
// and false the disconnected one.
core2app_entity::DeviceInfo device(const std::string& id, const std::string& name,
                                   core2app_entity::DevicePlatform platform, bool online) {
    core2app_entity::DeviceInfo info;
    info.set_deviceid(id);
    info.set_devicename(name);
    info.set_deviceplatform(platform);
    info.set_connectionstatus(online ? core2app_entity::CONNECTION_STATUS_CONNECTED
                                     : core2app_entity::CONNECTION_STATUS_DISCONNECTED);
    return info;
}

// Packs the devices into the reply the fake core sends for the device list. An empty vector gives
// an empty list, which is how the no-devices state is shown.
core2app::FFIResponse devicesReply(const std::vector<core2app_entity::DeviceInfo>& devices) {
    core2app::FFIResponse reply;
    auto* list = reply.mutable_getalldeviceinfos();
    for (const auto& each : devices) {
        *list->add_deviceinfos() = each;
    }
    return reply;
}

// Fills the file with `bytes` copies of 'x', so the size the page shows follows the argument: 240
// * 1024 gives 245760 bytes. If the file cannot be opened, nothing is written and nothing is
// reported.
void writeFile(const QString& path, int bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(bytes, 'x'));
    }
}

// Writes a 480×360 JPEG that differs for each index. The fill colour cycles through four by `index
// % 4`, so index 5 gets the second colour. The circle's centre moves 20 pixels right per index:
// index 0 is at x 120 and index 11 at x 340.
void writePhoto(const QString& path, int index) {
    QImage image(480, 360, QImage::Format_RGB32);
    const QColor colors[] = {QColor(0x4C, 0x8B, 0xF5), QColor(0xF5, 0x9E, 0x4C),
                             QColor(0x5C, 0xC2, 0x8A), QColor(0xC2, 0x5C, 0x9E)};
    image.fill(colors[index % 4]);
    QPainter painter(&image);
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(120 + 20 * index, 180), 90, 90);
    painter.end();
    image.save(path, "JPG");
}

}  // namespace

// Opens the root view, waits until the send page and its layers exist, and swaps the device list
// for one over a fake core. For each theme it then walks the page through twelve states and grabs
// each one.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    screenshots::Output output;
    // A nonzero value from `prepare` is already the exit code to stop with: 2 for a wrong call and
    // 1 for a failure.
    if (const int failed = screenshots::prepare(argc, argv, "send", output)) {
        return failed;
    }
    // Holds the made-up files to be sent. The folder is removed when `main` returns.
    QTemporaryDir files;
    if (!files.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the files\n");
        return 1;
    }

    screenshots::Stage stage(QSize(1000, 780), *output.services);
    if (!stage.open()) {
        return 1;
    }
    Router& router = stage.router;
    QQuickWindow& window = stage.window;
    QQuickItem* rootItem = stage.root.get();
    // Gives the root item the window's size so that its layout fills the frame that is grabbed.
    rootItem->setSize(window.size());
    router.go(QStringLiteral("/home"));

    // The layers load after the first frame, in steps between frames.
    TransferPageController* controller = nullptr;
    TransferSelectionController* selection = nullptr;
    ClipboardReceiveLayerController* clipboardLayer = nullptr;
    // Each try looks up all four items again, because the layers come in over several frames. Once
    // it succeeds, the pointers point at the items that exist at that moment. The prompts layer
    // must also have made its `prompt`, because the incoming-prompt state looks it up later.
    const bool loaded = screenshots::waitUntil([&] {
        QQuickItem* page = findQuickItem(rootItem, QStringLiteral("page-home"));
        controller = page ? page->property("controller").value<TransferPageController*>() : nullptr;
        selection =
            page ? page->property("selection").value<TransferSelectionController*>() : nullptr;
        QQuickItem* layerItem = findQuickItem(rootItem, QStringLiteral("clipboardReceiveLayer"));
        clipboardLayer =
            layerItem ? layerItem->property("controller").value<ClipboardReceiveLayerController*>()
                      : nullptr;
        QQuickItem* prompts = findQuickItem(rootItem, QStringLiteral("incomingPrompts"));
        return controller && selection && clipboardLayer && prompts &&
               prompts->property("prompt").value<QQuickItem*>() != nullptr;
    });
    if (!loaded) {
        std::fprintf(stderr, "the send page, its selection or the clipboard layer is missing\n");
        return 1;
    }
    // Made-up devices in place of the core's list: a device list over the fake core.
    const std::vector<core2app_entity::DeviceInfo> threeDevices = {
        device("mbp", "MacBook Pro", core2app_entity::PLATFORM_MACOS, true),
        device("pixel", "Pixel 8", core2app_entity::PLATFORM_ANDROID, true),
        device("desk", "Studio PC (old name that is rather long)",
               core2app_entity::PLATFORM_WINDOWS, false)};
    // The first two devices, both online: the list used in most states.
    const std::vector<core2app_entity::DeviceInfo> twoDevices(threeDevices.begin(),
                                                              threeDevices.begin() + 2);
    FakeCore fake;
    fake.reset();
    // The fake core answers every request with this reply until `showDevices` replaces it.
    fake.setDefaultReply(devicesReply(twoDevices));
    // A core folder of this run's own: the runs in other languages go on at the same time.
    const QString coreFolder = output.stateFolder->path() + QStringLiteral("/core");
    BridgeStack stack(CoreStartEnvironment::fixed(coreFolder, QStringLiteral("Test Machine"),
                                                  coreFolder + QStringLiteral("/downloads"),
                                                  core2app_entity::PLATFORM_LINUX));
    if (!stack.start()) {
        std::fprintf(stderr, "the fake core did not start\n");
        return 1;
    }
    // This model replaces the page's own device list, so every device shown comes from the fake
    // core's reply.
    DeviceListModel devices(stack.client, stack.events);
    controller->setDevices(&devices);
    // The reply is set before loading because `loadDevices` reads whatever the fake core answers
    // at that moment. Running the task to its end means the list is filled before the next shot.
    auto showDevices = [&](const std::vector<core2app_entity::DeviceInfo>& shown) {
        fake.setDefaultReply(devicesReply(shown));
        runTask(devices.loadDevices());
    };

    const QDir dir(files.path());
    dir.mkpath(QStringLiteral("Holiday.2024"));
    writeFile(dir.filePath(QStringLiteral("Holiday.2024/a.bin")), 5000);
    writeFile(dir.filePath(QStringLiteral("report.final.pdf")), 240 * 1024);
    writeFile(dir.filePath(QStringLiteral("budget.xlsx")), 18000);
    QStringList photos;
    // Twelve photos named IMG_2040.jpg through IMG_2051.jpg, each one different (see
    // `writePhoto`).
    for (int i = 0; i < 12; ++i) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(2040 + i));
        writePhoto(path, i);
        photos.append(path);
    }

    // Brings each state back to the same start: sending is cleared first, then the selection is
    // emptied and the two-device list is shown again.
    auto reset = [&] {
        selection->setSending(false);
        runTask(selection->clearSelection(false));
        showDevices(twoDevices);
    };
    // Counts the shots taken. Each theme takes twelve, so two themes make 24, the number that
    // `finish` is told to expect.
    int written = 0;
    // Waits 700 ms so that animations and layout settle. The result of `grab` is not checked here,
    // because a failed picture is recorded in the output and reported by `finish`. Names come out
    // as, for example, "light-empty".
    auto shoot = [&](const QString& state, const QString& themeName) {
        waitFor(700);
        output.grab(window, themeName + u'-' + state);
        ++written;
    };

    for (const auto& [theme, name] : screenshots::kThemes) {
        const QString themeName = QLatin1String(name);
        stage.preference.setPreferenceIndex(theme);
        reset();
        shoot(QStringLiteral("empty"), themeName);

        runTask(selection->addPaths({dir.filePath(QStringLiteral("report.final.pdf")),
                                     dir.filePath(QStringLiteral("budget.xlsx")),
                                     dir.filePath(QStringLiteral("Holiday.2024"))},
                                    QStringLiteral("文件")));
        // The text begins with a newline and spaces.
        selection->setClipboardText(
            QStringLiteral("\n  Meeting notes for Thursday\nBring the printed agenda."));
        selection->selectDevice(QStringLiteral("mbp"));
        shoot(QStringLiteral("files-folder-text"), themeName);

        selection->setSending(true);
        shoot(QStringLiteral("sending"), themeName);
        // A drop while the send is being prepared waits for it, and says so.
        auto held = selection->addPaths({dir.filePath(QStringLiteral("budget.xlsx"))},
                                        QStringLiteral("拖拽"));
        shoot(QStringLiteral("drop-while-sending-toast"), themeName);
        selection->setSending(false);
        runTask(std::move(held));

        // What a refused send and a busy receiver tell.
        output.services->toasts().show(
            t().desktopTransfer().sendFailedReason(
                t().desktopTransfer().refusedUnreadable(QStringLiteral("Holiday.2024/secret.txt"))),
            AppToastKind::error, std::chrono::seconds(10));
        shoot(QStringLiteral("refused-unreadable-toast"), themeName);
        output.services->toasts().show(
            t().desktopTransfer().sendFailedReason(t().records().failedPeerBusy()),
            AppToastKind::error, std::chrono::seconds(10));
        shoot(QStringLiteral("receiver-busy-toast"), themeName);
        output.services->toasts().show(
            t().desktopTransfer().sendFailedReason(t().records().failedPeerNoSpace()),
            AppToastKind::error, std::chrono::seconds(10));
        shoot(QStringLiteral("receiver-disk-full-toast"), themeName);

        showDevices({});
        shoot(QStringLiteral("no-devices"), themeName);

        reset();
        // Twelve files at once. The extra 1500 ms comes on top of the usual wait in `shoot`.
        runTask(selection->addPaths(photos, QStringLiteral("拖拽")));
        waitFor(1500);  // thumbnails
        shoot(QStringLiteral("twelve-photos"), themeName);

        reset();
        runTask(selection->addPaths({dir.filePath(QStringLiteral("Holiday.2024"))},
                                    QStringLiteral("目录"), true));
        // The third device, which is offline and has a long name, appears only in this state.
        showDevices(threeDevices);
        selection->selectDevice(QStringLiteral("pixel"));
        waitFor(300);
        // Right-clicks the centre of the row, mapped into scene coordinates. If the row is
        // missing, the picture is taken without the menu. Escape then closes the menu before the
        // next state.
        if (QQuickItem* row = findQuickItem(rootItem, QStringLiteral("deviceRow-2"))) {
            const QPointF at = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
            QTest::mouseClick(&window, Qt::RightButton, {}, at.toPoint());
        }
        shoot(QStringLiteral("three-devices-menu"), themeName);
        QTest::keyClick(&window, Qt::Key_Escape);
        waitFor(200);

        QString longText;
        for (int i = 1; i <= 80; ++i) {
            longText +=
                QStringLiteral("Line %1 of the copied text, which goes on for a while.\n").arg(i);
        }
        // 80 lines of text are handed to the layer straight through `onEvent`, without the event
        // stream. The timestamp differs by theme: it ends in 1 for light and 2 for dark.
        core2app::Event event;
        auto* payload = event.mutable_clipboardtextreceived();
        payload->set_sourcedeviceid("mbp");
        payload->set_sourcedevicename("MacBook Pro");
        payload->set_text(longText.toStdString());
        payload->set_timestampms(1700000000000 + theme);
        clipboardLayer->onEvent(event.clipboardtextreceived());
        shoot(QStringLiteral("clipboard-dialog"), themeName);
        clipboardLayer->dismiss();

        // An incoming prompt over the page, its sender's name as a peer may send it, and the
        // badge of prompts that wait (shown by hand: no core sends prompts here).
        QQuickItem* prompt = findQuickItem(rootItem, QStringLiteral("incomingPrompt"));
        QQuickItem* badge = findQuickItem(rootItem, QStringLiteral("promptPendingBadge"));
        if (!prompt || !badge) {
            std::fprintf(stderr, "the incoming prompt is missing\n");
            return 1;
        }
        // The sender's name holds raw newlines and the character QChar(0x202E), and is passed
        // through `shownName` just as a peer's name would be.
        prompt->setProperty("senderName",
                            shownName(QStringLiteral("Pixel 8\nholiday photo") + QChar(0x202E) +
                                      QStringLiteral("gpj.exe\n\n\nand more lines")));
        prompt->setProperty("itemCount", 3);
        prompt->setProperty("sizeText", QStringLiteral("2.4 MB"));
        prompt->setVisible(true);
        badge->setVisible(true);
        // Two waiting, as the controller would count them.
        if (QQuickItem* count = badge->childItems().value(0)) {
            QQmlExpression(qmlContext(count), count,
                           QStringLiteral("text = qsTrId(\"desktopShell.pendingCount\", 2)"))
                .evaluate();
        }
        shoot(QStringLiteral("incoming-prompt"), themeName);
        // Both are hidden again so that the next theme's earlier states do not show them.
        prompt->setVisible(false);
        badge->setVisible(false);
    }
    reset();
    // The run counts as complete only when all 24 shots were taken.
    return output.finish(written == 24);
}
