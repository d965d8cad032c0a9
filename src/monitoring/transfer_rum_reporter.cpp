/*
 * Builds the tracker with the media helper's file-name tests, so the img and vid counts follow its
 * image and video rules.
 */
#include "monitoring/transfer_rum_reporter.h"

#include "media/file_types/file_type_to_icon.h"

RumFileKindTests mediaHelperFileKinds() {
    return RumFileKindTests{[](const QString& name) { return FileTypeToIcon::isImage(name); },
                            [](const QString& name) { return FileTypeToIcon::isVideo(name); }};
}

std::unique_ptr<TransferRumTracker> makeTransferRumTracker(RumEventSink& sink, Clock& clock) {
    return std::make_unique<TransferRumTracker>(sink, clock, mediaHelperFileKinds());
}
