/*
 * Builds, copies and compares the immutable view of one sent transfer. The members sit behind
 * shared pointers, so copies share their messages, and each with-method returns a copy with one
 * pointer replaced. Live progress outranks the record's own transfer context when progress is
 * shown.
 */
#include "presentation/common/records/send/send_record_state.h"

SendRecordState::SendRecordState(core2app_entity::SendRecord record,
                                 core2app_entity::DeviceInfo remoteDeviceInfo,
                                 PreviewDataPtr previewData,
                                 std::optional<core2app_entity::TransferringContext> progress)
    : record_(std::make_shared<core2app_entity::SendRecord>(std::move(record))),
      device_(std::make_shared<core2app_entity::DeviceInfo>(std::move(remoteDeviceInfo))),
      previewData_(previewData ? std::move(previewData) : std::make_shared<PreviewData>()),
      runtimeProgress_(std::make_shared<std::optional<core2app_entity::TransferringContext>>(
          std::move(progress))) {}

std::optional<core2app_entity::TransferringContext> SendRecordState::effectiveProgress() const {
    // Live progress wins even when the record has its own context; the record's context is the
    // fallback.
    if (runtimeProgress_->has_value()) {
        return *runtimeProgress_;
    }
    if (record_->has_transferringcontext()) {
        return record_->transferringcontext();
    }
    return std::nullopt;
}

SendRecordState SendRecordState::withPreviewData(PreviewDataPtr previewData) const {
    SendRecordState copy = *this;
    copy.previewData_ = std::move(previewData);
    return copy;
}

SendRecordState SendRecordState::withRuntimeProgress(
    std::optional<core2app_entity::TransferringContext> progress) const {
    SendRecordState copy = *this;
    // Makes a fresh shared optional rather than writing through the old one, which other copies
    // still share.
    copy.runtimeProgress_ =
        std::make_shared<std::optional<core2app_entity::TransferringContext>>(std::move(progress));
    return copy;
}

bool SendRecordState::operator==(const SendRecordState& other) const {
    // Preview data matches only by pointer identity, so a rebuilt but identical preview makes the
    // states differ.
    if (previewData_ != other.previewData_ ||
        runtimeProgress_->has_value() != other.runtimeProgress_->has_value()) {
        return false;
    }
    // This is reached only when both states have progress or neither does, so checking this side
    // suffices.
    if (runtimeProgress_->has_value() &&
        !sameMessage(**runtimeProgress_, **other.runtimeProgress_)) {
        return false;
    }
    return sameMessage(*record_, *other.record_) && sameMessage(*device_, *other.device_);
}

QString SendRecordState::toString() const {
    // Unlike the receive state, the text leaves out live progress; preview data shows only as its
    // count.
    return u"SendRecordState(sendRecord: " + QString::fromStdString(record_->ShortDebugString()) +
           u", remoteDeviceInfo: " + QString::fromStdString(device_->ShortDebugString()) +
           u", previewData: " + QString::number(previewData_->totalCount) + u" entries)";
}

QString toString(const SendRecordListState& state) {
    // Shows counts only, never the entries themselves.
    return u"SendRecordListState(status: " + recordListStatusName(state.status) +
           u", orderedIds: " + QString::number(state.orderedIds.size()) + u" ids, byId: " +
           QString::number(state.byId.size()) + u" entries)";
}
