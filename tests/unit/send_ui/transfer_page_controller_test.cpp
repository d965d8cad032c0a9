/*
 * Drives TransferPageController against a real TransferSelectionController. The fixture itself
 * stands in for the sender, the toast sink, the danger dialog and the device list actions, with
 * fakes for the chooser, clipboard, clock and telemetry. Each test fills the selection, picks a
 * device, then runs a controller coroutine to its end with task_runner::run, and reads what the
 * fakes recorded as sent, toasted, asked or reported. The fake sends sleep briefly, so a send
 * started by onSendTap is still running while a test pastes, changes the device list or drops the
 * controller. The last tests check what SendPageContext owns and where its controllers live.
 */
#include "send/transfer_page_controller.h"

#include "core2app/entity/device.pb.h"
#include "core2app/ffi.pb.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_event_sink.h"
#include "send/desktop_clipboard_service.h"
#include "send/send_page_context.h"
#include "send/transfer/transfer_send_use_case.h"
#include "support/fake_clock.h"
#include "support/task_runner.h"
#include "ui/choosers/path_chooser.h"
#include "ui/dialog/danger_confirm.h"
#include "ui/toast/toast_sink.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

using core2app_entity::ConnectionStatus;
using core2app_entity::DevicePlatform;

// Records every log and error log in order with their fields, and gives a fixed session id and
// flow id. named() returns pointers into events, which are only valid until the next push_back
// reallocates the vector.
class Sink : public RumEventSink {
public:
    void reportLog(const QString& name, RumFields fields) override {
        events.push_back({name, std::move(fields)});
    }
    void reportErrorLog(const QString& name, RumFields fields) override {
        events.push_back({name, std::move(fields)});
    }
    std::optional<QString> sessionId() const override { return QStringLiteral("s"); }
    std::optional<QString> flowIdForTransfer(qint64) const override { return std::nullopt; }
    QString newFlowId() override { return QStringLiteral("flow-1"); }
    void updateNetworkType(const QString&) override {}
    QString currentNetworkType() const override { return {}; }

    std::vector<const RumFields*> named(const QString& name) const {
        std::vector<const RumFields*> found;
        for (const auto& event : events) {
            if (event.first == name) {
                found.push_back(&event.second);
            }
        }
        return found;
    }

    std::vector<std::pair<QString, RumFields>> events;
};

// Records each dialog title. When fails is set it throws PathChooserError from the coroutine;
// otherwise it returns the preset files or folder. These are empty until a test sets them, which
// the controller reports as a cancel.
class FakeChooser : public PathChooser {
public:
    QCoro::Task<QStringList> chooseFiles(QString title) override {
        titles.append(title);
        if (fails) {
            throw PathChooserError("no chooser");
        }
        co_return files;
    }
    QCoro::Task<QString> chooseFolder(QString title) override {
        titles.append(title);
        if (fails) {
            throw PathChooserError("no chooser");
        }
        co_return folder;
    }
    QStringList files;
    QString folder;
    QStringList titles;
    bool fails = false;
};

// Returns whatever text the test set, empty by default, which the controller treats as an empty
// clipboard.
class FakeClipboard : public DesktopClipboardService {
public:
    QCoro::Task<ClipboardPastePayload> readClipboardPayload() override {
        co_return ClipboardPastePayload{text};
    }
    QString text;
};

struct Toast {
    AppToastKind kind;
    QString message;
};

LocalDeviceInfo device(const QString& id, const QString& name, DevicePlatform platform,
                       ConnectionStatus status) {
    LocalDeviceInfo info;
    info.deviceId = id;
    info.name = name;
    info.platform = platform;
    info.connectionStatus = status;
    return info;
}

