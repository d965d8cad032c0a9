#include "monitoring/transfer_rum_reporter.h"

#include "media/file_types/file_type_to_icon.h"
#include "monitoring/rum_monitor.h"

RumFileKindTests TransferRumReporter::mediaHelperFileKinds() {
    return RumFileKindTests{[](const QString& name) { return FileTypeToIcon::isImage(name); },
                            [](const QString& name) { return FileTypeToIcon::isVideo(name); }};
}

TransferRumTracker& TransferRumReporter::tracker() {
    static TransferRumTracker instance(RumMonitor::facade(), Clock::system(),
                                       mediaHelperFileKinds());
    return instance;
}

void TransferRumReporter::onSendRecord(const core2app_entity::SendRecord& record) {
    tracker().onSendRecord(record);
}

void TransferRumReporter::onReceiveRecord(const core2app_entity::ReceiveRecord& record) {
    tracker().onReceiveRecord(record);
}

void TransferRumReporter::onReceiveRuntimeProgress(
    qint64 transferId, const core2app_entity::TransferringContext& progress) {
    tracker().onReceiveRuntimeProgress(transferId, progress);
}
