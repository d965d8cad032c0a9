/*
 * Turns incoming-transfer events into prompts shown one at a time and sends the user's answer to
 * the core. A new-record event starts an intake that reads the record and the sender's device,
 * queues a prompt for a pending transfer and drains the queue. A record-change event rereads the
 * record and drops its prompt once it no longer waits. accept, reject and dismiss act on the
 * active prompt, and closing it schedules the next one through the injected next-frame hook. Each
 * coroutine keeps a QPointer to the controller and stops if the controller was destroyed while it
 * waited.
 */
#include "prompts/desktop_incoming_prompt_controller.h"

#include "ui/toast/toast_sink.h"

#include <algorithm>

#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include "bridge/core_events.h"
#include "bridge/core_requests.h"
#include "bridge/proto_enum.h"
#include "common/logger/app_logger.h"
#include "common/text/shown_name.h"
#include "core2app/entity/device.pb.h"
#include "core2app/entity/record.pb.h"
#include "i18n/fallback_texts.h"
#include "media/preview/receive_record_helper.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_monitor.h"

// Takes the first visible Quick window, searched only in a GUI application; without one, the
// callback is posted to the event loop with a zero timer.
void DesktopIncomingPromptController::afterNextFrame(std::function<void()> callback) {
    QQuickWindow* window = nullptr;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        for (QWindow* top : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(top); quick && quick->isVisible()) {
                window = quick;
                break;
            }
        }
    }
    if (window == nullptr) {
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(callback));
        return;
    }
    // The connection is shared with its own slot, so the slot can disconnect itself on the first
    // frameSwapped and run the callback only once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
                         [connection, callback = std::move(callback)] {
                             QObject::disconnect(*connection);
                             callback();
                         });
    // Requests a frame so that frameSwapped arrives even when nothing else on screen changes.
    window->update();
}

DesktopIncomingPromptController::DesktopIncomingPromptController(CoreRequests& caller,
                                                                 CoreEvents* events,
                                                                 NextFrame nextFrame,
                                                                 RumEventSink& telemetry,
                                                                 ToastSink& toasts, QObject* parent)
    : QObject(parent),
      caller_(caller),
      nextFrame_(std::move(nextFrame)),
      telemetry_(telemetry),
      toasts_(toasts),
      habit_(telemetry) {
    // With a null events object no subscription is made, so neither intake nor record following
    // ever starts.
    if (events != nullptr) {
        newReceivedSubscription_ =
            connect(events, &CoreEvents::newReceivedRecord, this,
                    [this](const core2app::Event_FAF_NewReceivedRecord& record) {
                        enqueuePromptByTransferId(static_cast<qint64>(record.transferid()));
                    });
        recordChangedSubscription_ =
            connect(events, &CoreEvents::receivedRecordChanged, this,
                    [this](const core2app::Event_FAF_ReceivedRecordChanged& change) {
                        followRecord(static_cast<qint64>(change.transferid()));
                    });
    }
}

DesktopIncomingPromptController::~DesktopIncomingPromptController() {
    QObject::disconnect(newReceivedSubscription_);
    QObject::disconnect(recordChangedSubscription_);
}

QString DesktopIncomingPromptController::activeSenderName() const {
    return active_ ? active_->senderName : QString();
}

int DesktopIncomingPromptController::activeSenderPlatform() const {
    return active_ ? active_->senderPlatform : 0;
}

int DesktopIncomingPromptController::activeItemCount() const {
    return active_ ? static_cast<int>(active_->itemCount) : 0;
}

QString DesktopIncomingPromptController::activeSizeText() const {
    return active_ ? ReceiveRecordHelper::formatFileSize(active_->totalSize) : QString();
}

void DesktopIncomingPromptController::enqueuePromptByTransferId(qint64 transferId) {
    enqueuePromptByTransferIdAsync(transferId);
}