// A page controller over a real selection, with every edge faked: the fixture is the sender,
// the toasts, the danger dialog and the device list.
class TransferPageControllerTest : public ::testing::Test,
                                   public TransferSender,
                                   public ToastSink,
                                   public DangerConfirm,
                                   public DeviceListActions {
protected:
    // The selection is built first so it can be handed to the controller. The published list holds
    // two connected devices, mac and phone, and one disconnected device, old, which most tests
    // pick from.
    TransferPageControllerTest() {
        TransferSelectionController::Options options;
        // Small batches: three items are already an addition in batches.
        options.insertBatchSize = 2;
        selection = std::make_unique<TransferSelectionController>(sink, options);
        controller = makeController();
        controller->setSelection(selection.get());
        devices = {
            device(QStringLiteral("mac"), QStringLiteral("MacBook"),
                   core2app_entity::PLATFORM_MACOS, core2app_entity::CONNECTION_STATUS_CONNECTED),
            device(QStringLiteral("phone"), QStringLiteral("Pixel"),
                   core2app_entity::PLATFORM_ANDROID, core2app_entity::CONNECTION_STATUS_CONNECTED),
            device(QStringLiteral("old"), QStringLiteral("Old PC"), core2app_entity::PLATFORM_LINUX,
                   core2app_entity::CONNECTION_STATUS_DISCONNECTED)};
        controller->setDeviceState(DeviceListState(devices, DeviceListStatus::loaded, {}));
    }

    // The fixture is wired in as the device actions after construction, because they are not part
    // of Dependencies.
    std::unique_ptr<TransferPageController> makeController() {
        auto made = std::make_unique<TransferPageController>(dependencies());
        made->useDeviceActions(*this);
        return made;
    }

    // Reused by the SendPageContext tests, so every controller made there shares these same fakes.
    TransferPageController::Dependencies dependencies() {
        return {.sender = *this,
                .toasts = *this,
                .confirm = *this,
                .clock = clock,
                .telemetry = sink,
                .clipboard = clipboard,
                .chooser = chooser};
    }

    // Records the params, then sleeps 20 ms so the send stays in progress. fileResult is read only
    // after the sleep, so its value at resume time is what the controller gets.
    QCoro::Task<TransferSendResult> sendFiles(TransferSendParams params) override {
        sentParams.push_back(params);
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        co_return fileResult;
    }
    // Records the target id, or an empty string when none is given, together with the text. It
    // sleeps 10 ms, then returns textSent as it is at that moment.
    QCoro::Task<Result<void, QString>> sendText(std::optional<QString> deviceId,
                                                QString text) override {
        sentTexts.push_back({deviceId.value_or(QString()), text});
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return textSent;
    }
    void toast(AppToastKind kind, const QString& message) override {
        toasts.push_back({kind, message});
    }
    // Only the message is recorded; the answer is whatever confirmAnswer holds.
    QCoro::Task<bool> confirmDanger(QString, QString message, QString, QString) override {
        asked.push_back(message);
        co_return confirmAnswer;
    }
    // Advances the fake clock by loadTakes inside the call, so a manual refresh sees its load as
    // having taken 100 ms without any real waiting.
    QCoro::Task<void> loadDevices() override {
        ++loads;
        clock.advance(loadTakes);
        co_return;
    }
    // Records the id and returns deleteError. Its default value leads to a success toast, as the
    // delete test shows.
    QCoro::Task<CoreStatus> deleteOfflineDevice(LocalDeviceInfo info) override {
        deleted.push_back(info.deviceId);
        co_return deleteError;
    }

    // Adds through the selection under a source label and asserts the add completed. processEvents
    // then runs anything the add posted to the event loop, before the test reads toasts or rows.
    void addPaths(const QStringList& paths) {
        ASSERT_TRUE(task_runner::run(selection->addPaths(paths, QStringLiteral("文件"))));
        QCoreApplication::processEvents();
    }

    QStringList toastTexts() const {
        QStringList texts;
        for (const Toast& toast : toasts) {
            texts.append(toast.message);
        }
        return texts;
    }

    Sink sink;
    std::shared_ptr<FakeChooser> chooser = std::make_shared<FakeChooser>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<TransferSelectionController> selection;
    std::unique_ptr<TransferPageController> controller;
    // The list the constructor published; tests copy it and edit a status to publish a changed
    // state.
    QList<LocalDeviceInfo> devices;
    std::vector<Toast> toasts;
    std::vector<QString> asked;
    bool confirmAnswer = true;
    std::vector<TransferSendParams> sentParams;
    std::vector<std::pair<QString, QString>> sentTexts;
    // Defaults to a successful send of 2 items, under the mac device's name.
    TransferSendResult fileResult = TransferSent{2, QStringLiteral("MacBook")};
    Result<void, QString> textSent;
    FakeClock clock;
    // How far one loadDevices call moves the fake clock.
    FakeClock::ms loadTakes{100};
    int loads = 0;
    std::vector<QString> deleted;
    CoreStatus deleteError;
    QTemporaryDir dir;
};

// Phones cannot receive folders. The selection alone would allow sending, but the controller
// disables send and shows the reason; choosing the mac device restores both.
TEST_F(TransferPageControllerTest, AFolderToAPhoneIsBlockedWithItsText) {
    addPaths({dir.path()});
    selection->selectDevice(QStringLiteral("phone"));
    EXPECT_TRUE(selection->canSend());
    EXPECT_FALSE(controller->sendEnabled());
    EXPECT_EQ(controller->blockingText(),
              QStringLiteral("Mobile devices do not currently support receiving folders"));

    selection->selectDevice(QStringLiteral("mac"));
    EXPECT_TRUE(controller->sendEnabled());
    EXPECT_EQ(controller->blockingText(), QString());
}

