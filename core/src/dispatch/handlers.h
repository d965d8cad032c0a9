// One function per request member. Each fills its reply member or throws
// RequestError; all run on the core's worker thread.
#pragma once

#include "core2app/ffi.pb.h"
#include "runtime/core_context.h"

namespace plimo::dispatch {

using runtime::CoreContext;

// This device and its settings.
core2app::Response_GetLocalDeviceInfo getLocalDeviceInfo(CoreContext& context);
// The implementation is not shown here. Elsewhere, device and setting changes are reported to the
// application through EventPublisher's deviceInfoChanged and connectedDeviceChanged.
core2app::Response_GetAppSetting getAppSetting(CoreContext& context);
void updateDeviceInfo(CoreContext& context, const core2app::Request_UpdateDeviceInfo& request);
void updateAppSetting(CoreContext& context, const core2app::Request_UpdateAppSetting& request);
core2app::Response_GetLocalPeerInfo getLocalPeerInfo(CoreContext& context);

// Devices, peers and clipboard.
core2app::Response_GetAllDeviceInfos getAllDeviceInfos(
    CoreContext& context, const core2app::Request_GetAllDeviceInfos& request);
void connectPeerByLan(CoreContext& context, const core2app::Request_ConnectPeerByLan& request);
void deleteDevice(CoreContext& context, const core2app::Request_DeleteDevice& request);
void sendClipboardText(CoreContext& context, const core2app::Request_SendClipboardText& request);

// Transfer commands.
core2app::Response_SendFile sendFile(CoreContext& context,
                                     const core2app::Request_SendFile& request);
// Needs a PENDING receive record and a usable download folder before the network is asked to
// accept.
void acceptReceiveFile(CoreContext& context, const core2app::Request_AcceptReceiveFile& request);
// Only a receive record in PENDING can be rejected. A refusal from the network becomes a
// RequestError through throwIfFailed.
void rejectReceiveFile(CoreContext& context, uint64_t transferId);
// Each of these checks the stored record's status before the network is asked. Cancel is allowed
// from PENDING, TRANSFERRING or PAUSED, pause only from TRANSFERRING, and resume only from PAUSED.
void cancelTransfer(CoreContext& context, store::Direction direction, uint64_t transferId);
void pauseTransfer(CoreContext& context, store::Direction direction, uint64_t transferId);
void resumeTransfer(CoreContext& context, store::Direction direction, uint64_t transferId);
// A record that is still active is refused. For receive records it also removes partial files,
// then drops the saved state, the row, the progress entry and the previews.
void deleteRecord(CoreContext& context, store::Direction direction, uint64_t transferId);
// Works only for send records. It stores the image as the file's preview and then sends it to the
// receiver, where a failed send is only logged.
void bindTransferPreview(CoreContext& context,
                         const core2app::Request_BindTransferPreview& request);

// Record queries and item pages.
core2app::Response_PagePullReceiveRecords pagePullReceiveRecords(CoreContext& context,
                                                                 uint64_t cursor,
                                                                 uint32_t pageSize);
// Both pages treat a size of 0 as 20 rows and cut anything above 200 down to 200. The reply's
// nextCursor is what the next call passes as cursor.
core2app::Response_PagePullSentRecords pagePullSentRecords(CoreContext& context, uint64_t cursor,
                                                           uint32_t pageSize);
// Ids with no stored record are left out of the reply map and are not reported as errors.
core2app::Response_BatchGetReceiveRecords batchGetReceiveRecords(
    CoreContext& context, const core2app::Request_BatchGetReceiveRecords& request);
core2app::Response_BatchGetSendRecords batchGetSendRecords(
    CoreContext& context, const core2app::Request_BatchGetSendRecords& request);
// Unlike the batch reads, an id of 0 or an unknown id throws PARAM_ERROR.
core2app::Response_GetReceiveRecord getReceiveRecord(CoreContext& context, uint64_t transferId);
core2app::Response_GetSendRecord getSendRecord(CoreContext& context, uint64_t transferId);
// The request names no direction, so the id is looked up as a send record first and then as a
// receive record.
core2app::Response_PageTransferItems pageTransferItems(
    CoreContext& context, const core2app::Request_PageTransferItems& request);

// Shared checks.
store::RecordRow requireRecord(CoreContext& context, store::Direction direction,
                               uint64_t transferId);
// Zero is never a valid transfer id and throws PARAM_ERROR. requireRecord runs this check before
// it looks up the row.
void requireTransferId(uint64_t transferId);

}  // namespace plimo::dispatch
