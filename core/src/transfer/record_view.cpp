/*
 * Builds the application's view of a stored record. The stored bytes are parsed, optionally
 * trimmed to the listed shape, overlaid with live progress and given preview paths from the file
 * rows read for the record. The result then becomes a send or receive record carrying a map of
 * local file paths. viewFields is the shared path for both kinds of record, and listedFiles
 * decides which file rows are read, so a view's size follows its top-level items rather than its
 * folders' contents.
 */
#include "transfer/record_view.h"

#include <map>

#include "transfer/record_state.h"

namespace plimo::transfer {

namespace entity = core2app_entity;

namespace {

void setPreview(entity::TransferItemFileNode& node,
                const std::map<uint64_t, const store::FileRow*>& files) {
    const auto found = files.find(node.fileid());
    // An empty preview path is not written, so the node keeps whatever path the fields already
    // held.
    if (found != files.end() && !found->second->previewPath.empty()) {
        node.set_previewpath(found->second->previewPath);
    }
}

// A record names the files of its top-level files and media items, and of
// each top-level folder only its first few: enough for a card to tell where
// the folder lies. A folder's files are read through the item pages.
constexpr uint32_t kFilesListedPerFolder = 8;

std::vector<store::FileRow> listedFiles(runtime::CoreContext& context, const RecordFields& fields,
                                        const store::RecordRow& row) {
    std::vector<uint64_t> ids;
    uint32_t folders = 0;
    for (const auto& node : fields.transferitemcontext().transferitemnodelist()) {
        if (node.has_filenode()) {
            ids.push_back(node.filenode().fileid());
        }
        if (node.has_mediabundle()) {
            for (const auto& resource : node.mediabundle().resources()) {
                ids.push_back(resource.filenode().fileid());
            }
        }
        if (node.transferitemnodetype() == entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY) {
            ++folders;
        }
    }
    auto files = context.records.filesById(row.direction, row.transferId, ids);
    // A received file lies in its place only once it is complete: none does
    // before the offer is accepted (looking would read every file's row).
    const bool completedOnly = row.direction == store::Direction::Receive;
    // Without folders the ids cover every listed file. A pending receive has no completed files,
    // so its folders are not searched.
    if (folders == 0 || (completedOnly && fields.status() == entity::TRANSFER_STATUS_PENDING)) {
        return files;
    }
    // Reads the first top-level directory entries, as many as were counted, and up to 8 files
    // under each; for example, 3 folders add at most 24 rows.
    for (const auto& folder :
         context.records.entries(row.direction, row.transferId, "",
                                 entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY, 0, folders)) {
        for (auto& file :
             context.records.filesUnder(row.direction, row.transferId, folder.relativePath,
                                        completedOnly, kFilesListedPerFolder)) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

// The shared fields with progress and previews filled in, plus the listed files.
RecordFields viewFields(runtime::CoreContext& context, const store::RecordRow& row,
                        RecordShape shape, std::vector<store::FileRow>& files) {
    RecordFields fields = parseFields(row);
    // Trimming comes first, so only the nodes still left get preview paths.
    if (shape == RecordShape::Listed) {
        keepListedNodes(fields);
    }
    if (fields.status() == entity::TRANSFER_STATUS_TRANSFERRING) {
        if (auto live = context.progress.current(progressKey(row.direction, row.transferId))) {
            applyProgress(fields, *live);
        }
    }
    files = listedFiles(context, fields, row);
    // The map points into files, which viewFields does not resize after this point, so the
    // pointers stay valid.
    std::map<uint64_t, const store::FileRow*> byId;
    for (const auto& file : files) {
        byId[file.fileId] = &file;
    }
    for (auto& node : *fields.mutable_transferitemcontext()->mutable_transferitemnodelist()) {
        if (node.has_filenode()) {
            setPreview(*node.mutable_filenode(), byId);
        }
        if (node.has_mediabundle()) {
            for (auto& resource : *node.mutable_mediabundle()->mutable_resources()) {
                setPreview(*resource.mutable_filenode(), byId);
            }
        }
    }
    return fields;
}

}  // namespace

namespace {

bool isPrimary(entity::TransferMediaResourceRole role) {
    return role == entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE ||
           role == entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO;
}

// The first few resources of a media item, and its first primary one.
void keepListedResources(entity::TransferMediaBundle& bundle) {
    auto& resources = *bundle.mutable_resources();
    if (resources.size() <= kListedResources) {
        return;
    }
    int kept = 0;
    bool primary = false;
    for (int i = 0; i < resources.size(); ++i) {
        // first is worked out before primary is updated, so only the first primary resource counts
        // as first.
        const bool first = !primary && isPrimary(resources[i].role());
        primary = primary || isPrimary(resources[i].role());
        // With 6 resources and the first primary at index 5, indices 0 to 3 are kept, 5 is swapped
        // to 4, kept ends at 5 and one resource is deleted.
        if (i < kListedResources || first) {
            if (kept != i) {
                // Each swap moves a kept element forward past dropped ones only, so the kept ones
                // keep their order.
                resources.SwapElements(kept, i);
            }
            ++kept;
        }
    }
    resources.DeleteSubrange(kept, resources.size() - kept);
}

}  // namespace

void keepListedNodes(RecordFields& fields) {
    auto& nodes = *fields.mutable_transferitemcontext()->mutable_transferitemnodelist();
    int kept = 0;
    int media = 0;
    for (int i = 0; i < nodes.size(); ++i) {
        const bool isMedia =
            nodes[i].transferitemnodetype() == entity::TRANSFER_ITEM_NODE_TYPE_MEDIA;
        // media counts every media node seen so far, including those among the first 50. If 2 of
        // the first 50 nodes are media, only 2 more media nodes beyond them are kept.
        if (i < kListedNodes || (isMedia && media < kListedMedia)) {
            if (kept != i) {
                nodes.SwapElements(kept, i);
            }
            if (nodes[kept].has_mediabundle()) {
                keepListedResources(*nodes[kept].mutable_mediabundle());
            }
            ++kept;
        }
        media += isMedia ? 1 : 0;
    }
    nodes.DeleteSubrange(kept, nodes.size() - kept);
}

RecordFields parseFields(const store::RecordRow& row) {
    RecordFields fields;
    // The row's columns override whatever transferId and status the stored bytes held.
    fields.ParseFromString(row.recordBytes);
    fields.set_transferid(row.transferId);
    fields.set_status(static_cast<entity::TransferStatus>(row.status));
    return fields;
}

entity::SendRecord toSendRecord(runtime::CoreContext& context, const store::RecordRow& row,
                                RecordShape shape) {
    std::vector<store::FileRow> files;
    const RecordFields fields = viewFields(context, row, shape, files);
    entity::SendRecord record;
    // Fields 1-17 have the same numbers in both record messages.
    record.ParseFromString(fields.SerializeAsString());
    record.set_receiverdeviceid(row.peerDeviceId);
    auto* map = record.mutable_senderfilecontext()->mutable_fileinfomap();
    // Every listed file gets an entry, even one whose local path is empty.
    for (const auto& file : files) {
        entity::SenderFileInfo info;
        info.set_fileid(file.fileId);
        info.set_localfilepath(file.localPath);
        (*map)[file.fileId] = info;
    }
    record.set_senderdeleteflag(entity::SENDER_DELETE_FLAG_NOT_DELETED);
    return record;
}

entity::ReceiveRecord toReceiveRecord(runtime::CoreContext& context, const store::RecordRow& row,
                                      RecordShape shape) {
    std::vector<store::FileRow> files;
    entity::ReceiveRecord record = viewFields(context, row, shape, files);
    record.set_senderdeviceid(row.peerDeviceId);
    auto* map = record.mutable_receiverfilecontext()->mutable_fileinfomap();
    for (const auto& file : files) {
        // Only received files that are complete and have a path are mapped; others have nothing at
        // their place yet.
        if (!file.completed || file.localPath.empty()) {
            continue;
        }
        entity::ReceiverFileInfo info;
        info.set_fileid(file.fileId);
        info.set_localfilepath(file.localPath);
        (*map)[file.fileId] = info;
    }
    record.set_receiverdeleteflag(entity::RECEIVER_DELETE_FLAG_NOT_DELETED);
    return record;
}

}  // namespace plimo::transfer