// Send waits while the chosen device is offline or no longer listed: it goes offline, comes back,
// an offline one is chosen, the chosen one leaves the list.
TEST_F(TransferPageControllerTest, SendIsEnabledOnlyForAnOnlineTarget) {
    addPaths({dir.filePath(QStringLiteral("a.txt"))});
    selection->selectDevice(QStringLiteral("mac"));
    ASSERT_TRUE(controller->sendEnabled());
    // Republishes the fixture's list with only the mac device's status changed.
    const auto listWithMac = [&](ConnectionStatus status) {
        QList<LocalDeviceInfo> now = devices;
        now[0].connectionStatus = status;
        controller->setDeviceState(DeviceListState(now, DeviceListStatus::loaded, {}));
    };
    listWithMac(core2app_entity::CONNECTION_STATUS_DISCONNECTED);
    EXPECT_FALSE(controller->sendEnabled());
    // send() while disabled starts nothing.
    controller->send();
    EXPECT_TRUE(sentParams.empty());
    listWithMac(core2app_entity::CONNECTION_STATUS_CONNECTED);
    EXPECT_TRUE(controller->sendEnabled());

    selection->selectDevice(QStringLiteral("old"));
    EXPECT_TRUE(selection->canSend());
    EXPECT_FALSE(controller->sendEnabled());

    selection->selectDevice(QStringLiteral("mac"));
    // mid(1) removes the mac device from the list while it is still the selected device.
    controller->setDeviceState(DeviceListState(devices.mid(1), DeviceListStatus::loaded, {}));
    EXPECT_FALSE(controller->sendEnabled());
}

// The label goes from plain Send, to clipboard text only, to a count plus text once two files join
// the text.
TEST_F(TransferPageControllerTest, SendLabelFollowsWhatIsPending) {
    EXPECT_EQ(controller->sendLabel(), QStringLiteral("Send"));
    selection->setClipboardText(QStringLiteral("hi"));
    EXPECT_EQ(controller->sendLabel(), QStringLiteral("Send clipboard text"));
    addPaths({dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))});
    EXPECT_EQ(controller->sendLabel(), QStringLiteral("Send 2 items and text"));
}

// The file list and the media grid draw the selection's rows: each row carries its name, its
// icon and colour, its kind and whether it is a video, as the views name them.
TEST_F(TransferPageControllerTest, TheListAndTheGridDrawTheSelectionsRows) {
    addPaths({dir.path(), dir.filePath(QStringLiteral("p.jpg")),
              dir.filePath(QStringLiteral("notes.md"))});
    // Looks a role up by its name, fails the expectation when the model has no such role, and
    // reads that role from the given row.
    const auto role = [](QAbstractItemModel* model, int row, const char* name) {
        const int key = model->roleNames().key(name, -1);
        EXPECT_NE(key, -1) << name;
        return model->index(row, 0).data(key);
    };
    QAbstractItemModel* files = selection->listItems();
    QAbstractItemModel* media = selection->mediaItems();
    // The jpg goes to the media grid; the folder and notes.md go to the file list.
    ASSERT_EQ(files->rowCount(), 2);
    ASSERT_EQ(media->rowCount(), 1);
    EXPECT_EQ(role(files, 0, "kind").toInt(), 0);
    EXPECT_EQ(role(files, 0, "iconName").toString(), QStringLiteral("folder-open"));
    EXPECT_EQ(role(files, 0, "iconColor").toString(), QString());
    EXPECT_EQ(role(files, 1, "name").toString(), QStringLiteral("notes.md"));
    EXPECT_EQ(role(files, 1, "path").toString(), dir.filePath(QStringLiteral("notes.md")));
    EXPECT_EQ(role(media, 0, "path").toString(), dir.filePath(QStringLiteral("p.jpg")));
    EXPECT_EQ(role(media, 0, "isVideo").toBool(), false);
    EXPECT_EQ(role(media, 0, "isLivePhoto").toBool(), false);
    // Media tiles carry a colour as a # string, unlike the uncoloured folder row.
    EXPECT_TRUE(role(media, 0, "iconColor").toString().startsWith(QLatin1Char('#')));
}

// Each add yields exactly one toast: success with the count, or info when the path was already
// selected. noticeId is 0 after the first toast, so the notice is cleared once it has been shown.
TEST_F(TransferPageControllerTest, NoticesBecomeOneToastEachAndAreCleared) {
    addPaths({dir.filePath(QStringLiteral("a.txt"))});
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, AppToastKind::success);
    EXPECT_EQ(toasts[0].message, QStringLiteral("Added 1 item"));
    EXPECT_EQ(selection->noticeId(), 0);
    addPaths({dir.filePath(QStringLiteral("a.txt"))});
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[1].kind, AppToastKind::info);
    EXPECT_EQ(toasts[1].message, QStringLiteral("No new items added"));
}

