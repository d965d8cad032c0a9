/*
 * Tracks whether any send or receive transfer is active by reacting to the core's record events.
 * Each event for a transfer id starts a timed fetch of that record. The fetched status goes to the
 * tracker, whose send and receive flags become the state, and whose events are re-emitted on a
 * later turn of the event loop. Per-direction read numbers keep out-of-order answers from
 * overriding newer ones, and failed reads go to per-direction retry helpers that call the same
 * fetch again. DesktopShellActivityToasts turns those events into toasts while it is mounted.
 */
#include "shell/activity/transfer_activity_model.h"

#include <QDebug>
#include <QPointer>

#include "bridge/core_events.h"
#include "bridge/proto_enum.h"
#include "common/logger/app_logger.h"
#include "i18n/fallback_texts.h"
#include "monitoring/transfer_rum_tracker.h"
#include "ui/toast/app_desktop_toast.h"

namespace {

QString statusName(core2app_entity::TransferStatus status) {
    return QString::fromUtf8(enumName(status).data());
}

// The cause of a failure, for the failures a person can act on; empty for the others.
QString failureCause(bool send, int failedReason) {
    // No space points to the side that ran out: the peer when sending, this device when receiving.
    // Receiver busy gives a cause only for a send.
    if (failedReason == core2app_entity::TRANSFER_FAILED_REASON_NO_SPACE) {
        return lookupText(send ? u"records.failedPeerNoSpace" : u"records.receive.failedNoSpace");
    }
    if (send && failedReason == core2app_entity::TRANSFER_FAILED_REASON_RECEIVER_BUSY) {
        return lookupText(u"records.failedPeerBusy");
    }
    return {};
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

// Each retry helper is given the fetch for its own direction, which it calls back with a transfer
// id.
TransferActivityModel::TransferActivityModel(RecordListDependencies dependencies,
                                             TransferRumTracker& telemetry, QObject* parent)
    : TransferActivitySource(parent),
      deps_(std::move(dependencies)),
      telemetry_(telemetry),
      sync_(deps_.caller, deps_.clock),
      sendRetries_(deps_.clock, [this](qint64 id) { updateSendByTransferId(id); }),
      receiveRetries_(deps_.clock, [this](qint64 id) { updateReceiveByTransferId(id); }) {}

TransferActivityModel::~TransferActivityModel() {
    QObject::disconnect(newReceivedSubscription_);
    QObject::disconnect(sentChangedSubscription_);
    QObject::disconnect(receivedChangedSubscription_);
}

void TransferActivityModel::init() {
    // Runs at most once. A second call, a call after close, or a missing event source does
    // nothing, and since closed_ is never cleared, a closed model never subscribes again.
    if (initialized_ || closed_ || deps_.events == nullptr) {
        return;
    }
    initialized_ = true;
    logger().info(QStringLiteral("[传输活动] 开始订阅记录变更事件"));
    newReceivedSubscription_ = connect(
        deps_.events, &CoreEvents::newReceivedRecord, this,
        [this](const core2app::Event_FAF_NewReceivedRecord& record) {
            // Ids arrive unsigned from the core and are cast to qint64 for the model's maps; each
            // request casts them back.
            const auto id = static_cast<qint64>(record.transferid());
            logger().info(u"[传输活动] 收到新接收记录事件, transferId: " + QString::number(id));
            onRecordEvent(TransferActivityDirection::receive, id);
        });
    sentChangedSubscription_ = connect(
        deps_.events, &CoreEvents::sentRecordChanged, this,
        [this](const core2app::Event_FAF_SentRecordChanged& changed) {
            const auto id = static_cast<qint64>(changed.transferid());
            // Live progress comes only while a transfer runs: no status to read.
            if (changed.has_runtimeprogress()) {
                telemetry_.onRuntimeProgress(id, changed.runtimeprogress());
                return;
            }
            logger().info(u"[传输活动] 收到发送记录变更事件, transferId: " + QString::number(id));
            onRecordEvent(TransferActivityDirection::send, id);
        });
    receivedChangedSubscription_ = connect(
        deps_.events, &CoreEvents::receivedRecordChanged, this,
        [this](const core2app::Event_FAF_ReceivedRecordChanged& changed) {
            const auto id = static_cast<qint64>(changed.transferid());
            if (changed.has_runtimeprogress()) {
                telemetry_.onRuntimeProgress(id, changed.runtimeprogress());
                return;
            }
            logger().info(u"[传输活动] 收到接收记录变更事件, transferId: " + QString::number(id));
            onRecordEvent(TransferActivityDirection::receive, id);
        });
}

void TransferActivityModel::close() {
    closed_ = true;
    QObject::disconnect(newReceivedSubscription_);
    QObject::disconnect(sentChangedSubscription_);
    QObject::disconnect(receivedChangedSubscription_);
    sendRetries_.clear();
    receiveRetries_.clear();
}

void TransferActivityModel::onRecordEvent(TransferActivityDirection direction, qint64 transferId) {
    // A fresh event cancels any pending retry for this transfer before the new read starts.
    retries(direction).forget(transferId);
    if (direction == TransferActivityDirection::send) {
        updateSendByTransferId(transferId);
    } else {
        updateReceiveByTransferId(transferId);
    }
}

RecordReadRetries& TransferActivityModel::retries(TransferActivityDirection direction) {
    return direction == TransferActivityDirection::send ? sendRetries_ : receiveRetries_;
}

// One counter serves both directions and is incremented before use, so read numbers start at 1 and
// only grow; the map keeps the newest read started per transfer.
quint64 TransferActivityModel::startRead(TransferActivityDirection direction, qint64 transferId) {
    auto& started =
        direction == TransferActivityDirection::send ? startedSendRead_ : startedReceiveRead_;
    started.insert(transferId, ++readCounter_);
    return readCounter_;
}

void TransferActivityModel::readEnded(TransferActivityDirection direction, qint64 transferId,
                                      quint64 read, bool failed) {
    auto& started =
        direction == TransferActivityDirection::send ? startedSendRead_ : startedReceiveRead_;
    // A newer read runs: its answer decides.
    if (started.value(transferId, 0) != read) {
        return;
    }
    started.remove(transferId);
    // A failure schedules a retry only while the model is open; a success, or a failure after
    // close, clears any retry.
    if (failed && !closed_) {
        retries(direction).failed(transferId);
    } else {
        retries(direction).forget(transferId);
    }
}

bool TransferActivityModel::isLatestRead(TransferActivityDirection direction, qint64 transferId,
                                         quint64 read) {
    auto& applied =
        direction == TransferActivityDirection::send ? appliedSendRead_ : appliedReceiveRead_;
    // Applied holds the highest read whose answer was used. If read 7 was applied and read 5
    // answers afterwards, 5 is dropped; an equal number passes.
    if (applied.value(transferId, 0) > read) {
        return false;
    }
    applied.insert(transferId, read);
    return true;
}

QCoro::Task<void> TransferActivityModel::updateReceiveByTransferId(qint64 transferId) {
    // Lets the coroutine notice that the model was destroyed during the fetch, and return before
    // touching any member.
    QPointer<TransferActivityModel> self(this);
    // Numbered before the request is sent, so answers are ordered by when their fetch started, not
    // by when the core replied.
    const quint64 read = startRead(TransferActivityDirection::receive, transferId);
    core2app::Request_GetReceiveRecord request;
    request.set_transferid(static_cast<quint64>(transferId));
    CoreRequests& caller = deps_.caller;
    auto reply = co_await sync_.withTimeout<core2app::Response_GetReceiveRecord>(
        [&caller, request] { return caller.getReceiveRecord(request); },
        lookupText(u"errors.fetchReceiveRecordDetailTimeout"));
    if (!self) {
        co_return;
    }
    if (!reply) {
        logger().error(u"[传输活动] 拉取接收记录失败, transferId: " + QString::number(transferId),
                       reply.error().toString());
        readEnded(TransferActivityDirection::receive, transferId, read, true);
        co_return;
    }
    readEnded(TransferActivityDirection::receive, transferId, read, false);
    const auto status = readEnum(reply->receiverecord().status());
    logger().info(u"[传输活动] 接收记录状态, transferId: " + QString::number(transferId) +
                  u", status: " + statusName(status));
    // Telemetry sees every successful answer, but only the newest read applied so far may change
    // the state.
    telemetry_.onReceiveRecord(reply->receiverecord());
    if (isLatestRead(TransferActivityDirection::receive, transferId, read)) {
        applyStatus(TransferActivityDirection::receive, transferId, status,
                    reply->receiverecord().failedcontext().transferfailedreason());
    }
}

// Same flow as the receive fetch, with the send record request, its timeout text and its telemetry
// call.
QCoro::Task<void> TransferActivityModel::updateSendByTransferId(qint64 transferId) {
    QPointer<TransferActivityModel> self(this);
    const quint64 read = startRead(TransferActivityDirection::send, transferId);
    core2app::Request_GetSendRecord request;
    request.set_transferid(static_cast<quint64>(transferId));
    CoreRequests& caller = deps_.caller;
    auto reply = co_await sync_.withTimeout<core2app::Response_GetSendRecord>(
        [&caller, request] { return caller.getSendRecord(request); },
        lookupText(u"errors.fetchSendRecordDetailTimeout"));
    if (!self) {
        co_return;
    }
    if (!reply) {
        logger().error(u"[传输活动] 拉取发送记录失败, transferId: " + QString::number(transferId),
                       reply.error().toString());
        readEnded(TransferActivityDirection::send, transferId, read, true);
        co_return;
    }
    readEnded(TransferActivityDirection::send, transferId, read, false);
    const auto status = readEnum(reply->sendrecord().status());
    logger().info(u"[传输活动] 发送记录状态, transferId: " + QString::number(transferId) +
                  u", status: " + statusName(status));
    telemetry_.onSendRecord(reply->sendrecord());
    if (isLatestRead(TransferActivityDirection::send, transferId, read)) {
        applyStatus(TransferActivityDirection::send, transferId, status,
                    reply->sendrecord().failedcontext().transferfailedreason());
    }
}

void TransferActivityModel::applyStatus(TransferActivityDirection direction, qint64 transferId,
                                        core2app_entity::TransferStatus status, int failedReason) {
    if (closed_) {
        return;
    }
    // The tracker updates its active flags from this status and may return an event for the
    // transfer.
    const auto event = tracker_.onStatusChanged(direction, transferId, status);
    const TransferActivityState next{tracker_.sendActive(), tracker_.receiveActive()};
    logger().info(u"[传输活动] 应用状态, direction: " + toString(direction) + u", transferId: " +
                  QString::number(transferId) + u", status: " + statusName(status) +
                  u" -> sendActive: " + flag(next.sendActive) + u", receiveActive: " +
                  flag(next.receiveActive) + u", event: " +
                  (event ? toString(*event) : QStringLiteral("null")));
    // stateChanged fires only when one of the two flags actually changes.
    if (next != state_) {
        state_ = next;
        emit stateChanged();
    }
    if (event) {
        // The event crosses the queued call as a plain int, and closed_ is checked again on
        // delivery, so a close in between drops the event.
        const int number = static_cast<int>(*event);
        QMetaObject::invokeMethod(
            this,
            [this, number, failedReason] {
                if (!closed_) {
                    emit activityEvent(number, failedReason);
                }
            },
            Qt::QueuedConnection);
    }
}

DesktopShellActivityToasts::DesktopShellActivityToasts(QObject* parent) : QObject(parent) {}

void DesktopShellActivityToasts::setActivity(QObject* activity) {
    // Setting the same object again keeps the connection and emits nothing. Any other object drops
    // the old connection, and only a TransferActivityModel gets a new one, yet activityChanged
    // fires either way.
    if (activity_ == activity) {
        return;
    }
    QObject::disconnect(subscription_);
    activity_ = activity;
    if (auto* model = qobject_cast<TransferActivityModel*>(activity)) {
        subscription_ = connect(model, &TransferActivityModel::activityEvent, this,
                                &DesktopShellActivityToasts::onTransferActivityEvent);
        logger().info(QStringLiteral("[传输活动] DesktopShell 订阅完成事件流"));
    }
    emit activityChanged();
}

void DesktopShellActivityToasts::setToasts(ToastController* toasts) {
    if (toasts_ != toasts) {
        toasts_ = toasts;
        emit toastsChanged();
    }
}

void DesktopShellActivityToasts::setMounted(bool mounted) {
    if (mounted_ != mounted) {
        mounted_ = mounted;
        emit mountedChanged();
    }
}

void DesktopShellActivityToasts::onTransferActivityEvent(int number, int failedReason) {
    // Casts the int back to the event type that applyStatus sent across the queued call.
    const auto event = static_cast<TransferActivityEvent>(number);
    logger().info(u"[传输活动] DesktopShell 收到完成事件: " + toString(event));
    // Events that arrive while unmounted are logged and dropped, not kept for later.
    if (!mounted_) {
        logger().warn(u"[传输活动] DesktopShell 未挂载，跳过 Toast: " + toString(event));
        return;
    }
    if (!toasts_) {
        qWarning() << "the shell's activity toasts have no toast controller:" << toString(event);
        return;
    }
    switch (event) {
        case TransferActivityEvent::sendCompleted:
            AppDesktopToast::show(*toasts_, lookupText(u"transferStatus.sendComplete"),
                                  AppToastKind::success);
            break;
        case TransferActivityEvent::receiveCompleted:
            AppDesktopToast::show(*toasts_, lookupText(u"transferStatus.receiveComplete"),
                                  AppToastKind::success);
            break;
        case TransferActivityEvent::sendFailed: {
            // With no cause, the generic failure text is shown; with one, the cause fills the
            // reason parameter. The send template comes from desktopTransfer, while the receive
            // template comes from transferStatus.
            const QString cause = failureCause(true, failedReason);
            AppDesktopToast::show(*toasts_,
                                  cause.isEmpty()
                                      ? lookupText(u"transferStatus.sendFailed")
                                      : fillParams(lookupText(u"desktopTransfer.sendFailedReason"),
                                                   {{u"reason", cause}}),
                                  AppToastKind::error);
            break;
        }
        case TransferActivityEvent::receiveFailed: {
            const QString cause = failureCause(false, failedReason);
            AppDesktopToast::show(
                *toasts_,
                cause.isEmpty() ? lookupText(u"transferStatus.receiveFailed")
                                : fillParams(lookupText(u"transferStatus.receiveFailedReason"),
                                             {{u"reason", cause}}),
                AppToastKind::error);
            break;
        }
    }
}