QCoro::Task<void> DesktopIncomingPromptController::enqueuePromptByTransferIdAsync(
    qint64 transferId) {
    // The id is marked before the first await, so a second event for it during the read returns
    // here instead of queueing a duplicate.
    if (promptedTransferIds_.contains(transferId)) {
        co_return;
    }
    promptedTransferIds_.insert(transferId);
    QPointer<DesktopIncomingPromptController> self(this);
    core2app::Request_GetReceiveRecord recordRequest;
    recordRequest.set_transferid(static_cast<quint64>(transferId));
    auto reply = co_await caller_.getReceiveRecord(recordRequest);
    // The controller may have been destroyed while the request was pending; then no member may be
    // touched.
    if (!self) {
        co_return;
    }
    // A failed read or a transfer that is not pending unmarks the id, so a later event can try
    // again; a queued id stays marked.
    if (!reply) {
        promptedTransferIds_.remove(transferId);
        co_return;
    }
    const core2app_entity::ReceiveRecord record = reply->receiverecord();
    if (readEnum(record.status()) != core2app_entity::TRANSFER_STATUS_PENDING) {
        promptedTransferIds_.remove(transferId);
        co_return;
    }
    core2app::Request_GetAllDeviceInfos devicesRequest;
    devicesRequest.set_homevisibleonly(false);
    auto devices = co_await caller_.getAllDeviceInfos(devicesRequest);
    if (!self) {
        co_return;
    }
    DesktopIncomingPromptData prompt;
    prompt.transferId = transferId;
    prompt.itemCount = ReceiveRecordHelper::calculateTopLevelItemCount(record);
    prompt.totalSize = ReceiveRecordHelper::calculateTotalSize(record);
    // A failed device read or an unknown sender still queues the prompt, with an empty name and
    // platform 0.
    if (devices) {
        for (const auto& device : devices->deviceinfos()) {
            if (device.deviceid() == record.senderdeviceid()) {
                prompt.senderName = shownName(QString::fromStdString(device.devicename()));
                prompt.senderPlatform = static_cast<int>(readEnum(device.deviceplatform()));
                break;
            }
        }
    }
    queue_.push_back(std::move(prompt));
    emit queueChanged();
    drainPromptQueue();
}

void DesktopIncomingPromptController::drainPromptQueue() {
    // Only one prompt is active at a time; while one shows, new prompts wait in the queue.
    if (isShowingPrompt_ || queue_.isEmpty()) {
        return;
    }
    isShowingPrompt_ = true;
    active_ = queue_.takeFirst();
    emit queueChanged();
    emit activePromptChanged();
    // Shown is reported when a prompt reaches the screen, not when it is queued.
    habit_.receiveDecision(QStringLiteral("shown"), QStringLiteral("prompt"), active_->transferId);
}

void DesktopIncomingPromptController::dismissActivePrompt(bool userDismissed) {
    // Only a close by the user counts as a dismissal; closes after an answer or a record change
    // pass false.
    if (userDismissed && active_) {
        habit_.receiveDecision(QStringLiteral("dismiss"), QStringLiteral("prompt"),
                               active_->transferId);
    }
    // The signal goes out only when a prompt was on screen, so a repeated dismiss stays silent.
    const bool hadPrompt = active_.has_value();
    active_.reset();
    isShowingPrompt_ = false;
    if (hadPrompt) {
        emit activePromptChanged();
    }
    // drainScheduled_ keeps at most one next-frame callback pending, so several closes before that
    // frame drain only once, and the next prompt never appears in the same call.
    if (!queue_.isEmpty() && !drainScheduled_) {
        drainScheduled_ = true;
        QPointer<DesktopIncomingPromptController> self(this);
        // The callback may run after the controller is gone, so it checks the QPointer before
        // clearing the flag.
        nextFrame_([self] {
            if (self) {
                self->drainScheduled_ = false;
                self->drainPromptQueue();
            }
        });
    }
}

// Acts only when this transfer is the one on screen; a queued prompt of it is left to the caller.
void DesktopIncomingPromptController::closePromptOf(qint64 transferId) {
    if (active_ && active_->transferId == transferId) {
        dismissActivePrompt(false);
    }
}

bool DesktopIncomingPromptController::holdsPromptOf(qint64 transferId) const {
    if (active_ && active_->transferId == transferId) {
        return true;
    }
    return std::any_of(queue_.begin(), queue_.end(), [transferId](const auto& prompt) {
        return prompt.transferId == transferId;
    });
}