TEST_F(TransferPageControllerTest, TextOnlySendToastsTheTargetAndClearsWithoutItsNotice) {
    selection->setClipboardText(QStringLiteral("hello"));
    selection->selectDevice(QStringLiteral("mac"));
    // Drops any toasts from setup, so only the send's own toast is counted; later tests clear them
    // for the same reason.
    toasts.clear();
    // A text-only send goes through sendText alone. It clears the text, the device choice and the
    // sending flag, and reports one transfer_intent with zero files and the target's platform.
    ASSERT_TRUE(task_runner::run(controller->onSendTap()));
    ASSERT_EQ(sentTexts.size(), 1u);
    EXPECT_EQ(sentTexts[0], std::make_pair(QStringLiteral("mac"), QStringLiteral("hello")));
    EXPECT_TRUE(sentParams.empty());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Sent to MacBook")});
    EXPECT_FALSE(selection->hasSelectedResources());
    EXPECT_EQ(selection->selectedDeviceId(), QString());
    EXPECT_FALSE(selection->isSending());
    const auto intents = sink.named(QStringLiteral("transfer_intent"));
    ASSERT_EQ(intents.size(), 1u);
    EXPECT_EQ((*intents[0])["source"], "desktop_send_clipboard");
    EXPECT_EQ((*intents[0])["files"], 0);
    EXPECT_EQ((*intents[0])["dest_platform"], "macos");
}

// A text pasted while a send runs is not what the send took: its success leaves it selected.
TEST_F(TransferPageControllerTest, TextPastedDuringASendOutlivesItsSuccess) {
    struct Case {
        const char* name;
        bool files;
        std::optional<QString> sentText;
        QString pasted;
        bool textStays;
    };
    const Case cases[] = {
        {"text replaced", false, QStringLiteral("hello"), QStringLiteral("later"), true},
        {"files and text, text replaced", true, QStringLiteral("hello"), QStringLiteral("later"),
         true},
        {"files, text added", true, std::nullopt, QStringLiteral("later"), true},
        {"the same text again", true, QStringLiteral("hello"), QStringLiteral("hello"), false},
    };
    // Each case starts from a cleared selection, so the text and files of one case cannot leak
    // into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task_runner::run(selection->clearSelection(false));
        if (c.files) {
            addPaths({dir.filePath(QStringLiteral("a.txt"))});
        }
        if (c.sentText) {
            selection->setClipboardText(*c.sentText);
        }
        selection->selectDevice(QStringLiteral("mac"));
        // Started but not run to its end, so the send is still sleeping when the paste lands.
        auto send = controller->onSendTap();
        ASSERT_TRUE(selection->isSending());
        clipboard->text = c.pasted;
        controller->paste();
        // After success, items and the device choice are always cleared. The text stays only when
        // the pasted text differs from what the send took, or when the send took no text.
        ASSERT_TRUE(task_runner::run(std::move(send)));
        EXPECT_EQ(selection->itemCount(), 0);
        EXPECT_EQ(selection->hasClipboardText(), c.textStays);
        EXPECT_EQ(selection->clipboardText(), c.textStays ? c.pasted : QString());
        EXPECT_EQ(selection->selectedDeviceId(), QString());
        EXPECT_FALSE(selection->isSending());
    }
}

// Files succeed but the text fails. The single error toast joins the file success and the text
// error, no transfer_intent is reported, and both items and text stay selected for another try.
// The params show the files went out with the device id and platform taken from the list.
TEST_F(TransferPageControllerTest, FilesSentButTextFailedKeepsTheSelection) {
    addPaths({dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))});
    selection->setClipboardText(QStringLiteral("hello"));
    selection->selectDevice(QStringLiteral("mac"));
    textSent = QStringLiteral("peer busy");
    toasts.clear();
    ASSERT_TRUE(task_runner::run(controller->onSendTap()));
    ASSERT_EQ(sentParams.size(), 1u);
    EXPECT_EQ(sentParams[0].resources.size(), 2);
    EXPECT_EQ(sentParams[0].deviceId, QStringLiteral("mac"));
    EXPECT_EQ(sentParams[0].platform, core2app_entity::PLATFORM_MACOS);
    EXPECT_TRUE(sink.named(QStringLiteral("transfer_intent")).empty());
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].kind, AppToastKind::error);
    EXPECT_EQ(toasts[0].message, QStringLiteral("Sent 2 files to MacBook; peer busy"));
    EXPECT_EQ(selection->itemCount(), 2);
    EXPECT_TRUE(selection->hasClipboardText());
    EXPECT_FALSE(selection->isSending());
}

