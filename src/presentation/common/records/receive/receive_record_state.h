#pragma once

#include <memory>
#include <optional>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/record.pb.h"
#include "presentation/common/records/model/record_list_state.h"

// One received transfer as shown: the record, its sender, its preview and its live progress.
// Immutable; the messages are shared between copies.
class ReceiveRecordState {
public:
    ReceiveRecordState() = default;
    ReceiveRecordState(core2app_entity::ReceiveRecord record,
                       core2app_entity::DeviceInfo remoteDeviceInfo, PreviewDataPtr previewData,
                       std::optional<core2app_entity::TransferringContext> runtimeProgress = {});

    const core2app_entity::ReceiveRecord& receiveRecord() const { return *record_; }
    const core2app_entity::DeviceInfo& remoteDeviceInfo() const { return *device_; }
    const PreviewDataPtr& previewData() const { return previewData_; }
    const std::optional<core2app_entity::TransferringContext>& runtimeProgress() const {
        return *runtimeProgress_;
    }
    // The live progress when there is one, else the record's own, else none.
    std::optional<core2app_entity::TransferringContext> effectiveProgress() const;

    ReceiveRecordState withPreviewData(PreviewDataPtr previewData) const;
    ReceiveRecordState withRuntimeProgress(
        std::optional<core2app_entity::TransferringContext> progress) const;

    // Record, device and progress by value; preview data by identity.
    bool operator==(const ReceiveRecordState& other) const;

    QString toString() const;

private:
    std::shared_ptr<const core2app_entity::ReceiveRecord> record_ =
        std::make_shared<core2app_entity::ReceiveRecord>();
    std::shared_ptr<const core2app_entity::DeviceInfo> device_ =
        std::make_shared<core2app_entity::DeviceInfo>();
    PreviewDataPtr previewData_ = std::make_shared<PreviewData>();
    std::shared_ptr<const std::optional<core2app_entity::TransferringContext>> runtimeProgress_ =
        std::make_shared<std::optional<core2app_entity::TransferringContext>>();
};

using ReceiveRecordListState = RecordListState<ReceiveRecordState>;

// A copy of `state` whose live progress is `progress`.
ReceiveRecordState applyReceiveRuntimeProgress(
    const ReceiveRecordState& state, const core2app_entity::TransferringContext& progress);

QString toString(const ReceiveRecordListState& state);
