#pragma once

#include "monitoring/transfer_rum_tracker.h"

// The process-wide transfer telemetry, fed by the transfer activity tracker.
class TransferRumReporter {
public:
    static void onSendRecord(const core2app_entity::SendRecord& record);
    static void onReceiveRecord(const core2app_entity::ReceiveRecord& record);
    static void onReceiveRuntimeProgress(qint64 transferId,
                                         const core2app_entity::TransferringContext& progress);

    static TransferRumTracker& tracker();
    // The image and video tests of the media helper.
    static RumFileKindTests mediaHelperFileKinds();
};
