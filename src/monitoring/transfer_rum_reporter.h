#pragma once

#include <memory>

#include "monitoring/transfer_rum_tracker.h"

// The application's transfer telemetry: a tracker over `sink` and `clock` that tells images and
// videos apart as the media helper does. The owner keeps it while the transfers are followed.
std::unique_ptr<TransferRumTracker> makeTransferRumTracker(RumEventSink& sink, Clock& clock);

// The image and video tests of the media helper.
RumFileKindTests mediaHelperFileKinds();