// The toast for every mix of files and text, with each part failing or not; any failure makes it
// an error toast. For example, failed files with delivered text give "Send failed:", the device
// name, then "; text delivered".
TEST_F(TransferPageControllerTest, FailureTextsOfEachCombination) {
    struct Case {
        bool files;
        bool text;
        bool filesFail;
        bool textFail;
        QString toast;
    };
    const Case cases[] = {
        // The core's own text ("disk full") goes to the log; the toast names the device.
        {true, true, true, true, QStringLiteral("Send failed: MacBook; peer busy")},
        {true, true, true, false, QStringLiteral("Send failed: MacBook; text delivered")},
        {true, false, true, false, QStringLiteral("Send failed: MacBook")},
        {false, true, false, true, QStringLiteral("peer busy")},
        {true, true, false, false, QStringLiteral("Sent 2 items to MacBook; text delivered")},
        {true, false, false, false, QStringLiteral("Sent 2 items to MacBook")},
    };
    for (const Case& c : cases) {
        task_runner::run(selection->clearSelection(false));
        if (c.files) {
            addPaths(
                {dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))});
        }
        if (c.text) {
            selection->setClipboardText(QStringLiteral("hello"));
        }
        selection->selectDevice(QStringLiteral("mac"));
        // Set for each case before the tap; sendFiles reads fileResult only after its sleep.
        fileResult = c.filesFail
                         ? TransferSendResult(TransferSendFailure{
                               TransferSendFailureType::coreError, QStringLiteral("disk full")})
                         : TransferSendResult(TransferSent{2, QStringLiteral("MacBook")});
        textSent = c.textFail ? Result<void, QString>(QStringLiteral("peer busy"))
                              : Result<void, QString>::success();
        toasts.clear();
        ASSERT_TRUE(task_runner::run(controller->onSendTap()));
        ASSERT_EQ(toasts.size(), 1u) << c.toast.toStdString();
        EXPECT_EQ(toasts[0].message, c.toast);
        EXPECT_EQ(toasts[0].kind,
                  c.filesFail || c.textFail ? AppToastKind::error : AppToastKind::success);
        EXPECT_FALSE(selection->isSending());
    }
}

// A send the core refused for a reason it names: the toast says why and which entry, in the
// catalogue's words; never the core's own text, an error code's name or "FFI".
TEST_F(TransferPageControllerTest, ARefusedSendSaysWhyAndNamesTheEntry) {
    struct Case {
        core2app::RefusalReason reason;
        QString entry;
        QString toast;
    };
    const Case cases[] = {
        {core2app::REFUSAL_REASON_ENTRY_UNREADABLE, QStringLiteral("photos/secret.txt"),
         QStringLiteral("Send failed: photos/secret.txt can't be read. Make sure you may open it "
                        "and try again")},
        {core2app::REFUSAL_REASON_NAME_NOT_ALLOWED, QStringLiteral("docs/CON.txt"),
         QStringLiteral("Send failed: docs/CON.txt has a name other devices can't use. Rename it "
                        "and try again")},
        {core2app::REFUSAL_REASON_NAME_NOT_UTF8, QStringLiteral("odd/bad\\xFF.txt"),
         QStringLiteral("Send failed: odd/bad\\xFF.txt has characters in its name that can't be "
                        "sent. Rename it and try again")},
        {core2app::REFUSAL_REASON_PATH_TOO_LONG, QStringLiteral("deep/a/b"),
         QStringLiteral("Send failed: deep/a/b is in folders too deep to be sent. Move it higher "
                        "up and try again")},
        {core2app::REFUSAL_REASON_ENTRY_MISSING, QStringLiteral("gone.txt"),
         QStringLiteral("Send failed: gone.txt is no longer there")},
        {core2app::REFUSAL_REASON_TOO_MANY_FILES, QString(),
         QStringLiteral("Send failed: too many files for one transfer. Send them in smaller "
                        "groups")},
        // A reason this build does not know: the device, as without one.
        {static_cast<core2app::RefusalReason>(99), QStringLiteral("x"),
         QStringLiteral("Send failed: MacBook")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast.toStdString());
        task_runner::run(selection->clearSelection(false));
        addPaths({dir.filePath(QStringLiteral("a.txt"))});
        selection->selectDevice(QStringLiteral("mac"));
        // The core text is made to look raw, so the checks below show none of it reaches the
        // toast. The refusal carries its reason as an int, together with the entry the message
        // names.
        fileResult = TransferSendFailure{
            TransferSendFailureType::coreError,
            QStringLiteral("FFI error: PARAM_ERROR, cannot send: name cannot be sent: x"),
            CoreRefusal{static_cast<int>(c.reason), c.entry}};
        toasts.clear();
        ASSERT_TRUE(task_runner::run(controller->onSendTap()));
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].kind, AppToastKind::error);
        EXPECT_EQ(toasts[0].message, c.toast);
        EXPECT_FALSE(toasts[0].message.contains(u"FFI"));
        EXPECT_FALSE(toasts[0].message.contains(u"ERROR"));
        // Nothing was lost: the selection stays for another try.
        EXPECT_EQ(selection->itemCount(), 1);
    }
}

