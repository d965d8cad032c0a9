#pragma once

#include <optional>

#include "core2app/entity/record.pb.h"

// The live progress a row keeps when its record is read again. A read may answer with the
// progress of a moment before the latest live one, so while the transfer runs the live progress
// stays unless the record's own is further along; once it no longer runs, the record shows.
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
