#include "records/model/record_progress.h"

#include "bridge/proto_enum.h"

std::optional<core2app_entity::TransferringContext> liveProgressAfterRead(
    const std::optional<core2app_entity::TransferringContext>& live,
    core2app_entity::TransferStatus status, const core2app_entity::TransferringContext* recorded) {
    if (!live || readEnum(status) != core2app_entity::TRANSFER_STATUS_TRANSFERRING) {
        return std::nullopt;
    }
    if (recorded != nullptr && recorded->transferredsize() >= live->transferredsize()) {
        return std::nullopt;
    }
    return live;
}