// A device that went away: the toast names it and says it is offline, never the core's text.
TEST_F(TransferPageControllerTest, ASendToADeviceThatWentOfflineSaysSoInWords) {
    struct Case {
        const char* name;
        bool files;
        bool text;
        QString coreText;
        bool listSaysOffline;
    };
    const QString notConnected = QStringLiteral(
        "FFI error: SYSTEM_ERROR, cannot send to 83ee929d-5c1e: device is not connected");
    const Case cases[] = {
        {"files, the core says so", true, false, notConnected, false},
        {"files and text, the core says so", true, true, notConnected, false},
        {"files, the list says so", true, false, QStringLiteral("FFI error: SYSTEM_ERROR, x"),
         true},
        {"text, the list says so", false, true, QString(), true},
    };
    // Offline is learned either from the core's "device is not connected" text, or from the list
    // marking the target disconnected while the send runs; both give the same toast. The list is
    // republished each round, because one case leaves mac marked offline.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        task_runner::run(selection->clearSelection(false));
        controller->setDeviceState(DeviceListState(devices, DeviceListStatus::loaded, {}));
        if (c.files) {
            addPaths({dir.filePath(QStringLiteral("a.txt"))});
        }
        if (c.text) {
            selection->setClipboardText(QStringLiteral("hello"));
        }
        selection->selectDevice(QStringLiteral("mac"));
        fileResult = TransferSendFailure{TransferSendFailureType::coreError, c.coreText};
        // The text part fails with the core's text, or with a placeholder when the case has none.
        textSent =
            c.text ? Result<void, QString>(c.coreText.isEmpty() ? QStringLiteral("x") : c.coreText)
                   : Result<void, QString>::success();
        auto send = controller->onSendTap();
        // The list changes after the tap, while the fake send still sleeps, so the toast can only
        // say offline if the controller checks the list once the result arrives.
        if (c.listSaysOffline) {
            QList<LocalDeviceInfo> now = devices;
            now[0].connectionStatus = core2app_entity::CONNECTION_STATUS_DISCONNECTED;
            controller->setDeviceState(DeviceListState(now, DeviceListStatus::loaded, {}));
        }
        toasts.clear();
        ASSERT_TRUE(task_runner::run(std::move(send)));
        ASSERT_EQ(toasts.size(), 1u);
        EXPECT_EQ(toasts[0].kind, AppToastKind::error);
        EXPECT_EQ(toasts[0].message, QStringLiteral("Send failed: MacBook offline"));
        EXPECT_FALSE(selection->isSending());
    }
}

// The controller is destroyed mid-send, yet the send still runs to its end. No toast is shown, the
// selection's sending flag is reset so the button works again, and the item stays.
TEST_F(TransferPageControllerTest, LeavingThePageDuringASendShowsNothingAndFreesTheButton) {
    addPaths({dir.filePath(QStringLiteral("a.txt"))});
    selection->selectDevice(QStringLiteral("mac"));
    toasts.clear();
    auto send = controller->onSendTap();
    EXPECT_TRUE(selection->isSending());
    controller.reset();
    ASSERT_TRUE(task_runner::run(std::move(send)));
    EXPECT_TRUE(toasts.empty());
    EXPECT_FALSE(selection->isSending());
    EXPECT_EQ(selection->itemCount(), 1);
}

// An empty drop toasts and reports compose_result with result empty and source drop. x.bin is
// never written, yet dropping its path still adds one item.
TEST_F(TransferPageControllerTest, DropsWithoutPathsToastAndReport) {
    ASSERT_TRUE(task_runner::run(controller->handleDropPaths({})));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("No file path recognized")});
    const auto composed = sink.named(QStringLiteral("compose_result"));
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ((*composed[0])["result"], "empty");
    EXPECT_EQ((*composed[0])["source"], "drop");

    ASSERT_TRUE(
        task_runner::run(controller->handleDropPaths({dir.filePath(QStringLiteral("x.bin"))})));
    EXPECT_EQ(selection->itemCount(), 1);
}

// With nothing preset, each pick counts as a cancel under compose_result, the second with source
// folder, and the titles show both dialogs opened. Once files and a folder are set, both are
// added, and the directory sits at index 0 although it was picked second.
TEST_F(TransferPageControllerTest, ChoosersAddWhatWasChosenAndReportCancels) {
    ASSERT_TRUE(task_runner::run(controller->pickFilesTask()));
    ASSERT_TRUE(task_runner::run(controller->pickDirectoryTask()));
    const auto cancels = sink.named(QStringLiteral("compose_result"));
    ASSERT_EQ(cancels.size(), 2u);
    EXPECT_EQ((*cancels[0])["result"], "cancel");
    EXPECT_EQ((*cancels[1])["source"], "folder");
    EXPECT_EQ(selection->itemCount(), 0);
    EXPECT_EQ(chooser->titles,
              (QStringList{QStringLiteral("Choose files"), QStringLiteral("Choose a folder")}));

    chooser->files = {dir.filePath(QStringLiteral("a.txt"))};
    chooser->folder = dir.path();
    ASSERT_TRUE(task_runner::run(controller->pickFilesTask()));
    ASSERT_TRUE(task_runner::run(controller->pickDirectoryTask()));
    ASSERT_EQ(selection->itemCount(), 2);
    EXPECT_EQ(selection->state().items[0].kind(), TransferSelectedItemKind::directory);
}

