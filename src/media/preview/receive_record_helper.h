#pragma once

#include <QString>

#include <cstdint>

#include "bridge/proto_fwd.h"
#include "media/preview/preview_data.h"

// Summaries of a received transfer for the incoming prompt and the detail page.
class ReceiveRecordHelper {
public:
    static PreviewData getPreviewData(const core2app_entity::ReceiveRecord& record);
    // The record's totalSize when carried, else the top-level files and folders summed.
    static int64_t calculateTotalSize(const core2app_entity::ReceiveRecord& record);
    // mediaCount + fileCount + directoryCount.
    static int64_t calculateTopLevelItemCount(const core2app_entity::ReceiveRecord& record);
    // "1023 B", "1.5 KB", "1024.0 MB", "5120.0 GB": units of 1024, one decimal.
    static QString formatFileSize(int64_t bytes);
};
