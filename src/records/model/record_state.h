/*
 * Holds the shown state of one sent or received transfer: the record, the peer device, the preview
 * and the live progress. Each part sits behind a shared pointer to const, so copying a state
 * copies pointers, and the with-methods return a copy with one part replaced. Equality compares
 * messages by serialized bytes but compares the preview by pointer, so list snapshots see a change
 * only when content differs or a new preview object is set. The aliases at the end pair these
 * states with RecordListState for the two list snapshots.
 */
#pragma once

#include <memory>
#include <optional>

#include "core2app/entity/device.pb.h"
#include "core2app/entity/record.pb.h"
#include "records/model/record_list_state.h"

// The printed name of the state of a record and of its record field.
inline QString recordStateOpening(const core2app_entity::SendRecord*) {
    // Chosen by overload on the record pointer's type, so toString needs no branch per side.
    return QStringLiteral("SendRecordState(sendRecord: ");
}
inline QString recordStateOpening(const core2app_entity::ReceiveRecord*) {
    return QStringLiteral("ReceiveRecordState(receiveRecord: ");
}

// One transfer as shown: the record, its peer, its preview and its live progress. `Record` is a
// SendRecord or a ReceiveRecord. Immutable; the messages are shared between copies.
template <class Record>
class RecordState {
public:
    using Progress = std::optional<core2app_entity::TransferringContext>;

    RecordState() = default;
    // A null preview is replaced by an empty one, so previewData() never hands back null from
    // here.
    RecordState(Record record, core2app_entity::DeviceInfo remoteDeviceInfo,
                PreviewDataPtr previewData, Progress runtimeProgress = {})
        : record_(std::make_shared<Record>(std::move(record))),
          device_(std::make_shared<core2app_entity::DeviceInfo>(std::move(remoteDeviceInfo))),
          previewData_(previewData ? std::move(previewData) : std::make_shared<PreviewData>()),
          runtimeProgress_(std::make_shared<Progress>(std::move(runtimeProgress))) {}

    const Record& record() const { return *record_; }
    const core2app_entity::DeviceInfo& remoteDeviceInfo() const { return *device_; }
    const PreviewDataPtr& previewData() const { return previewData_; }
    const Progress& runtimeProgress() const { return *runtimeProgress_; }

    // The live progress when there is one, else the record's own, else none.
    Progress effectiveProgress() const {
        // Example: live progress at 300 bytes wins over a record context at 200; with no live
        // value the record's 200 shows; with neither, none.
        if (runtimeProgress_->has_value()) {
            return *runtimeProgress_;
        }
        if (record_->has_transferringcontext()) {
            return record_->transferringcontext();
        }
        return std::nullopt;
    }

    RecordState withPreviewData(PreviewDataPtr previewData) const {
        // The copy shares the record, device and progress with this state; only the preview
        // pointer changes.
        RecordState copy = *this;
        copy.previewData_ = std::move(previewData);
        return copy;
    }
    RecordState withRuntimeProgress(Progress progress) const {
        RecordState copy = *this;
        // A fresh shared progress is made instead of writing through the shared one, so earlier
        // snapshots keep their value.
        copy.runtimeProgress_ = std::make_shared<Progress>(std::move(progress));
        return copy;
    }

    // Record, device and progress by value; preview data by identity.
    bool operator==(const RecordState& other) const {
        // Two separately built previews with equal contents still compare unequal here.
        if (previewData_ != other.previewData_ ||
            runtimeProgress_->has_value() != other.runtimeProgress_->has_value()) {
            return false;
        }
        // Both sides hold a value at this point, because the has_value check above has already
        // matched them.
        if (runtimeProgress_->has_value() &&
            !sameMessage(**runtimeProgress_, **other.runtimeProgress_)) {
            return false;
        }
        return sameMessage(*record_, *other.record_) && sameMessage(*device_, *other.device_);
    }

    // Prints the messages in protobuf short debug form and the preview only as its entry count.
    QString toString() const {
        return recordStateOpening(record_.get()) +
               QString::fromStdString(record_->ShortDebugString()) + u", remoteDeviceInfo: " +
               QString::fromStdString(device_->ShortDebugString()) + u", previewData: " +
               QString::number(previewData_->totalCount) + u" entries, runtimeProgress: " +
               (runtimeProgress_->has_value()
                    ? QString::fromStdString((*runtimeProgress_)->ShortDebugString())
                    : QStringLiteral("null")) +
               u")";
    }

private:
    // The defaults make a default-constructed state hold empty messages, so the accessors never
    // dereference null.
    std::shared_ptr<const Record> record_ = std::make_shared<Record>();
    std::shared_ptr<const core2app_entity::DeviceInfo> device_ =
        std::make_shared<core2app_entity::DeviceInfo>();
    PreviewDataPtr previewData_ = std::make_shared<PreviewData>();
    std::shared_ptr<const Progress> runtimeProgress_ = std::make_shared<Progress>();
};

using SendRecordState = RecordState<core2app_entity::SendRecord>;
using ReceiveRecordState = RecordState<core2app_entity::ReceiveRecord>;
using SendRecordListState = RecordListState<SendRecordState>;
using ReceiveRecordListState = RecordListState<ReceiveRecordState>;
