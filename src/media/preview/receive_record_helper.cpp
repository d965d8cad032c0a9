/*
 * Summarizes a receive record. Preview data is delegated to the facade, sizes and counts come from
 * the record's fields, and byte counts are formatted for display.
 */
#include "media/preview/receive_record_helper.h"

#include "bridge/proto_enum.h"
#include "core2app/entity/record.pb.h"
#include "media/preview/preview_facade.h"

using namespace core2app_entity;

PreviewData ReceiveRecordHelper::getPreviewData(const ReceiveRecord& record) {
    return PreviewFacade::buildForReceive(record);
}

int64_t ReceiveRecordHelper::calculateTotalSize(const ReceiveRecord& record) {
    // A zero totalSize is treated as not carried.
    if (record.totalsize() != 0) {
        return int64_t(record.totalsize());
    }
    int64_t total = 0;
    for (const TransferItemNode& node : record.transferitemcontext().transferitemnodelist()) {
        // Only file and directory nodes are summed, and a directory's totalFileSize is taken as it
        // is; media nodes add nothing.
        switch (readEnum(node.transferitemnodetype())) {
            case TRANSFER_ITEM_NODE_TYPE_FILE:
                total += int64_t(node.filenode().filesize());
                break;
            case TRANSFER_ITEM_NODE_TYPE_DIRECTORY:
                total += int64_t(node.dirnode().totalfilesize());
                break;
            default:
                break;
        }
    }
    return total;
}

int64_t ReceiveRecordHelper::calculateTopLevelItemCount(const ReceiveRecord& record) {
    // The first term is widened to 64 bits, so the whole sum is done in int64.
    return int64_t(record.mediacount()) + record.filecount() + record.directorycount();
}

QString ReceiveRecordHelper::formatFileSize(int64_t bytes) {
    constexpr int64_t kKB = 1024;
    constexpr int64_t kMB = kKB * 1024;
    constexpr int64_t kGB = kMB * 1024;
    // Each unit applies below the next threshold: 1,572,864 bytes gives "1.5 MB", and anything
    // from 1 GiB up stays in GB.
    if (bytes < kKB) {
        return QString::number(bytes) + u" B";
    }
    if (bytes < kMB) {
        return QString::number(double(bytes) / kKB, 'f', 1) + u" KB";
    }
    if (bytes < kGB) {
        return QString::number(double(bytes) / kMB, 'f', 1) + u" MB";
    }
    return QString::number(double(bytes) / kGB, 'f', 1) + u" GB";
}
