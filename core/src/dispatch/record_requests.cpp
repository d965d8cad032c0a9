// Record pages, single and batch reads, and item pages of one transfer.
#include <map>

#include "dispatch/handlers.h"
#include "dispatch/request_error.h"
#include "transfer/record_view.h"
#include "transfer/transfer_builder.h"

namespace plimo::dispatch {

namespace entity = core2app_entity;
using store::Direction;

namespace {

constexpr uint32_t kDefaultRecordPage = 20;
constexpr uint32_t kMaxRecordPage = 200;
constexpr uint32_t kDefaultItemPage = 50;
constexpr uint32_t kMaxItemPage = 500;

uint32_t clampPage(uint32_t requested, uint32_t fallback, uint32_t most) {
    if (requested == 0) {
        return fallback;
    }
    return requested > most ? most : requested;
}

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

std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Where a received file's folder ended up, from one of its completed files.
std::string folderFromFile(const std::string& folderRelative, const store::FileRow& file) {
    size_t depth = 0;
    for (size_t i = folderRelative.size(); i < file.relativePath.size(); ++i) {
        if (file.relativePath[i] == '/') {
            ++depth;
        }
    }
    std::string path = file.localPath;
    for (size_t i = 0; i < depth; ++i) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) {
            return {};
        }
        path.erase(slash);
    }
    return path;
}

void fillFromFiles(CoreContext& context, Direction direction, uint64_t transferId,
                   const store::EntryRow& entry, const std::map<uint64_t, store::FileRow>& files,
                   core2app::TransferItemDetail& detail) {
    auto located = [&](uint64_t fileId) -> const store::FileRow* {
        const auto found = files.find(fileId);
        return found == files.end() ? nullptr : &found->second;
    };
    auto localPathOf = [&](const store::FileRow& file) {
        // A received file exists under its path only once it is complete.
        return direction == Direction::Send || file.completed ? file.localPath : std::string();
    };
    switch (entry.nodeType) {
        case entity::TRANSFER_ITEM_NODE_TYPE_FILE:
            if (const auto* file = located(detail.fileid())) {
                detail.set_localpath(localPathOf(*file));
                detail.set_previewpath(file->previewPath);
                detail.set_transfercompleted(file->completed);
            }
            break;
        case entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY: {
            detail.set_transfercompleted(context.records.incompleteFilesUnder(
                                             direction, transferId, entry.relativePath) == 0);
            std::string localPath = entry.localPath;
            if (localPath.empty() && direction == Direction::Receive) {
                for (const auto& [id, file] : files) {
                    const std::string prefix = entry.relativePath + "/";
                    if (file.completed && file.relativePath.rfind(prefix, 0) == 0) {
                        localPath = folderFromFile(entry.relativePath, file);
                        break;
                    }
                }
            }
            detail.set_localpath(localPath);
            break;
        }
        case entity::TRANSFER_ITEM_NODE_TYPE_MEDIA: {
            bool allCompleted = detail.mediaresources_size() > 0;
            for (auto& resource : *detail.mutable_mediaresources()) {
                const auto* file = located(resource.fileid());
                if (!file) {
                    allCompleted = false;
                    continue;
                }
                resource.set_localpath(localPathOf(*file));
                allCompleted = allCompleted && file->completed;
                if (resource.fileid() == detail.fileid()) {
                    detail.set_localpath(localPathOf(*file));
                    detail.set_previewpath(file->previewPath);
                }
            }
            detail.set_transfercompleted(allCompleted);
            break;
        }
        default:
            break;
    }
}

}  // namespace

core2app::Response_PagePullReceiveRecords pagePullReceiveRecords(CoreContext& context,
                                                                 uint64_t cursor,
                                                                 uint32_t pageSize) {
    const auto page = context.records.page(Direction::Receive, cursor,
                                           clampPage(pageSize, kDefaultRecordPage, kMaxRecordPage));
    core2app::Response_PagePullReceiveRecords reply;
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
        if (auto row = context.records.find(Direction::Send, id)) {
            records[id] = transfer::toSendRecord(context, *row);
        }
    }
    return reply;
}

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
    requireTransferId(transferId);
    Direction direction = Direction::Send;
    auto row = context.records.find(Direction::Send, transferId);
    if (!row) {
        direction = Direction::Receive;
        row = context.records.find(Direction::Receive, transferId);
    }
    if (!row) {
        paramError("unknown transfer " + std::to_string(transferId));
    }

    auto category = request.category();
    if (category == core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN) {
        category = core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD;
    }
    std::string parent;
    if (category == core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD) {
        parent = withoutTrailingSlashes(request.parentrelativepath());
        if (!parent.empty() && !context.records.hasFolder(direction, transferId, parent)) {
            paramError("transfer " + std::to_string(transferId) + " has no folder \"" + parent +
                       "\"");
        }
    }
    const int32_t nodeType = nodeTypeOf(category);
    const uint32_t pageSize = clampPage(request.pagesize(), kDefaultItemPage, kMaxItemPage);

    const auto entries = context.records.entries(direction, transferId, parent, nodeType,
                                                 request.offset(), pageSize);
    const uint32_t total = context.records.countEntries(direction, transferId, parent, nodeType);

    std::map<uint64_t, store::FileRow> files;
    for (auto& file : context.records.files(direction, transferId)) {
        files.emplace(file.fileId, std::move(file));
    }

    const transfer::RecordFields fields = transfer::parseFields(*row);
    core2app::Response_PageTransferItems reply;
    reply.set_transferid(transferId);
    for (const auto& entry : entries) {
        auto* detail = reply.add_items();
        detail->ParseFromString(entry.detailBytes);
        fillFromFiles(context, direction, transferId, entry, files, *detail);
    }
    const uint32_t nextOffset = request.offset() + static_cast<uint32_t>(entries.size());
    reply.set_nextoffset(nextOffset);
    reply.set_hasmore(nextOffset < total);
    reply.set_totalitemcount(fields.totalitemcount());
    reply.set_mediacount(fields.mediacount());
    reply.set_filecount(fields.filecount());
    reply.set_directorycount(fields.directorycount());
    reply.set_category(category);
    reply.set_direction(direction == Direction::Send ? core2app::TRANSFER_DETAIL_DIRECTION_SEND
                                                     : core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
    reply.set_transferstatus(static_cast<entity::TransferStatus>(row->status));
    return reply;
}

}  // namespace plimo::dispatch
