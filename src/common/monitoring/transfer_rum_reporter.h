#pragma once

#include "common/monitoring/transfer_rum_tracker.h"

// The process-wide transfer telemetry, fed by the transfer activity tracker.
class TransferRumReporter {
public:
    static void onSendRecord(const core2app_entity::SendRecord& record);
    static void onReceiveRecord(const core2app_entity::ReceiveRecord& record);
    static void onReceiveRuntimeProgress(qint64 transferId,
                                         const core2app_entity::TransferringContext& progress);

    // Start-up hands in the media helper's extension tests; until then every
    // file counts as "file".
    static void setFileKindTests(RumFileKindTests tests);
    static TransferRumTracker& tracker();
};
