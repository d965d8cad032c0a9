// Record pages, single and batch reads, and item pages of one transfer.
#include "dispatch/handlers.h"
#include "dispatch/request_error.h"
#include "transfer/item_page.h"
#include "transfer/record_view.h"
#include "transfer/transfer_builder.h"

namespace plimo::dispatch {

namespace entity = core2app_entity;
using store::Direction;

namespace {

// Record pages default to 20 rows and stop at 200. Item pages default to 50 and stop at 500;
// clampPage applies both limits.
constexpr uint32_t kDefaultRecordPage = 20;
constexpr uint32_t kMaxRecordPage = 200;
constexpr uint32_t kDefaultItemPage = 50;
constexpr uint32_t kMaxItemPage = 500;

// Zero asks for the default and anything over the limit is cut to it. With fallback 20 and most
// 200, a request of 0 gives 20, 50 gives 50, and 1000 gives 200.
uint32_t clampPage(uint32_t requested, uint32_t fallback, uint32_t most) {
    if (requested == 0) {
        return fallback;
    }
    return requested > most ? most : requested;
}

// Turns a content category into the item node type that filters the page. Any other category,
// DIRECTORY_CHILD included, gives 0.
int32_t nodeTypeOf(core2app::TransferContentCategory category) {
    switch (category) {
        case core2app::TRANSFER_CONTENT_CATEGORY_MEDIA:
            return entity::TRANSFER_ITEM_NODE_TYPE_MEDIA;
        case core2app::TRANSFER_CONTENT_CATEGORY_FILE:
            return entity::TRANSFER_ITEM_NODE_TYPE_FILE;
        case core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY:
            return entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY;
        default:
            return 0;
    }
}

// Strips every trailing '/', so "a/b//" becomes "a/b" and "/" becomes empty. An empty result skips
// the folder check in pageTransferItems.
std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

core2app::Response_PagePullReceiveRecords pagePullReceiveRecords(CoreContext& context,
                                                                 uint64_t cursor,
                                                                 uint32_t pageSize) {
    // The page size is clamped here, so a caller's 0 gets 20 rows. The cursor is passed through
    // unchanged.
    const auto page = context.records.page(Direction::Receive, cursor,
                                           clampPage(pageSize, kDefaultRecordPage, kMaxRecordPage));
    core2app::Response_PagePullReceiveRecords reply;
    // List rows use the Listed shape, while single and batch reads use toReceiveRecord's default
    // shape.
    for (const auto& row : page.rows) {
        *reply.add_receiverecords() =
            transfer::toReceiveRecord(context, row, transfer::RecordShape::Listed);
    }
    reply.set_hasmore(page.hasMore);
    reply.set_nextcursor(page.nextCursor);
    return reply;
}

core2app::Response_PagePullSentRecords pagePullSentRecords(CoreContext& context, uint64_t cursor,
                                                           uint32_t pageSize) {
    const auto page = context.records.page(Direction::Send, cursor,
                                           clampPage(pageSize, kDefaultRecordPage, kMaxRecordPage));
    core2app::Response_PagePullSentRecords reply;
    for (const auto& row : page.rows) {
        *reply.add_sendrecords() =
            transfer::toSendRecord(context, row, transfer::RecordShape::Listed);
    }
    reply.set_hasmore(page.hasMore);
    reply.set_nextcursor(page.nextCursor);
    return reply;
}

core2app::Response_BatchGetReceiveRecords batchGetReceiveRecords(
    CoreContext& context, const core2app::Request_BatchGetReceiveRecords& request) {
    core2app::Response_BatchGetReceiveRecords reply;
    auto& records = *reply.mutable_receiverecords();
    for (uint64_t id : request.transferids()) {
        // Ids with no row are skipped, so the map can hold fewer entries than were asked for. A
        // repeated id only writes the same key again.
        if (auto row = context.records.find(Direction::Receive, id)) {
            records[id] = transfer::toReceiveRecord(context, *row);
        }
    }
    return reply;
}

core2app::Response_BatchGetSendRecords batchGetSendRecords(
    CoreContext& context, const core2app::Request_BatchGetSendRecords& request) {
    core2app::Response_BatchGetSendRecords reply;
    auto& records = *reply.mutable_sendrecords();
    for (uint64_t id : request.transferids()) {
        // Same rule as the receive batch: missing ids are skipped and no error is raised.
        if (auto row = context.records.find(Direction::Send, id)) {
            records[id] = transfer::toSendRecord(context, *row);
        }
    }
    return reply;
}

// requireRecord throws for id 0 or an unknown id, so this reply is only ever returned filled.
core2app::Response_GetReceiveRecord getReceiveRecord(CoreContext& context, uint64_t transferId) {
    core2app::Response_GetReceiveRecord reply;
    *reply.mutable_receiverecord() =
        transfer::toReceiveRecord(context, requireRecord(context, Direction::Receive, transferId));
    return reply;
}

core2app::Response_GetSendRecord getSendRecord(CoreContext& context, uint64_t transferId) {
    core2app::Response_GetSendRecord reply;
    *reply.mutable_sendrecord() =
        transfer::toSendRecord(context, requireRecord(context, Direction::Send, transferId));
    return reply;
}

core2app::Response_PageTransferItems pageTransferItems(
    CoreContext& context, const core2app::Request_PageTransferItems& request) {
    const uint64_t transferId = request.transferid();
    // Rejects id 0 before either table is searched.
    requireTransferId(transferId);
    // The send table is tried first, so an id stored in both tables is answered as a send.
    Direction direction = Direction::Send;
    auto row = context.records.find(Direction::Send, transferId);
    if (!row) {
        direction = Direction::Receive;
        row = context.records.find(Direction::Receive, transferId);
    }
    if (!row) {
        paramError("unknown transfer " + std::to_string(transferId));
    }

    // An unset category is treated as a directory listing.
    auto category = request.category();
    if (category == core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN) {
        category = core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD;
    }
    std::string parent;
    // Only directory listings use parentRelativePath; for any other category, parent stays empty.
    if (category == core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD) {
        parent = withoutTrailingSlashes(request.parentrelativepath());
        // An empty parent is not checked. A non-empty one must be a folder of this transfer in the
        // direction found above, or PARAM_ERROR names the missing folder.
        if (!parent.empty() && !context.records.hasFolder(direction, transferId, parent)) {
            paramError("transfer " + std::to_string(transferId) + " has no folder \"" + parent +
                       "\"");
        }
    }
    // Aggregate initialisation follows ItemPageQuery's field order: parent, node type, offset,
    // then the clamped page size.
    const transfer::ItemPageQuery query{
        parent, nodeTypeOf(category), request.offset(),
        clampPage(request.pagesize(), kDefaultItemPage, kMaxItemPage)};

    // The counts are read from the stored record, so they describe the whole transfer, not the
    // page or category returned.
    const transfer::RecordFields fields = transfer::parseFields(*row);
    core2app::Response_PageTransferItems reply;
    reply.set_transferid(transferId);
    // fillItemPage adds the page's items to reply. The fields set after it describe the transfer
    // as a whole.
    transfer::fillItemPage(context.records, *row, query, reply);
    reply.set_totalitemcount(fields.totalitemcount());
    reply.set_mediacount(fields.mediacount());
    reply.set_filecount(fields.filecount());
    reply.set_directorycount(fields.directorycount());
    reply.set_category(category);
    reply.set_direction(direction == Direction::Send ? core2app::TRANSFER_DETAIL_DIRECTION_SEND
                                                     : core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
    // The row's stored status number is cast straight to the entity enum.
    reply.set_transferstatus(static_cast<entity::TransferStatus>(row->status));
    return reply;
}

}  // namespace plimo::dispatch
