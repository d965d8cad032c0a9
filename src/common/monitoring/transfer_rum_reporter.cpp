/*
 * Forwards transfer records and receive progress to one process-wide TransferRumTracker. The
 * tracker is built on first use with the monitor facade, a millisecond wall clock, and file-kind
 * tests that can be replaced later.
 */
#include "common/monitoring/transfer_rum_reporter.h"

#include <QDateTime>

#include "common/monitoring/rum_monitor.h"

namespace {

RumFileKindTests& fileKindTests() {
    // Holds the tests given to setFileKindTests; both are empty until then.
    static RumFileKindTests tests;
    return tests;
}

}  // namespace

void TransferRumReporter::setFileKindTests(RumFileKindTests tests) {
    fileKindTests() = std::move(tests);
}

TransferRumTracker& TransferRumReporter::tracker() {
    static TransferRumTracker instance(
        RumMonitor::facade(), [] { return QDateTime::currentMSecsSinceEpoch(); },
        RumFileKindTests{[](const QString& name) {
                             const auto& test = fileKindTests().isImage;
                             return test && test(name);
                         },
                         [](const QString& name) {
                             const auto& test = fileKindTests().isVideo;
                             return test && test(name);
                         }});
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
