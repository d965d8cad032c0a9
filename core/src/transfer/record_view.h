// Records as the application reads them: the stored fields plus live
// progress, preview paths and where the items' files lie on this device (of a
// folder, its first few files only: a record's size does not grow with its folders).
#pragma once

#include "core2app/entity/record.pb.h"
#include "runtime/core_context.h"
#include "store/record_store.h"
#include "transfer/transfer_builder.h"

namespace plimo::transfer {

RecordFields parseFields(const store::RecordRow& row);

// Top-level items a record in a list names (with the first media beyond
// them, which its card shows), and resources of each media item: a list
// page's size does not grow with what an offer carried. The counts still
// tell all.
inline constexpr int kListedNodes = 50;
inline constexpr int kListedMedia = 4;
// Of a media item: its first resources and its first primary one.
inline constexpr int kListedResources = 4;
void keepListedNodes(RecordFields& fields);

// Whole: every top-level item; Listed: as keepListedNodes leaves it.
enum class RecordShape { Whole, Listed };

core2app_entity::SendRecord toSendRecord(runtime::CoreContext& context, const store::RecordRow& row,
                                         RecordShape shape = RecordShape::Whole);
core2app_entity::ReceiveRecord toReceiveRecord(runtime::CoreContext& context,
                                               const store::RecordRow& row,
                                               RecordShape shape = RecordShape::Whole);

inline events::ProgressTracker::Key progressKey(store::Direction direction, uint64_t transferId) {
    return {static_cast<int32_t>(direction), transferId};
}

}  // namespace plimo::transfer
