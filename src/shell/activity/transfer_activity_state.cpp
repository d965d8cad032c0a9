/*
 * Formats the activity state, events and directions as debug text, and keeps the tracker's
 * per-direction table of last statuses. onStatusChanged stores each status before deciding on an
 * event, so the table is current even when nothing is raised, and anyActive scans the same tables
 * to derive the active marks.
 */
#include "shell/activity/transfer_activity_state.h"

#include "bridge/proto_enum.h"
#include "core2app/entity/record.pb.h"

QString TransferActivityState::toString() const {
    return u"TransferActivityState(sendActive: " +
           (sendActive ? QStringLiteral("true") : QStringLiteral("false")) + u", receiveActive: " +
           (receiveActive ? QStringLiteral("true") : QStringLiteral("false")) + u")";
}

QString toString(TransferActivityEvent event) {
    switch (event) {
        case TransferActivityEvent::sendCompleted:
            return QStringLiteral("TransferActivityEvent.sendCompleted");
        case TransferActivityEvent::receiveCompleted:
            return QStringLiteral("TransferActivityEvent.receiveCompleted");
        case TransferActivityEvent::sendFailed:
            return QStringLiteral("TransferActivityEvent.sendFailed");
        case TransferActivityEvent::receiveFailed:
            return QStringLiteral("TransferActivityEvent.receiveFailed");
    }
    // An event value outside the four enumerators gives empty text.
    return {};
}

QString toString(TransferActivityDirection direction) {
    return direction == TransferActivityDirection::send
               ? QStringLiteral("TransferActivityDirection.send")
               : QStringLiteral("TransferActivityDirection.receive");
}

std::optional<TransferActivityEvent> TransferActivityTracker::onStatusChanged(
    TransferActivityDirection direction, qint64 transferId,
    core2app_entity::TransferStatus status) {
    Statuses& statuses = direction == TransferActivityDirection::send ? send_ : receive_;
    const auto previous = statuses.constFind(transferId);
    const bool known = previous != statuses.constEnd();
    // An unseen transfer counts as UNKNOWN, so its first COMPLETED or FAILED status already raises
    // the event.
    const core2app_entity::TransferStatus before =
        known ? previous.value() : core2app_entity::TRANSFER_STATUS_UNKNOWN;
    // Stored before the checks, so the latest status is kept whatever is returned.
    statuses.insert(transferId, status);
    const bool send = direction == TransferActivityDirection::send;
    // Example: transfer 7 going TRANSFERRING then COMPLETED gives sendCompleted; a second
    // COMPLETED read of 7 finds COMPLETED stored and gives nullopt, while a later FAILED still
    // gives sendFailed.
    if (status == core2app_entity::TRANSFER_STATUS_COMPLETED &&
        !(known && before == core2app_entity::TRANSFER_STATUS_COMPLETED)) {
        return send ? TransferActivityEvent::sendCompleted
                    : TransferActivityEvent::receiveCompleted;
    }
    if (status == core2app_entity::TRANSFER_STATUS_FAILED &&
        !(known && before == core2app_entity::TRANSFER_STATUS_FAILED)) {
        return send ? TransferActivityEvent::sendFailed : TransferActivityEvent::receiveFailed;
    }
    return std::nullopt;
}

// Returns at the first active status; any other status is inactive, and an empty table gives
// false.
bool TransferActivityTracker::anyActive(const Statuses& statuses) {
    for (auto status : statuses) {
        if (status == core2app_entity::TRANSFER_STATUS_PENDING ||
            status == core2app_entity::TRANSFER_STATUS_TRANSFERRING ||
            status == core2app_entity::TRANSFER_STATUS_PAUSED) {
            return true;
        }
    }
    return false;
}
