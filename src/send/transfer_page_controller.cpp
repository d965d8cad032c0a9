/*
 * Drives the send page for QML: it follows a selection controller and a device list model set from
 * the view, derives the send label, blocking text and enabled state from them, and runs each user
 * action as a coroutine. The public void methods start those coroutines without awaiting them, and
 * each coroutine guards with a QPointer after every co_await, because the page may go while a
 * dialog, the core or a send is still pending. deviceState_ is a cached copy of the model's state,
 * and all lookups by device id read it. Outcomes reach the user only as toasts, and habits go to
 * the habit reporter.
 */
#include "transfer_page_controller.h"

#include <QQmlEngine>
#include <QTimer>

#include <exception>
#include <string>
#include <utility>

#include "common/logger/app_logger.h"
#include "common/time/time_limit.h"
#include "desktop_clipboard_service.h"
#include "monitoring/habit_rum_reporter.h"
#include "platform/platform_helper.h"
#include "send/transfer/core_refusal_texts.h"
#include "send/transfer/phone_rules.h"
#include "send/transfer/transfer_send_use_case.h"
#include "ui/choosers/path_chooser.h"
#include "ui/choosers/quick_dialog_path_chooser.h"
#include "ui/dialog/danger_confirm.h"
#include "ui/toast/toast_sink.h"

namespace {

// Text from UTF-8; GCC 12 cannot take QStringLiteral inside coroutines.
QString L(const char* text) {
    return QString::fromUtf8(text);
}

// manualRefresh keeps its spinner up at least this long, even when devices load faster.
constexpr auto kMinimumRefresh = std::chrono::milliseconds(600);

// Source labels passed to addPaths, one for each way of adding paths: the file dialog, the folder
// dialog and a drop.
constexpr QStringView kSourceFiles = u"文件";
constexpr QStringView kSourceFolder = u"目录";
constexpr QStringView kSourceDrop = u"拖拽";

std::string toStd(const QString& text) {
    return text.toStdString();
}

}  // namespace