// A chooser that throws gives one error toast per dialog and no compose_result, so a failure to
// open is not counted as a cancel.
TEST_F(TransferPageControllerTest, ChoosersThatCannotOpenToastAndAreNoCancel) {
    chooser->fails = true;
    toasts.clear();
    ASSERT_TRUE(task_runner::run(controller->pickFilesTask()));
    ASSERT_TRUE(task_runner::run(controller->pickDirectoryTask()));
    ASSERT_EQ(toasts.size(), 2u);
    EXPECT_EQ(toasts[0].kind, AppToastKind::error);
    EXPECT_EQ(toasts[0].message, QStringLiteral("Failed to choose files"));
    EXPECT_EQ(toasts[1].kind, AppToastKind::error);
    EXPECT_EQ(toasts[1].message, QStringLiteral("Failed to choose directory"));
    EXPECT_TRUE(sink.named(QStringLiteral("compose_result")).empty());
    EXPECT_EQ(selection->itemCount(), 0);
}

// An empty clipboard only toasts. Text that looks like a path is kept as clipboard text and is not
// added as an item.
TEST_F(TransferPageControllerTest, PasteTakesTheTextOrSaysTheClipboardIsEmpty) {
    ASSERT_TRUE(task_runner::run(controller->pasteFromClipboard()));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Clipboard is empty")});
    clipboard->text = QStringLiteral("/not/a/path/but/text");
    ASSERT_TRUE(task_runner::run(controller->pasteFromClipboard()));
    EXPECT_EQ(selection->clipboardText(), QStringLiteral("/not/a/path/but/text"));
    EXPECT_EQ(selection->itemCount(), 0);
}

TEST_F(TransferPageControllerTest, ManualRefreshLastsAtLeast600msAndIgnoresASecondTap) {
    // loadDevices itself advances the fake clock 100 ms, so after 499 more the 600 ms minimum is 1
    // ms short, and that last millisecond ends it.
    auto first = controller->manualRefresh();
    EXPECT_EQ(loads, 1);
    // The load took 100 ms: the rest of the 600 ms is waited out.
    clock.advance(FakeClock::ms(499));
    EXPECT_TRUE(controller->refreshing());
    clock.advance(FakeClock::ms(1));
    EXPECT_FALSE(controller->refreshing());
    ASSERT_TRUE(task_runner::run(std::move(first)));

    // While one runs, another tap does nothing.
    struct SlowDevices : DeviceListActions {
        explicit SlowDevices(int& loads) : loads(loads) {}
        QCoro::Task<void> loadDevices() override {
            ++loads;
            while (!release) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            }
        }
        QCoro::Task<CoreStatus> deleteOfflineDevice(LocalDeviceInfo) override { co_return {}; }
        int& loads;
        bool release = false;
    } slow(loads);
    // A second controller with the same fakes but the slow device actions.
    TransferPageController slowController(dependencies());
    slowController.useDeviceActions(slow);
    // Its load done, the rest of the 600 ms passes on the fake clock.
    auto finish = [&](QCoro::Task<void> refresh) {
        // Spins the event loop in real time until a timer is pending on the fake clock, then
        // advances the clock past the 600 ms.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.pendingTimers() > 0; }));
        clock.advance(FakeClock::ms(600));
        ASSERT_TRUE(task_runner::run(std::move(refresh)));
    };
    auto running = slowController.manualRefresh();
    EXPECT_TRUE(slowController.refreshing());
    // The second tap finishes at once without a load: loads is 2, one from the first controller
    // and one from this controller's running refresh.
    ASSERT_TRUE(task_runner::run(slowController.manualRefresh()));
    EXPECT_EQ(loads, 2);
    slow.release = true;
    finish(std::move(running));
    EXPECT_FALSE(slowController.refreshing());

    // A refresh that ends in an error shows its message once.
    finish(slowController.manualRefresh());
    slowController.setDeviceState(
        DeviceListState(devices, DeviceListStatus::error, QStringLiteral("core gone")));
    // qWaitFor spins the event loop until the error toast has arrived.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !toasts.empty(); }));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("core gone")});
}

