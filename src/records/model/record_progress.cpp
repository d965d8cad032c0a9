/*
 * Decides which progress a row shows. Progress only moves forward, and live progress gives way to
 * the record's own once that is at least as far along.
 */
#include "records/model/record_progress.h"

#include "bridge/proto_enum.h"

bool progressMovesOn(const core2app_entity::TransferringContext* shown,
                     const core2app_entity::TransferringContext& next) {
    return shown == nullptr || next.transferredsize() >= shown->transferredsize();
}

std::optional<core2app_entity::TransferringContext> liveProgressAfterRead(
    const std::optional<core2app_entity::TransferringContext>& live,
    core2app_entity::TransferStatus status, const core2app_entity::TransferringContext* recorded) {
    // With no live progress, or once the transfer is no longer transferring, the record's own
    // progress shows.
    if (!live || readEnum(status) != core2app_entity::TRANSFER_STATUS_TRANSFERRING) {
        return std::nullopt;
    }
    // For example, live at 500 bytes and recorded at 600 drops the live value; recorded at 400
    // keeps the live 500.
    if (recorded != nullptr && progressMovesOn(&*live, *recorded)) {
        return std::nullopt;
    }
    return live;
}