TransferPageController::TransferPageController(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {
    // habit_ and the clipboard fall back to default implementations when none were injected; the
    // translator signal re-emits viewChanged so every translated label is read again.
    telemetry_ = &dependencies_.telemetry;
    habit_ = dependencies_.habit ? dependencies_.habit
                                 : std::make_shared<HabitRumReporter>(dependencies_.telemetry);
    if (!dependencies_.clipboard) {
        dependencies_.clipboard = std::make_shared<SystemDesktopClipboardService>();
    }
    connect(&texts_, &Translator::translationsChanged, this, &TransferPageController::viewChanged);
}

TransferPageController::~TransferPageController() = default;

void TransferPageController::setSelection(TransferSelectionController* selection) {
    if (selection_ == selection) {
        return;
    }
    if (selection_) {
        disconnect(selection_, nullptr, this, nullptr);
    }
    selection_ = selection;
    if (selection_) {
        // The current notice id is recorded on attach, so a notice already pending is not toasted
        // again.
        previousNoticeId_ = selection_->noticeId();
        connect(selection_, &TransferSelectionController::stateChanged, this,
                &TransferPageController::onSelectionState);
    }
    emit selectionChanged();
    emit viewChanged();
}

void TransferPageController::setDevices(DeviceListModel* devices) {
    if (devices_ == devices) {
        return;
    }
    if (devices_) {
        disconnect(devices_, nullptr, this, nullptr);
    }
    devices_ = devices;
    if (devices_) {
        // The lambda's context object is this, so the connection ends with the controller; the
        // state is synced at once rather than waiting for the next change.
        connect(devices_, &DeviceListModel::stateChanged, this,
                [this] { setDeviceState(devices_->state()); });
        setDeviceState(devices_->state());
    }
    emit devicesChanged();
}

void TransferPageController::setWindow(QWindow* window) {
    if (window_ != window) {
        window_ = window;
        emit windowChanged();
    }
}

void TransferPageController::setDeviceState(const DeviceListState& state) {
    deviceState_ = state;
    emit viewChanged();

    const bool loading = state.status() == DeviceListStatus::loading;
    // nearbyEmpty is reported on every non-loading state with no devices, not only the first.
    if (!loading && state.devices().isEmpty()) {
        habit_->nearbyEmpty();
    }
    // awaitingRefreshResult_ is set only by manualRefresh; the first non-loading state after it
    // ends the wait, and only an error with a message toasts, posted to the event loop by a
    // zero-delay timer.
    if (awaitingRefreshResult_ && !loading) {
        awaitingRefreshResult_ = false;
        const QString message = state.errorMessage().value_or(QString());
        if (state.status() == DeviceListStatus::error && !message.isEmpty()) {
            QTimer::singleShot(0, this, [this, message] { toast(AppToastKind::error, message); });
        }
    }
}

void TransferPageController::onSelectionState() {
    if (!selection_) {
        return;
    }
    emit viewChanged();
    const TransferSelectionState& state = selection_->state();
    // Id 0 means no notice. previousNoticeId_ is updated before the toast, so a notice is shown
    // once per id and cleared after it was shown.
    const qint64 noticeId = state.notice ? state.notice->id : 0;
    const qint64 previous = previousNoticeId_;
    previousNoticeId_ = noticeId;
    if (state.notice && noticeId != previous) {
        const TransferNotice notice = *state.notice;
        const AppToastKind kind = notice.kind == TransferNoticeKind::success ? AppToastKind::success
                                  : notice.kind == TransferNoticeKind::error ? AppToastKind::error
                                                                             : AppToastKind::info;
        toast(kind, notice.message);
        selection_->clearNotice();
    }
}

std::optional<LocalDeviceInfo> TransferPageController::deviceById(const QString& deviceId) const {
    for (const LocalDeviceInfo& device : deviceState_.devices()) {
        if (device.deviceId == deviceId) {
            return device;
        }
    }
    return std::nullopt;
}

// Blocks only when the selected device is in the cached list, its platform does not take folders,
// and at least one directory is selected; an unknown device never blocks.
bool TransferPageController::isBlocked() const {
    if (!selection_ || !selection_->state().selectedDeviceId) {
        return false;
    }
    const auto target = deviceById(*selection_->state().selectedDeviceId);
    if (!target || takesFolders(target->platform)) {
        return false;
    }
    for (const TransferSelectedItem& item : selection_->state().items) {
        if (item.kind() == TransferSelectedItemKind::directory) {
            return true;
        }
    }
    return false;
}

QString TransferPageController::sendLabel() const {
    texts_.revision();
    if (!selection_ || !selection_->state().clipboardText) {
        return texts_.t(L("common.send"));
    }
    const qsizetype count = selection_->state().items.size();
    if (count == 0) {
        return texts_.t(L("desktopTransfer.sendClipboardText"));
    }
    return texts_.t(L("desktopTransfer.sendFilesAndTextLabel"), {{L("count"), count}});
}

QString TransferPageController::blockingText() const {
    return isBlocked() ? texts_.t(L("desktopTransfer.directoryToMobileBlocked")) : QString();
}

// Sending needs all four: a selection, its own canSend, no folder block, and the target known and
// online.
bool TransferPageController::sendEnabled() const {
    return selection_ && selection_->canSend() && !isBlocked() && targetOnline();
}

bool TransferPageController::targetOnline() const {
    if (!selection_ || !selection_->state().selectedDeviceId) {
        return false;
    }
    const auto target = deviceById(*selection_->state().selectedDeviceId);
    return target && target->isOnline();
}

void TransferPageController::toast(AppToastKind kind, const QString& message) const {
    dependencies_.toasts.toast(kind, message);
}

Clock& TransferPageController::clock() const {
    return dependencies_.clock;
}

// Created on first use with the window set at that moment; a later setWindow does not reach an
// existing chooser.
std::shared_ptr<PathChooser> TransferPageController::chooser() {
    if (!dependencies_.chooser) {
        dependencies_.chooser = std::make_shared<QuickDialogPathChooser>(
            qmlEngine(this), window_, ChooserStartFolder::sendPage());
    }
    return dependencies_.chooser;
}

// Prefers the device model; without either source it does nothing, while deleteOfflineDevice
// reports callFailure.
QCoro::Task<void> TransferPageController::loadDevices() {
    if (devices_) {
        co_await devices_->loadDevices();
    } else if (deviceActions_ != nullptr) {
        co_await deviceActions_->loadDevices();
    }
}

QCoro::Task<CoreStatus> TransferPageController::deleteOfflineDevice(LocalDeviceInfo device) {
    if (devices_) {
        co_return co_await devices_->deleteOfflineDevice(std::move(device));
    }
    if (deviceActions_ != nullptr) {
        co_return co_await deviceActions_->deleteOfflineDevice(std::move(device));
    }
    co_return CoreError(CoreErrorCode::callFailure);
}

QCoro::Task<void> TransferPageController::onSendTap() {
    QPointer<TransferSelectionController> selection = selection_;
    if (!selection) {
        co_return;
    }
    QPointer<TransferPageController> self(this);
    // Works on a copy taken at tap time, so changes to the selection during the send do not alter
    // what is sent or reported.
    const TransferSelectionState snapshot = selection->state();
    const std::optional<LocalDeviceInfo> target =
        snapshot.selectedDeviceId ? deviceById(*snapshot.selectedDeviceId) : std::nullopt;
    const bool hasFiles = !snapshot.items.isEmpty();
    const bool hasText = snapshot.clipboardText.has_value();
    const QString targetName = target ? target->name : texts_.t(L("desktopTransfer.targetDevice"));
    const std::optional<core2app_entity::DevicePlatform> platform =
        target ? std::optional(target->platform) : std::nullopt;

    int fileCount = 0;
    int mediaCount = 0;
    int folderCount = 0;
    // Image and video both count as media: 2 files, 1 image, 1 folder and clipboard text give
    // fileCount 2, mediaCount 1 and folderCount 1.
    for (const TransferSelectedItem& item : snapshot.items) {
        if (item.kind() == TransferSelectedItemKind::file) {
            ++fileCount;
        } else if (item.kind() == TransferSelectedItemKind::directory) {
            ++folderCount;
        } else {
            ++mediaCount;
        }
    }
    const QString payload =
        HabitRumReporter::inferPayload(fileCount, hasText, mediaCount, folderCount);

    // The transfer_intent record is written here only for a text-only send.
    if (!hasFiles && hasText) {
        RumFields fields = RumFields::object();
        fields["flow_id"] = toStd(telemetry_->newFlowId());
        fields["side"] = "send";
        fields["source"] = "desktop_send_clipboard";
        fields["files"] = 0;
        fields["payload"] = toStd(payload);
        fields["dest_platform"] = toStd(HabitRumReporter::platformName(platform));
        telemetry_->reportLog(L("transfer_intent"), std::move(fields));
    }

    // The sender outlives the page: the sends may finish after it went.
    TransferSender& sender = dependencies_.sender;
    selection->setSending(true);
    std::optional<TransferSendResult> fileResult;
    Result<void, QString> textSent;
    try {
        // The lambdas capture this coroutine's locals by reference; both are awaited before those
        // locals go, so the references stay valid.
        auto filePart = [&]() -> QCoro::Task<std::optional<TransferSendResult>> {
            if (!hasFiles) {
                co_return std::nullopt;
            }
            TransferSendParams params;
            for (const TransferSelectedItem& item : snapshot.items) {
                params.resources.append(item.toResource());
            }
            if (target) {
                params.deviceId = target->deviceId;
                params.deviceName = target->name;
                params.platform = target->platform;
            }
            params.payload = payload;
            co_return co_await sender.sendFiles(std::move(params));
        };
        auto textPart = [&]() -> QCoro::Task<Result<void, QString>> {
            if (!hasText) {
                co_return Result<void, QString>::success();
            }
            const std::optional<QString> deviceId =
                target ? std::optional(target->deviceId) : std::nullopt;
            co_return co_await sender.sendText(deviceId, *snapshot.clipboardText);
        };
        // Both parts run at once.
        auto fileTask = filePart();
        auto textTask = textPart();
        fileResult = co_await std::move(fileTask);
        textSent = co_await std::move(textTask);
    } catch (...) {
        if (selection) {
            selection->setSending(false);
        }
        throw;
    }

    // When the page went during the send, only the sending flag is reset; no toast is shown.
    if (!self) {
        if (selection) {
            selection->setSending(false);
        }
        co_return;
    }
    const bool filesOk = !hasFiles || (fileResult && fileResult->ok());
    const bool textOk = !hasText || textSent.ok();
    // Items counted by the core; 0 when files failed or were not sent.
    const qint64 count = fileResult && fileResult->ok() ? fileResult->value().itemCount : 0;
    if (filesOk && textOk) {
        QString message;
        if (hasFiles && hasText) {
            message = texts_.t(L("desktopTransfer.sentFilesAndText"),
                               {{L("count"), count}, {L("name"), targetName}});
        } else if (hasText) {
            message = texts_.t(L("home.sentTextTo"), {{L("name"), targetName}});
        } else {
            // A files-only success names the device the core reported, otherwise the name looked
            // up at tap time.
            message = texts_.t(
                L("desktopTransfer.sentItemsTo"),
                {{L("count"), count},
                 {L("name"),
                  fileResult && fileResult->ok() ? fileResult->value().deviceName : targetName}});
        }
        toast(AppToastKind::success, message);
        if (selection) {
            // The selection is checked again after the await, since it may have gone while
            // clearing.
            co_await selection->clearSent(snapshot.clipboardText);
        }
        if (selection) {
            selection->setSending(false);
        }
        co_return;
    }

    // The catalogue text stands in when the text part gave an empty error or did not fail.
    const QString textFailure = textSent.hasError() && !textSent.error().isEmpty()
                                    ? textSent.error()
                                    : texts_.t(L("home.sendClipboardTextFailed"));
    // The core's own text is for the log; a person reads why in words of the catalogue, or the
    // device when the core did not say.
    const bool coreRefused = fileResult && fileResult->hasError() &&
                             fileResult->error().type == TransferSendFailureType::coreError;
    const QString coreText =
        coreRefused ? fileResult->error().message.value_or(QString()) : QString();
    const std::optional<CoreRefusal> refusal =
        coreRefused ? fileResult->error().refusal : std::nullopt;
    if (coreRefused) {
        logger().warn(QStringLiteral("send to a device failed"), coreText);
    }
    // Looked up again because the device list may have changed during the send.
    const std::optional<LocalDeviceInfo> targetNow =
        snapshot.selectedDeviceId ? deviceById(*snapshot.selectedDeviceId) : std::nullopt;
    // Offline when the core's refusal or its text says not connected, or when the cached list now
    // shows the target offline. This toast replaces every other failure message, including the
    // text part's.
    const bool offline = (coreRefused && ((refusal && refusedAsNotConnected(*refusal)) ||
                                          coreText.contains(u"not connected"))) ||
                         (targetNow && !targetNow->isOnline());
    if (offline) {
        toast(AppToastKind::error,
              texts_.t(
                  L("desktopTransfer.sendFailedReason"),
                  {{L("reason"), QString(targetName + u' ' + texts_.t(L("home.statusOffline")))}}));
        if (selection) {
            selection->setSending(false);
        }
        co_return;
    }
    const std::optional<QString> whyKey = refusal ? coreRefusalTextKey(*refusal) : std::nullopt;
    // The refusal's catalogue text with its entry name when one exists, otherwise just the device
    // name.
    const QString why =
        whyKey ? texts_.t(*whyKey, {{L("name"), refusal->entry}}) : QString(targetName);
    // Empty only when no file part ran, and then it is never shown.
    const QString fileFailure =
        coreRefused  ? texts_.t(L("desktopTransfer.sendFailedReason"), {{L("reason"), why}})
        : fileResult ? transferSendFailureMessage(*fileResult)
                     : QString();
    QString message;
    // With both parts: both failed gives the combined text; files sent but text failed names the
    // count and device; otherwise the files failed and the text was delivered.
    if (hasFiles && hasText) {
        if (!filesOk && !textOk) {
            message = texts_.t(L("home.combinedFailure"),
                               {{L("fileError"), fileFailure}, {L("textError"), textFailure}});
        } else if (!textOk) {
            message = texts_.t(
                L("home.sentFilesTextFailed"),
                {{L("count"), count}, {L("name"), targetName}, {L("textError"), textFailure}});
        } else {
            message = texts_.t(L("home.fileFailTextDelivered"), {{L("fileError"), fileFailure}});
        }
    } else if (hasFiles) {
        message = fileFailure;
    } else {
        message = textFailure;
    }
    toast(AppToastKind::error, message);
    if (selection) {
        selection->setSending(false);
    }
}

QCoro::Task<void> TransferPageController::pickFilesTask() {
    QPointer<TransferPageController> self(this);
    // habit and dialogs are held by shared pointer, so cancel can still be reported and the
    // chooser stays alive through the await even if the page goes.
    const std::shared_ptr<HabitRumReporter> habit = habit_;
    try {
        const std::shared_ptr<PathChooser> dialogs = chooser();
        const QStringList paths =
            co_await dialogs->chooseFiles(texts_.t(L("desktopTransfer.chooseFilesDialogTitle")));
        // A closed page or an empty choice both count as a cancel.
        if (!self || paths.isEmpty()) {
            habit->composeResult(L("cancel"), L("files"));
            co_return;
        }
        if (selection_) {
            // selection_ is read only after the self check, since the dialog may have outlasted
            // the page.
            co_await selection_->addPaths(paths, kSourceFiles.toString());
        }
    } catch (const std::exception&) {
        if (self) {
            toast(AppToastKind::error, texts_.t(L("desktopTransfer.pickFilesFailed")));
        }
    }
}

QCoro::Task<void> TransferPageController::pickDirectoryTask() {
    QPointer<TransferPageController> self(this);
    const std::shared_ptr<HabitRumReporter> habit = habit_;
    try {
        const std::shared_ptr<PathChooser> dialogs = chooser();
        const QString path = co_await dialogs->chooseFolder(
            texts_.t(L("desktopTransfer.chooseDirectoryDialogTitle")));
        if (!self || path.isEmpty()) {
            habit->composeResult(L("cancel"), L("folder"));
            co_return;
        }
        if (selection_) {
            const QStringList paths(path);
            co_await selection_->addPaths(paths, kSourceFolder.toString(), true);
        }
    } catch (const std::exception&) {
        if (self) {
            toast(AppToastKind::error, texts_.t(L("desktopTransfer.pickDirectoryFailed")));
        }
    }
}

// An empty drop is reported as empty and toasted instead of reaching the selection.
QCoro::Task<void> TransferPageController::handleDropPaths(QStringList paths) {
    if (paths.isEmpty()) {
        habit_->composeResult(L("empty"), L("drop"));
        toast(AppToastKind::error, texts_.t(L("desktopTransfer.noPathRecognized")));
        co_return;
    }
    if (QPointer<TransferSelectionController> selection = selection_) {
        co_await selection->addPaths(std::move(paths), kSourceDrop.toString());
    }
}

QCoro::Task<void> TransferPageController::pasteFromClipboard() {
    QPointer<TransferPageController> self(this);
    // Held by shared pointer so the clipboard service outlives the read even if the page goes.
    std::shared_ptr<DesktopClipboardService> clipboard = dependencies_.clipboard;
    try {
        const ClipboardPastePayload payload = co_await clipboard->readClipboardPayload();
        if (!self || !selection_) {
            co_return;
        }
        co_await selection_->addPathsFromClipboardText(payload.text);
    } catch (const std::exception&) {
        if (self) {
            toast(AppToastKind::error, texts_.t(L("desktopTransfer.pasteFailed")));
        }
    }
}

QCoro::Task<void> TransferPageController::manualRefresh() {
    // A refresh already running makes this call a no-op.
    if (refreshing_) {
        co_return;
    }
    QPointer<TransferPageController> self(this);
    awaitingRefreshResult_ = true;
    refreshing_ = true;
    emit refreshingChanged();
    const qint64 started = clock().monotonicMs();
    co_await loadDevices();
    if (!self) {
        co_return;
    }
    const qint64 elapsed = clock().monotonicMs() - started;
    // Pads to the minimum: a load of 250 ms waits a further 350 ms before the spinner stops.
    if (elapsed < kMinimumRefresh.count()) {
        co_await delayFor(clock(), std::chrono::milliseconds(kMinimumRefresh.count() - elapsed));
    }
    if (!self) {
        co_return;
    }
    refreshing_ = false;
    emit refreshingChanged();
}

QCoro::Task<void> TransferPageController::confirmAndDeleteOfflineDevice(QString deviceId) {
    // Looked up before the dialog; the copy is used after it, even if the list changed meanwhile.
    const std::optional<LocalDeviceInfo> device = deviceById(deviceId);
    if (!device) {
        toast(AppToastKind::error, texts_.t(L("desktopTransfer.deviceNotFound")));
        co_return;
    }
    QPointer<TransferPageController> self(this);
    const QString title = texts_.t(L("desktopTransfer.removeDeviceTitle"));
    const QString message =
        texts_.t(L("desktopTransfer.removeDeviceMessage"), {{L("name"), device->name}});
    const QString cancel = texts_.t(L("common.cancel"));
    const QString confirm = texts_.t(L("common.delete"));
    // The dialog outlives the page.
    DangerConfirm& ask = dependencies_.confirm;
    const bool confirmed = co_await ask.confirmDanger(title, message, cancel, confirm);
    if (!confirmed || !self) {
        co_return;
    }
    const CoreStatus deleted = co_await deleteOfflineDevice(*device);
    if (!self) {
        co_return;
    }
    if (deleted) {
        // A removed device that was selected is deselected so the send target does not point at
        // it.
        if (selection_ && selection_->state().selectedDeviceId == device->deviceId) {
            selection_->clearSelectedDevice();
        }
        toast(AppToastKind::success,
              texts_.t(L("home.deviceDeleted"), {{L("name"), device->name}}));
        co_return;
    }
    // The core's message is shown when it has one, else the catalogue text.
    const auto& reason = deleted.error().message;
    toast(AppToastKind::error,
          reason && !reason->isEmpty() ? *reason : texts_.t(L("home.deleteDeviceFailed")));
}

void TransferPageController::send() {
    // Checked again here, so a call from the view cannot send while sending is disabled.
    if (sendEnabled()) {
        onSendTap();
    }
}

void TransferPageController::pickFiles() {
    pickFilesTask();
}

void TransferPageController::pickDirectory() {
    pickDirectoryTask();
}

void TransferPageController::dropPaths(const QStringList& paths) {
    handleDropPaths(paths);
}

void TransferPageController::paste() {
    pasteFromClipboard();
}

void TransferPageController::refresh() {
    manualRefresh();
}

void TransferPageController::tapDevice(const QString& deviceId) {
    // Taps are ignored until something is selected to send.
    if (!selection_ || !selection_->hasSelectedResources()) {
        return;
    }
    const auto device = deviceById(deviceId);
    const bool chosen = selection_->state().selectedDeviceId == deviceId;
    // The reported action is deselect when the tapped device is already the chosen one; the device
    // count comes from the cached list.
    habit_->peerSelect(
        chosen ? L("deselect") : L("select"), static_cast<int>(deviceState_.devices().size()),
        HabitRumReporter::platformName(device ? std::optional(device->platform) : std::nullopt));
    selection_->selectDevice(deviceId);
}

void TransferPageController::deleteDevice(const QString& deviceId) {
    confirmAndDeleteOfflineDevice(deviceId);
}

void TransferPageController::removeItem(const QString& path) {
    if (selection_) {
        selection_->remove(path);
    }
}

void TransferPageController::removeClipboardText() {
    if (selection_) {
        selection_->removeClipboardText();
    }
}

void TransferPageController::reveal(const QString& path) {
    if (selection_) {
        selection_->reveal(path);
    }
}

void TransferPageController::clearSelection() {
    if (selection_) {
        selection_->clear(true);
    }
}

void TransferPageController::expandMedia() {
    if (selection_) {
        selection_->setMediaExpanded();
    }
}