// Declining deletes nothing; the question names the device, not its id. Accepting deletes by id,
// clears the chosen device and toasts. A failed delete and an id not in the list each give their
// own error toast.
TEST_F(TransferPageControllerTest, DeletingTheChosenOfflineDeviceClearsTheChoice) {
    addPaths({dir.filePath(QStringLiteral("a.txt"))});
    selection->selectDevice(QStringLiteral("old"));
    toasts.clear();

    confirmAnswer = false;
    ASSERT_TRUE(task_runner::run(controller->confirmAndDeleteOfflineDevice(QStringLiteral("old"))));
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("Remove Old PC?")});
    EXPECT_TRUE(deleted.empty());

    confirmAnswer = true;
    ASSERT_TRUE(task_runner::run(controller->confirmAndDeleteOfflineDevice(QStringLiteral("old"))));
    EXPECT_EQ(deleted, std::vector<QString>{QStringLiteral("old")});
    EXPECT_EQ(selection->selectedDeviceId(), QString());
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Deleted Old PC")});

    toasts.clear();
    deleteError = CoreError(CoreErrorCode::callFailure);
    ASSERT_TRUE(task_runner::run(controller->confirmAndDeleteOfflineDevice(QStringLiteral("old"))));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Failed to delete device")});

    toasts.clear();
    ASSERT_TRUE(
        task_runner::run(controller->confirmAndDeleteOfflineDevice(QStringLiteral("gone"))));
    EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("Device not found")});
}

// A tap while nothing is pending neither selects nor reports. Once text is pending, two taps on
// the same device select it, then deselect it, and each tap is reported as peer_select.
TEST_F(TransferPageControllerTest, DeviceTapReportsAndToggles) {
    controller->tapDevice(QStringLiteral("mac"));
    EXPECT_TRUE(sink.named(QStringLiteral("peer_select")).empty());  // nothing chosen yet
    selection->setClipboardText(QStringLiteral("x"));
    controller->tapDevice(QStringLiteral("mac"));
    controller->tapDevice(QStringLiteral("mac"));
    const auto picks = sink.named(QStringLiteral("peer_select"));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ((*picks[0])["action"], "select");
    EXPECT_EQ((*picks[1])["action"], "deselect");
    EXPECT_EQ(selection->selectedDeviceId(), QString());
}

// Every dependency a page needs is a reference handed in when it is made: none can be left out.
static_assert(!std::is_default_constructible_v<TransferPageController::Dependencies>);
// Neither class can be built from a parent alone, so neither can be made without its dependencies.
static_assert(!std::is_constructible_v<TransferPageController, QObject*>);
static_assert(!std::is_constructible_v<SendPageContext, QObject*>);

// SendPageContext gives no controller for a null page, and a separate controller for each page,
// parented to that page. Both pages see an empty loaded list, yet peer_select is reported once,
// through the HabitRumReporter shared in the dependencies.
TEST_F(TransferPageControllerTest,
       EachPageOwnsItsControllerAndAnEmptyListIsReportedOncePerSession) {
    TransferPageController::Dependencies shared = dependencies();
    shared.habit = std::make_shared<HabitRumReporter>(sink);
    const SendPageContext pages(shared);
    EXPECT_EQ(pages.controller(nullptr), nullptr);
    QObject firstPage;
    QObject secondPage;
    TransferPageController* first = pages.controller(&firstPage);
    TransferPageController* second = pages.controller(&secondPage);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->parent(), &firstPage);
    EXPECT_EQ(second->parent(), &secondPage);
    first->setDeviceState(DeviceListState({}, DeviceListStatus::loaded, {}));
    second->setDeviceState(DeviceListState({}, DeviceListStatus::loaded, {}));
    EXPECT_EQ(sink.named(QStringLiteral("peer_select")).size(), 1u);
}

// The selection is the context's own: one for every page, kept when a page goes, and it reports
// to the telemetry the context was handed.
TEST_F(TransferPageControllerTest, TheSelectionIsTheContextsOwnAndReportsToItsTelemetry) {
    const SendPageContext pages(dependencies());
    TransferSelectionController* shared = pages.selection();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->parent(), &pages);
    {
        QObject page;
        pages.controller(&page)->setSelection(shared);
    }
    ASSERT_TRUE(task_runner::run(shared->addPaths({dir.path()}, QStringLiteral("目录"), true)));
    QCoreApplication::processEvents();
    EXPECT_EQ(shared->itemCount(), 1);
    const auto composed = sink.named(QStringLiteral("compose_result"));
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ((*composed[0])["folder_count"], 1);
}

// The choosers are made in the controller's QML engine: a controller made for a page made by QML
// must reach that page's engine, or "Add files" and "Add folder" only report a failure.
TEST_F(TransferPageControllerTest, AControllerMadeForAPageIsInThePagesEngine) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // An empty QtObject is enough to give the page a QML context in this engine.
    component.setData("import QtQml\nQtObject {}", QUrl());
    std::unique_ptr<QObject> page(component.create());
    ASSERT_NE(page, nullptr) << qPrintable(component.errorString());
    const SendPageContext pages(dependencies());
    TransferPageController* controller = pages.controller(page.get());
    ASSERT_NE(controller, nullptr);
    // qmlEngine reads the engine from the object's QML context, so the controller must have been
    // given a context from its page.
    EXPECT_EQ(qmlEngine(controller), &engine);
}

}  // namespace
