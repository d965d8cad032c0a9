#pragma once

#include <optional>

#include "core2app/entity/record.pb.h"

// A progress bar never moves back: progress `next` may replace the `shown` one (null when the
// bar shows none) only when it is at least as far along.
bool progressMovesOn(const core2app_entity::TransferringContext* shown,
                     const core2app_entity::TransferringContext& next);

// The live progress a row keeps when its record is read again. A read may answer with the
// progress of a moment before the latest live one, so while the transfer runs the live progress
// stays unless the record's own moves the bar on; once it no longer runs, the record shows.
// `recorded` is the record's own progress, or null when it carries none.
std::optional<core2app_entity::TransferringContext> liveProgressAfterRead(
    const std::optional<core2app_entity::TransferringContext>& live,
    core2app_entity::TransferStatus status, const core2app_entity::TransferringContext* recorded);

// The same for a sent or received record.
template <class Record>
std::optional<core2app_entity::TransferringContext> liveProgressAfterRead(
    const std::optional<core2app_entity::TransferringContext>& live, const Record& record) {
    return liveProgressAfterRead(
        live, record.status(),
        record.has_transferringcontext() ? &record.transferringcontext() : nullptr);
}
