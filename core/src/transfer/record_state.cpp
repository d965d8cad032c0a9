/*
 * Maps the network's transfer states onto a record's fields: its status, the context message of
 * that state and its byte counts. applyStateChange handles reported changes and leaves a finished
 * record untouched unless the report revises a cancel. The other writers set fields directly:
 * markInterrupted for restart failures, setPausedBytes for paused counts and applyProgress for
 * live counts.
 */
#include "transfer/record_state.h"

namespace plimo::transfer {

namespace entity = core2app_entity;

bool isActive(int32_t status) {
    return status == entity::TRANSFER_STATUS_PENDING ||
           status == entity::TRANSFER_STATUS_TRANSFERRING ||
           status == entity::TRANSFER_STATUS_PAUSED;
}

bool isFinished(int32_t status) {
    return status == entity::TRANSFER_STATUS_COMPLETED ||
           status == entity::TRANSFER_STATUS_CANCELLED || status == entity::TRANSFER_STATUS_FAILED;
}

namespace {

// Speed and remaining time are zeroed because stored counts stand outside a running stream. A zero
// total falls back to the record's totalsize; for example, done 40, total 0 and a record total of
// 100 store 40/100.
void setBytes(RecordFields& record, uint64_t done, uint64_t total) {
    auto* context = record.mutable_transferringcontext();
    context->set_transferredsize(done);
    context->set_totalsize(total ? total : record.totalsize());
    context->set_transferspeed(0);
    context->set_estimatedremainingtime(0);
}

// Side::None, and any value outside the switch, gives an empty text.
const char* pausedByText(net::Side side) {
    switch (side) {
        case net::Side::Sender:
            return kPausedBySender;
        case net::Side::Receiver:
            return kPausedByReceiver;
        case net::Side::None:
            break;
    }
    return "";
}

}  // namespace

bool applyStateChange(RecordFields& record, const net::StateChange& change) {
    // A sender's cancel the receiver had not answered gives way to the end
    // the receiver reports.
    const bool revised = change.revisesEnd && record.status() == entity::TRANSFER_STATUS_CANCELLED;
    if (isFinished(record.status()) && !revised) {
        return false;
    }
    // The old cancel reason is cleared, so the revised end does not keep it beside its own
    // context.
    if (revised) {
        record.clear_cancelledcontext();
    }
    // The status is a plain cast of the network state, so the two enums must share their
    // numbering.
    record.set_status(static_cast<entity::TransferStatus>(change.state));
    switch (change.state) {
        case net::TransferState::Pending:
            break;
        case net::TransferState::Transferring:
            record.clear_pausedcontext();
            setBytes(record, change.bytesDone, change.bytesTotal);
            break;
        case net::TransferState::Paused: {
            auto* paused = record.mutable_pausedcontext();
            paused->set_transferpausedreason(
                static_cast<entity::TransferPausedReason>(change.pauseReason));
            paused->set_pausedby(pausedByText(change.pausedBy));
            setBytes(record, change.bytesDone, change.bytesTotal);
            break;
        }
        case net::TransferState::Completed: {
            record.clear_pausedcontext();
            // A zero reported total falls back to the record's totalsize, and both counts are set
            // to it, so a completed card reads full, e.g. 100/100.
            const uint64_t total = change.bytesTotal ? change.bytesTotal : record.totalsize();
            setBytes(record, total, total);
            record.mutable_completedcontext()->set_totalsize(total);
            break;
        }
        case net::TransferState::Cancelled:
            record.clear_pausedcontext();
            record.mutable_cancelledcontext()->set_transfercancelledreason(
                static_cast<entity::TransferCancelledReason>(change.cancelReason));
            break;
        case net::TransferState::Failed:
            record.clear_pausedcontext();
            record.mutable_failedcontext()->set_transferfailedreason(
                static_cast<entity::TransferFailedReason>(change.failReason));
            break;
    }
    return true;
}

// The status becomes failed with an unknown reason; the stored byte counts stay as they were.
void markInterrupted(RecordFields& record) {
    record.clear_pausedcontext();
    record.set_status(entity::TRANSFER_STATUS_FAILED);
    record.mutable_failedcontext()->set_transferfailedreason(
        entity::TRANSFER_FAILED_REASON_UNKNOWN);
}

void setPausedBytes(RecordFields& record, uint64_t done, uint64_t total) {
    setBytes(record, done, total);
}

// Unlike setBytes, every value is copied as is, a zero total included, along with speed and
// remaining time.
void applyProgress(RecordFields& record, const events::ProgressSnapshot& progress) {
    auto* context = record.mutable_transferringcontext();
    context->set_transferredsize(progress.transferredSize);
    context->set_totalsize(progress.totalSize);
    context->set_transferspeed(progress.transferSpeed);
    context->set_estimatedremainingtime(progress.estimatedRemainingTime);
}

}  // namespace plimo::transfer
