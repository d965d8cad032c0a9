/*
 * Rebuilds a ReceiveRecord for a transfer by paging through the core's media items. Plain files
 * become file nodes, and media items become bundles of resources. Each resource's local path goes
 * into the record's file map, keyed by fileId. The largest mediaCount reported by any page becomes
 * the record's declared count. A failed page, or a cursor that does not advance, ends the whole
 * load with no record.
 */
#include "media/gallery_export/receive_record_manifest_loader.h"

#include <QString>

#include <algorithm>

#include "bridge/proto_enum.h"
#include "common/logger/app_logger.h"
#include "core2app/entity/record.pb.h"
#include "core2app/ffi.pb.h"

using namespace core2app_entity;

namespace {

// A media item needs at least one resource in one of these roles. The first such resource found
// carries the item's full file details.
bool isPrimaryRole(TransferMediaResourceRole role) {
    return role == TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE ||
           role == TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO ||
           role == TRANSFER_MEDIA_RESOURCE_ROLE_MOTION_PHOTO_CONTAINER;
}

// The source kind wins when it is known. Otherwise the coarser media type is mapped, and anything
// else stays unknown.
TransferMediaKind mediaKindOf(const core2app::TransferItemDetail& item) {
    const TransferMediaKind source = readEnum(item.sourcemediakind());
    if (source != TRANSFER_MEDIA_KIND_UNKNOWN) {
        return source;
    }
    switch (readEnum(item.mediatype())) {
        case core2app::TRANSFER_MEDIA_TYPE_IMAGE:
            return TRANSFER_MEDIA_KIND_IMAGE;
        case core2app::TRANSFER_MEDIA_TYPE_VIDEO:
            return TRANSFER_MEDIA_KIND_VIDEO;
        case core2app::TRANSFER_MEDIA_TYPE_DYNAMIC_PHOTO:
            return TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO;
        default:
            return TRANSFER_MEDIA_KIND_UNKNOWN;
    }
}

// Backslashes count as separators too, so 'C:\in\a.jpg' gives 'a.jpg'. A path with no separator is
// returned whole.
std::string lastSegment(const std::string& path) {
    std::string normalized = path;
    std::replace(normalized.begin(), normalized.end(), '\\', '/');
    const auto slash = normalized.rfind('/');
    return slash == std::string::npos ? normalized : normalized.substr(slash + 1);
}

void fillFileNode(TransferItemFileNode* node, const core2app::TransferItemDetail& item,
                  uint64_t fileId) {
    node->set_fileid(fileId);
    node->set_filename(item.name());
    node->set_filesize(item.size());
    node->set_previewassetid(item.previewassetid());
    node->set_previewpath(item.previewpath());
}

}  // namespace

ReceiveRecordManifestLoader::ReceiveRecordManifestLoader(PageTransferItems pageTransferItems)
    : pageTransferItems_(std::move(pageTransferItems)) {}

QCoro::Task<std::optional<ReceiveRecord>> ReceiveRecordManifestLoader::load(
    uint64_t transferId) const {
    // The callback is copied into the coroutine frame, so the loop uses this same function across
    // every suspension.
    const PageTransferItems page = pageTransferItems_;
    const QString id = QString::number(transferId);
    ReceiveRecord record;
    record.set_transferid(transferId);
    auto* nodes = record.mutable_transferitemcontext()->mutable_transferitemnodelist();
    auto* paths = record.mutable_receiverfilecontext()->mutable_fileinfomap();
    uint32_t declaredMediaCount = 0;
    uint32_t offset = 0;
    bool hasMore = true;
    while (hasMore) {
        core2app::Request_PageTransferItems request;
        request.set_transferid(transferId);
        request.set_category(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
        request.set_offset(offset);
        request.set_pagesize(kPageSize);
        const PageResult result = co_await page(request);
        if (!result) {
            co_return std::nullopt;
        }
        const core2app::Response_PageTransferItems& reply = *result;
        // Pages may report different counts, and the maximum is kept: 3 then 5 gives 5.
        declaredMediaCount = std::max(declaredMediaCount, reply.mediacount());
        for (const core2app::TransferItemDetail& item : reply.items()) {
            const auto type = readEnum(item.nodetype());
            if (type == TRANSFER_ITEM_NODE_TYPE_FILE) {
                TransferItemNode node;
                node.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
                fillFileNode(node.mutable_filenode(), item, item.fileid());
                *nodes->Add() = node;
                (*paths)[item.fileid()].set_fileid(item.fileid());
                (*paths)[item.fileid()].set_localfilepath(item.localpath());
                // File items take their node and path straight from the detail. The media checks
                // below don't apply to them.
                continue;
            }
            const auto primary =
                std::find_if(item.mediaresources().begin(), item.mediaresources().end(),
                             [](const auto& r) { return isPrimaryRole(readEnum(r.role())); });
            // Items that are neither file nor media, and media items without a primary resource,
            // are logged and left out. This is how the parsed count can fall below the declared
            // one.
            if (type != TRANSFER_ITEM_NODE_TYPE_MEDIA || primary == item.mediaresources().end()) {
                logger().warn(
                    u"[ReceiveRecordManifestLoader] skip invalid media detail, transferId=" + id +
                    u", nodeType=" +
                    QString::fromUtf8(enumName(type).data(), qsizetype(enumName(type).size())) +
                    u", fileId=" + QString::number(item.fileid()) + u", mediaId=" +
                    QString::number(item.mediaid()));
                continue;
            }
            TransferItemNode node;
            node.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
            auto* bundle = node.mutable_mediabundle();
            bundle->set_mediaid(item.mediaid());
            bundle->set_displayname(item.name());
            bundle->set_mediakind(mediaKindOf(item));
            for (const core2app::TransferMediaResourceDetail& detail : item.mediaresources()) {
                auto* resource = bundle->add_resources();
                resource->set_role(readEnum(detail.role()));
                resource->set_mimetype(detail.mimetype());
                // Compared by address, so only the resource found as primary gets the item's name,
                // size and preview. The others get just their id and a name taken from their path.
                if (&detail == &*primary) {
                    fillFileNode(resource->mutable_filenode(), item, detail.fileid());
                } else {
                    resource->mutable_filenode()->set_fileid(detail.fileid());
                    resource->mutable_filenode()->set_filename(lastSegment(detail.localpath()));
                }
                (*paths)[detail.fileid()].set_fileid(detail.fileid());
                (*paths)[detail.fileid()].set_localfilepath(detail.localpath());
            }
            *nodes->Add() = node;
        }
        hasMore = reply.hasmore();
        // For example, offset 100 with a nextOffset of 100 or lower while hasMore is set ends the
        // load instead of requesting the same page again.
        if (hasMore && reply.nextoffset() <= offset) {
            // A cursor that does not move would page forever.
            logger().warn(
                u"[ReceiveRecordManifestLoader] page cursor did not advance, transferId=" + id +
                u", offset=" + QString::number(offset));
            co_return std::nullopt;
        }
        offset = reply.nextoffset();
    }
    record.set_mediacount(declaredMediaCount);
    logger().info(u"[ReceiveRecordManifestLoader] media manifest loaded, transferId=" + id +
                  u", declaredMediaCount=" + QString::number(declaredMediaCount) +
                  u", parsedMediaCount=" + QString::number(nodes->size()) +
                  u", localResourceCount=" + QString::number(paths->size()));
    co_return record;
}