QCoro::Task<void> DesktopIncomingPromptController::followRecord(qint64 transferId) {
    if (!holdsPromptOf(transferId)) {
        co_return;
    }
    QPointer<DesktopIncomingPromptController> self(this);
    core2app::Request_GetReceiveRecord request;
    request.set_transferid(static_cast<quint64>(transferId));
    auto reply = co_await caller_.getReceiveRecord(request);
    // A failed read or a transfer that still waits keeps its prompt.
    if (!self || !reply ||
        readEnum(reply->receiverecord().status()) == core2app_entity::TRANSFER_STATUS_PENDING) {
        co_return;
    }
    // The id stays in promptedTransferIds_, so a transfer dropped here is never prompted again.
    // For example, a queue of 3 holding this id once goes to 2, and queueChanged is emitted.
    const auto waiting = queue_.size();
    queue_.removeIf([transferId](const auto& prompt) { return prompt.transferId == transferId; });
    if (queue_.size() != waiting) {
        emit queueChanged();
    }
    closePromptOf(transferId);
}

// handleAccept takes the prompt by value, so the decision keeps its data if the active prompt
// changes before the reply; the task is not awaited.
void DesktopIncomingPromptController::accept() {
    if (active_) {
        handleAccept(*active_);
    }
}

void DesktopIncomingPromptController::reject() {
    if (active_) {
        handleReject(*active_);
    }
}

// The transfer stays pending and its id stays marked, so it gets no new prompt.
void DesktopIncomingPromptController::dismiss() {
    dismissActivePrompt(true);
}

QCoro::Task<void> DesktopIncomingPromptController::handleAccept(DesktopIncomingPromptData prompt) {
    return decide(std::move(prompt), true);
}

QCoro::Task<void> DesktopIncomingPromptController::handleReject(DesktopIncomingPromptData prompt) {
    return decide(std::move(prompt), false);
}

// Reports the decision before the call, then the outcome and a toast. The prompt closes only on
// success, so after a failure it stays on screen.
QCoro::Task<void> DesktopIncomingPromptController::decide(DesktopIncomingPromptData prompt,
                                                          bool accept) {
    // The texts of the language at the press.
    const QString successText =
        lookupText(accept ? u"desktopShell.accepted" : u"desktopShell.rejected");
    const QString failureText =
        lookupText(accept ? u"transferStatus.receiveFailed" : u"desktopShell.rejectFailed");
    const qint64 id = prompt.transferId;
    const QString act = accept ? QStringLiteral("accept") : QStringLiteral("reject");
    habit_.receiveDecision(act, QStringLiteral("prompt"), id);
    QPointer<DesktopIncomingPromptController> self(this);
    std::optional<CoreError> error;
    if (accept) {
        core2app::Request_AcceptReceiveFile request;
        request.set_transferid(static_cast<quint64>(id));
        error = errorOf(co_await caller_.acceptReceiveFile(request));
    } else {
        core2app::Request_RejectReceiveFile request;
        request.set_transferid(static_cast<quint64>(id));
        error = errorOf(co_await caller_.rejectReceiveFile(request));
    }
    // If the controller is gone after the call, neither the outcome report nor the toast is sent.
    if (!self) {
        co_return;
    }
    RumFields fields = RumFields::object();
    fields["transfer_key"] = RumMonitor::transferKey(id).toStdString();
    fields["side"] = "recv";
    // For example, an accept without error gives accepted, while a reject with an error gives
    // failed, with the error code's name as the reason.
    fields["result"] = !error ? (accept ? "accepted" : "rejected") : "failed";
    fields["action"] = act.toStdString();
    if (error) {
        fields["reason"] = coreErrorCodeName(error->code).toStdString();
    }
    telemetry_.reportLog(QStringLiteral("transfer_request_result"), std::move(fields));
    if (error) {
        toasts_.toast(AppToastKind::error, failureText);
        co_return;
    }
    toasts_.toast(AppToastKind::info, successText);
    // Only the answered transfer's prompt closes; another one on screen stays.
    closePromptOf(id);
}
