/*
 * Ends received offers that were never accepted and trims the stored unanswered offers to
 * per-device and overall limits. It then gives freed database space back in turns. Each turn runs
 * on the context's scheduler when one is set, otherwise all turns run in a direct loop. The
 * context flags reclaiming and logToEmpty carry state between turns.
 */
#include "transfer/unaccepted_offers.h"

#include <optional>

#include "transfer/record_view.h"
#include "util/preview_files.h"

namespace plimo::transfer {

using store::Direction;

// The order matters: the fields are trimmed before they are serialized, and this offer's saved
// data and previews are removed before older offers over the limits are dropped the same way.
// Space is reclaimed last, after all of these deletions.
void endUnacceptedOffer(CoreContext& context, uint64_t transferId, RecordFields& fields,
                        const std::string& peerDeviceId) {
    const auto direction = static_cast<int32_t>(Direction::Receive);
    keepListedNodes(fields);
    context.records.endUnaccepted(Direction::Receive, transferId, fields.status(),
                                  fields.SerializeAsString());
    context.saved.remove(Direction::Receive, transferId);
    util::removePreviews(context.previewDir, direction, transferId);
    const auto dropped =
        context.records.dropUnacceptedBeyond(peerDeviceId, kUnacceptedPerDevice, kUnacceptedInAll);
    for (uint64_t id : dropped) {
        context.saved.remove(Direction::Receive, id);
        util::removePreviews(context.previewDir, direction, id);
    }
    // A log line is written only when some older records were actually dropped.
    if (!dropped.empty()) {
        context.log.write(events::LogLevel::Info,
                          "dropped the " + std::to_string(dropped.size()) +
                              " oldest records of offers that ended unanswered",
                          "receive");
    }
    reclaimSpaceLater(context);
}

namespace {

// Wait before trying again to empty a log that could not be emptied yet.
constexpr int64_t kRetryLogMs = 50;

// The delay of the next turn, or nullopt when all is given back.
std::optional<int64_t> reclaimTurn(CoreContext& context) {
    if (context.db.freePages() > 0) {
        if (context.db.reclaimSpace(kReclaimedPagesPerTurn) > 0) {
            return 0;
        }
        // The file shrinks once the log is copied back into it.
        context.logToEmpty = true;
    }
    if (context.logToEmpty) {
        if (!context.db.emptyLog()) {
            return kRetryLogMs;  // the checkpointer was copying it
        }
        context.logToEmpty = false;
    }
    return std::nullopt;
}

void reclaimAfter(CoreContext& context, int64_t delayMs) {
    // Keeps at most one turn scheduled. The flag is cleared before the turn runs, so that turn can
    // schedule the next one.
    if (context.reclaiming) {
        return;
    }
    context.reclaiming = true;
    // context is captured by reference, so it must outlive every scheduled turn.
    context.later(delayMs, [&context] {
        context.reclaiming = false;
        if (const auto next = reclaimTurn(context)) {
            reclaimAfter(context, *next);
        }
    });
}

}  // namespace

void reclaimSpaceLater(CoreContext& context) {
    if (!context.later) {
        // Runs at most 1000 turns in a row, and retry delays are not waited out here.
        for (int tries = 0; reclaimTurn(context) && tries < 1000; ++tries) {
        }
        return;
    }
    reclaimAfter(context, 0);
}

}  // namespace plimo::transfer
