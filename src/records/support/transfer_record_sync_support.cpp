/*
 * Bounds core reads with a timeout, builds the device lookup, and tracks the cursor of a paged
 * list. The paging controller is reset before a first page and updated after each page, and
 * shouldLoadMore decides whether a scroll position asks for more.
 */
#include "records/support/transfer_record_sync_support.h"

#include "i18n/fallback_texts.h"

TransferRecordSyncSupport::TransferRecordSyncSupport(CoreRequests& caller, Clock& clock)
    : caller_(caller), clock_(clock) {}

CoreTask<core2app::Response_GetAllDeviceInfos> TransferRecordSyncSupport::fetchDeviceInfos() {
    CoreRequests& caller = caller_;
    return withTimeout<core2app::Response_GetAllDeviceInfos>(
        [&caller] {
            core2app::Request_GetAllDeviceInfos request;
            request.set_homevisibleonly(false);
            return caller.getAllDeviceInfos(request);
        },
        lookupText(u"errors.fetchDeviceListTimeout"));
}

QHash<QString, core2app_entity::DeviceInfo> TransferRecordSyncSupport::buildDeviceInfoMap(
    const core2app::Response_GetAllDeviceInfos& response) {
    QHash<QString, core2app_entity::DeviceInfo> map;
    for (const auto& device : response.deviceinfos()) {
        map.insert(QString::fromStdString(device.deviceid()), device);
    }
    return map;
}

void TransferRecordPagingController::reset() {
    nextCursor_.reset();
    // After a reset no cursor is known, so canLoadMore stays false until the first page, even
    // though hasMore is true.
    hasMore_ = true;
}

void TransferRecordPagingController::updateByPage(bool hasMore, quint64 nextCursor) {
    hasMore_ = hasMore;
    nextCursor_ = nextCursor;
}

bool TransferRecordPagingController::shouldLoadMore(double distanceToEnd, bool hasMore,
                                                    bool loadingMore) {
    // For example, 200 px from the end, with more pages and no load running, gives true; 300 px
    // gives false.
    return distanceToEnd <= kLoadMoreDistance && hasMore && !loadingMore;
}
