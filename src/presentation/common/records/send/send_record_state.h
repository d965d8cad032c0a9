/*
 * Defines the value shown for one sent transfer and the list state built from it.
 */
#pragma once

#include <memory>
#include <optional>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/record.pb.h"
#include "presentation/common/records/model/record_list_state.h"

// One sent transfer as shown: the record, its receiver, its preview and its live progress.
// Immutable; the messages are shared between copies.
class SendRecordState {
public:
    // Per the member initializers, a default state holds empty messages, an empty preview and no
    // live progress.
    SendRecordState() = default;
    SendRecordState(core2app_entity::SendRecord record,
                    core2app_entity::DeviceInfo remoteDeviceInfo, PreviewDataPtr previewData,
                    std::optional<core2app_entity::TransferringContext> runtimeProgress = {});

    const core2app_entity::SendRecord& sendRecord() const { return *record_; }
    const core2app_entity::DeviceInfo& remoteDeviceInfo() const { return *device_; }
    const PreviewDataPtr& previewData() const { return previewData_; }
    const std::optional<core2app_entity::TransferringContext>& runtimeProgress() const {
        return *runtimeProgress_;
    }
    // The live progress when there is one, else the record's own, else none.
    std::optional<core2app_entity::TransferringContext> effectiveProgress() const;

    // Both return copies that share every other member with this one.
    SendRecordState withPreviewData(PreviewDataPtr previewData) const;
    SendRecordState withRuntimeProgress(
        std::optional<core2app_entity::TransferringContext> progress) const;

    // Compares record, device and progress by value and preview data by pointer identity, so two
    // separately built but equal previews compare unequal.
    bool operator==(const SendRecordState& other) const;

    QString toString() const;

private:
    // record_, device_ and runtimeProgress_ are never null. The initializers, the constructor and
    // withRuntimeProgress each set a fresh object, and the accessors rely on this when they
    // dereference.
    std::shared_ptr<const core2app_entity::SendRecord> record_ =
        std::make_shared<core2app_entity::SendRecord>();
    std::shared_ptr<const core2app_entity::DeviceInfo> device_ =
        std::make_shared<core2app_entity::DeviceInfo>();
    PreviewDataPtr previewData_ = std::make_shared<PreviewData>();
    // A pointer to an optional rather than a plain optional, so copying a state copies no progress
    // message.
    std::shared_ptr<const std::optional<core2app_entity::TransferringContext>> runtimeProgress_ =
        std::make_shared<std::optional<core2app_entity::TransferringContext>>();
};

using SendRecordListState = RecordListState<SendRecordState>;

// Summarises a list state by its status name and two counts.
QString toString(const SendRecordListState& state);
