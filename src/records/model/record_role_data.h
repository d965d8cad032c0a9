/*
 * Turns a sent or received record, with its peer device, progress and preview, into the QVariant
 * for one list role. entryData picks device, progress or preview helpers by role group. Every
 * other role goes to recordData, which reads the record's own fields. pauseOrigin turns the
 * record's pause context into mine, peer or unspecified by comparing the pauser's name with this
 * side's two names.
 */
#pragma once

#include <QVariant>

#include "bridge/proto_enum.h"
#include "records/model/transfer_record_list_model.h"

namespace record_roles {

// Who paused a transfer, seen from `localPausedBy` ("TRANSFER_PAUSED_BY_RECEIVER" on the
// receiving side, "TRANSFER_PAUSED_BY_SENDER" on the sending side).
template <class Record>
TransferRecordListModel::PauseOrigin pauseOrigin(const Record& record, const char* localPausedBy,
                                                 const char* peerPausedBy) {
    // Only manual pauses get an origin; any other reason, or no pause context at all, is
    // unspecified.
    if (!record.has_pausedcontext() || readEnum(record.pausedcontext().transferpausedreason()) !=
                                           core2app_entity::TRANSFER_PAUSED_REASON_MANUAL) {
        return TransferRecordListModel::PauseUnspecified;
    }
    const std::string& by = record.pausedcontext().pausedby();
    // This is an exact string comparison with the side's name; for example,
    // "TRANSFER_PAUSED_BY_SENDER" on the sending side gives PausedByMe.
    if (by == localPausedBy) {
        return TransferRecordListModel::PausedByMe;
    }
    if (by == peerPausedBy) {
        return TransferRecordListModel::PausedByPeer;
    }
    // A pauser that matches neither name is also unspecified.
    return TransferRecordListModel::PauseUnspecified;
}

// The roles read from the record itself; `Record` is a ReceiveRecord or a SendRecord.
template <class Record>
QVariant recordData(const Record& record, int role, const char* localPausedBy,
                    const char* peerPausedBy) {
    using M = TransferRecordListModel;
    switch (role) {
        case M::StatusRole:
            return static_cast<int>(readEnum(record.status()));
        case M::PausedReasonRole:
            // With no pause context, the protobuf accessor gives the default message, so this role
            // reads its default reason instead of failing; the failed and cancelled roles below
            // behave the same way.
            return static_cast<int>(readEnum(record.pausedcontext().transferpausedreason()));
        case M::PausedByRole:
            return QString::fromStdString(record.pausedcontext().pausedby());
        case M::PauseOriginRole:
            return static_cast<int>(pauseOrigin(record, localPausedBy, peerPausedBy));
        case M::FailedReasonRole:
            return static_cast<int>(readEnum(record.failedcontext().transferfailedreason()));
        case M::CancelledReasonRole:
            return static_cast<int>(readEnum(record.cancelledcontext().transfercancelledreason()));
        case M::TotalSizeRole:
            // Wrapped as qint64 so sizes above the int range reach QML whole.
            return QVariant::fromValue<qint64>(static_cast<qint64>(record.totalsize()));
        case M::TotalItemCountRole:
            return static_cast<int>(record.totalitemcount());
        case M::TopLevelItemCountRole:
            // Counts only top-level items: for example, 2 media, 3 files and 1 directory give 6,
            // while TotalItemCountRole may count more.
            return static_cast<int>(record.mediacount() + record.filecount() +
                                    record.directorycount());
        case M::MediaCountRole:
            return static_cast<int>(record.mediacount());
        case M::FileCountRole:
            return static_cast<int>(record.filecount());
        case M::DirectoryCountRole:
            return static_cast<int>(record.directorycount());
        default:
            // An unknown role gives an invalid QVariant, which QML sees as undefined.
            return {};
    }
}

// Every role of one entry: record, device, progress and preview.
template <class Record>
QVariant entryData(const Record& record, const core2app_entity::DeviceInfo& device,
                   const std::optional<core2app_entity::TransferringContext>& progress,
                   const PreviewData& preview, int role, const char* localPausedBy,
                   const char* peerPausedBy) {
    using M = TransferRecordListModel;
    // Roles are routed by group, so a new role must be added both to its group here and in its
    // helper, or it falls through to recordData and reads as empty.
    switch (role) {
        case M::DeviceIdRole:
        case M::DeviceNameRole:
        case M::DevicePlatformRole:
            return deviceData(device, role);
        case M::HasProgressRole:
        case M::TransferredBytesRole:
        case M::TotalBytesRole:
        case M::SpeedRole:
        case M::RemainingMsRole:
            return progressData(progress, role);
        case M::PreviewEntriesRole:
        case M::PreviewTotalCountRole:
        case M::PreviewMediaCountRole:
        case M::PreviewFileCountRole:
        case M::PreviewDirectoryCountRole:
            return previewCounts(preview, role);
        default:
            // The record's own roles, and any unknown role, end here.
            return recordData(record, role, localPausedBy, peerPausedBy);
    }
}

}  // namespace record_roles
