/*
 * Builds one page of a transfer's item list for a reply. It reads the page's entries and the total
 * count, parses each entry's stored detail, then fetches in one batch every file that the page's
 * file and media entries name. Each item is filled by kind: folders query their own completion
 * and, for older receives, their location, while files and media take local paths, previews and
 * completion from the batch. The page position comes from the offset plus the entries returned,
 * compared with the total.
 */
#include "transfer/item_page.h"

#include <map>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "core2app/entity/transfer_model.pb.h"

namespace plimo::transfer {

namespace {

namespace entity = core2app_entity;
using store::Direction;
using Files = std::map<uint64_t, store::FileRow>;

// Where a received file's folder ended up, from one of its completed files.
std::string folderFromFile(const std::string& folderRelative, const store::FileRow& file) {
    // Counts the slashes in the file's path beyond the folder's prefix, then strips that many
    // components from its local path: for folder "a", file "a/b/c.txt" at "/dl/a/b/c.txt" has 2,
    // giving "/dl/a".
    size_t depth = 0;
    for (size_t i = folderRelative.size(); i < file.relativePath.size(); ++i) {
        if (file.relativePath[i] == '/') {
            ++depth;
        }
    }
    std::string path = file.localPath;
    for (size_t i = 0; i < depth; ++i) {
        const auto slash = path.rfind('/');
        // A local path with too few components yields an empty path.
        if (slash == std::string::npos) {
            return {};
        }
        path.erase(slash);
    }
    return path;
}

// The files the page's items name, by id: one keyed read each.
Files filesOf(store::RecordStore& records, const store::RecordRow& row,
              const std::vector<store::EntryRow>& entries,
              const std::vector<core2app::TransferItemDetail>& details) {
    // Directory entries carry no file ids; details[n] always pairs with entries[n].
    std::vector<uint64_t> ids;
    for (size_t n = 0; n < entries.size(); ++n) {
        if (entries[n].nodeType == entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY) {
            continue;
        }
        ids.push_back(details[n].fileid());
        for (const auto& resource : details[n].mediaresources()) {
            ids.push_back(resource.fileid());
        }
    }
    Files files;
    // The file rows are keyed by id so that each item finds its rows without another read.
    for (auto& file : records.filesById(row.direction, row.transferId, ids)) {
        files.emplace(file.fileId, std::move(file));
    }
    return files;
}

void fillFolder(store::RecordStore& records, const store::RecordRow& row,
                const store::EntryRow& entry, core2app::TransferItemDetail& detail) {
    // A limit of 1 suffices: any incomplete file makes the folder incomplete.
    const bool complete =
        records.incompleteFilesUnder(row.direction, row.transferId, entry.relativePath, 1) == 0;
    detail.set_transfercompleted(complete);
    std::string localPath = entry.localPath;
    // Folders made before their paths were kept: from a completed file in it.
    if (localPath.empty() && row.direction == Direction::Receive &&
        row.status != entity::TRANSFER_STATUS_PENDING) {
        // Pending receives are skipped, and the folder's path is then worked back from the local
        // path of the first file returned.
        const auto first =
            records.filesUnder(row.direction, row.transferId, entry.relativePath, true, 1);
        if (!first.empty()) {
            localPath = folderFromFile(entry.relativePath, first.front());
        }
    }
    detail.set_localpath(localPath);
}

void fillFromFiles(Direction direction, int32_t nodeType, const Files& files,
                   core2app::TransferItemDetail& detail) {
    // Ids missing from the batch yield null, and the item keeps the values it was stored with.
    auto located = [&](uint64_t fileId) -> const store::FileRow* {
        const auto found = files.find(fileId);
        return found == files.end() ? nullptr : &found->second;
    };
    auto localPathOf = [&](const store::FileRow& file) {
        // A received file exists under its path only once it is complete.
        return direction == Direction::Send || file.completed ? file.localPath : std::string();
    };
    if (nodeType == entity::TRANSFER_ITEM_NODE_TYPE_FILE) {
        if (const auto* file = located(detail.fileid())) {
            detail.set_localpath(localPathOf(*file));
            detail.set_previewpath(file->previewPath);
            detail.set_transfercompleted(file->completed);
        }
        return;
    }
    // A media item is complete only if it has resources and each one's file was found and
    // completed: with 3 resources and one not found, it is incomplete.
    bool allCompleted = detail.mediaresources_size() > 0;
    for (auto& resource : *detail.mutable_mediaresources()) {
        const auto* file = located(resource.fileid());
        if (!file) {
            allCompleted = false;
            continue;
        }
        resource.set_localpath(localPathOf(*file));
        allCompleted = allCompleted && file->completed;
        // The resource whose id is the item's own file supplies the item's path and preview.
        if (resource.fileid() == detail.fileid()) {
            detail.set_localpath(localPathOf(*file));
            detail.set_previewpath(file->previewPath);
        }
    }
    detail.set_transfercompleted(allCompleted);
}

}  // namespace

void fillItemPage(store::RecordStore& records, const store::RecordRow& row,
                  const ItemPageQuery& query, core2app::Response_PageTransferItems& reply) {
    const auto entries = records.entries(row.direction, row.transferId, query.parentPath,
                                         query.nodeType, query.offset, query.pageSize);
    const uint32_t total =
        records.countEntries(row.direction, row.transferId, query.parentPath, query.nodeType);

    // Details keep the order of entries, so index n pairs them in both loops.
    std::vector<core2app::TransferItemDetail> details(entries.size());
    for (size_t n = 0; n < entries.size(); ++n) {
        details[n].ParseFromString(entries[n].detailBytes);
    }
    const Files files = filesOf(records, row, entries, details);
    for (size_t n = 0; n < entries.size(); ++n) {
        auto& detail = details[n];
        switch (entries[n].nodeType) {
            case entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY:
                fillFolder(records, row, entries[n], detail);
                break;
            case entity::TRANSFER_ITEM_NODE_TYPE_FILE:
            case entity::TRANSFER_ITEM_NODE_TYPE_MEDIA:
                fillFromFiles(row.direction, entries[n].nodeType, files, detail);
                break;
            // Other kinds are appended exactly as stored.
            default:
                break;
        }
        *reply.add_items() = std::move(detail);
    }
    // At offset 40 with 20 entries and a total of 75, the next offset is 60 and more remain; at 60
    // with 15 entries it reaches 75 and none remain.
    const uint32_t nextOffset = query.offset + static_cast<uint32_t>(entries.size());
    reply.set_nextoffset(nextOffset);
    reply.set_hasmore(nextOffset < total);
}

}  // namespace plimo::transfer
