/*
 * Builds, copies and compares the immutable view of one received transfer. Every member is held
 * through a shared pointer, so copies share their messages, and each with-method copies the state
 * and swaps a single pointer. Equality compares messages by content but preview data by pointer,
 * and live progress takes precedence over the record's own transfer context.
 */
#include "presentation/common/records/receive/receive_record_state.h"

ReceiveRecordState::ReceiveRecordState(core2app_entity::ReceiveRecord record,
                                       core2app_entity::DeviceInfo remoteDeviceInfo,
                                       PreviewDataPtr previewData,
                                       std::optional<core2app_entity::TransferringContext> progress)
    : record_(std::make_shared<core2app_entity::ReceiveRecord>(std::move(record))),
      device_(std::make_shared<core2app_entity::DeviceInfo>(std::move(remoteDeviceInfo))),
      previewData_(previewData ? std::move(previewData) : std::make_shared<PreviewData>()),
      runtimeProgress_(std::make_shared<std::optional<core2app_entity::TransferringContext>>(
          std::move(progress))) {}

std::optional<core2app_entity::TransferringContext> ReceiveRecordState::effectiveProgress() const {
    // Live progress wins even when the record carries its own context; the record's context is
    // used only when there is no live progress.
    if (runtimeProgress_->has_value()) {
        return *runtimeProgress_;
    }
    if (record_->has_transferringcontext()) {
        return record_->transferringcontext();
    }
    return std::nullopt;
}

ReceiveRecordState ReceiveRecordState::withPreviewData(PreviewDataPtr previewData) const {
    ReceiveRecordState copy = *this;
    copy.previewData_ = std::move(previewData);
    return copy;
}

ReceiveRecordState ReceiveRecordState::withRuntimeProgress(
    std::optional<core2app_entity::TransferringContext> progress) const {
    ReceiveRecordState copy = *this;
    // Makes a fresh shared optional rather than writing through the old one, which other copies
    // still point at.
    copy.runtimeProgress_ =
        std::make_shared<std::optional<core2app_entity::TransferringContext>>(std::move(progress));
    return copy;
}

bool ReceiveRecordState::operator==(const ReceiveRecordState& other) const {
    // Preview data counts as equal only when both states point at the same object, so a rebuilt
    // but identical preview makes the states differ.
    if (previewData_ != other.previewData_ ||
        runtimeProgress_->has_value() != other.runtimeProgress_->has_value()) {
        return false;
    }
    // This is reached only when both states have progress or neither does, so checking this side
    // alone is enough.
    if (runtimeProgress_->has_value() &&
        !sameMessage(**runtimeProgress_, **other.runtimeProgress_)) {
        return false;
    }
    return sameMessage(*record_, *other.record_) && sameMessage(*device_, *other.device_);
}

QString ReceiveRecordState::toString() const {
    // Preview data appears only as its totalCount; a missing live progress prints as null.
    return u"ReceiveRecordState(receiveRecord: " +
           QString::fromStdString(record_->ShortDebugString()) + u", remoteDeviceInfo: " +
           QString::fromStdString(device_->ShortDebugString()) + u", previewData: " +
           QString::number(previewData_->totalCount) + u" entries" + u", runtimeProgress: " +
           (runtimeProgress_->has_value()
                ? QString::fromStdString((*runtimeProgress_)->ShortDebugString())
                : QStringLiteral("null")) +
           u")";
}

ReceiveRecordState applyReceiveRuntimeProgress(
    const ReceiveRecordState& state, const core2app_entity::TransferringContext& progress) {
    return state.withRuntimeProgress(progress);
}

QString toString(const ReceiveRecordListState& state) {
    // Shows counts only, never the entries themselves.
    return u"ReceiveRecordListState(status: " + recordListStatusName(state.status) +
           u", orderedIds: " + QString::number(state.orderedIds.size()) + u" ids, byId: " +
           QString::number(state.byId.size()) + u" entries)";
}
