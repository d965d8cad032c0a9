/*
 * Builds what the store keeps of a transfer from its manifest: the record with its item tree and
 * counts, one entry row per listed node, and one file row per manifest file. buildTransfer first
 * groups files and folders by item index. It then walks the items in manifest order and writes one
 * top-level entry for each. For folder items it collects the nested folders and files as children,
 * sorts them, and appends their rows after all top-level entries. Folder totals come from a single
 * pass over each item's files. previewFilesOf picks, separately, the file that stands for each
 * item.
 */
#include "transfer/transfer_builder.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "core2app/ffi.pb.h"

namespace plimo::transfer {

namespace {

using core2app::TransferItemDetail;
namespace entity = core2app_entity;

// Live photos and motion photos both become the single dynamic-photo type; any kind not listed
// here maps to unknown.
core2app::TransferMediaType mediaTypeOf(int32_t mediaKind) {
    switch (mediaKind) {
        case entity::TRANSFER_MEDIA_KIND_IMAGE:
            return core2app::TRANSFER_MEDIA_TYPE_IMAGE;
        case entity::TRANSFER_MEDIA_KIND_VIDEO:
            return core2app::TRANSFER_MEDIA_TYPE_VIDEO;
        case entity::TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO:
        case entity::TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO:
            return core2app::TRANSFER_MEDIA_TYPE_DYNAMIC_PHOTO;
        default:
            return core2app::TRANSFER_MEDIA_TYPE_UNKNOWN;
    }
}

// A motion-photo container counts as primary just as a primary image or video does.
bool isPrimaryRole(int32_t role) {
    return role == entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE ||
           role == entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO ||
           role == entity::TRANSFER_MEDIA_RESOURCE_ROLE_MOTION_PHOTO_CONTAINER;
}

// The size is written twice: as the node's size and, together with the modification time, in the
// judgment context.
void fillFileNode(entity::TransferItemFileNode& node, const net::ManifestFile& file) {
    node.set_fileid(file.fileId);
    node.set_filename(baseNameOf(file.relativePath));
    node.set_filesize(file.size);
    auto* judgment = node.mutable_judgmentmodifiedcontext();
    judgment->set_modifiedunixnano(file.modifiedUnixNano);
    judgment->set_filesize(file.size);
}

// Returns a view into the argument, so the caller's string must outlive it: "a/b/c" gives "a/b",
// and "c" gives an empty view.
std::string_view parentView(std::string_view relativePath) {
    const auto slash = relativePath.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : relativePath.substr(0, slash);
}

// Strictly inside: isWithin("a/b", "a") is true, while isWithin("a", "a") and isWithin("ab/x",
// "a") are false, because the character after the prefix must be '/'.
bool isWithin(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Number and summed size of the files at any depth below one folder.
struct FolderTotals {
    uint64_t count = 0;
    uint64_t size = 0;
};

// Top-level entries pass an empty parentPath; the whole detail message is kept serialized in
// detailBytes.
store::EntryRow entryOf(const std::string& parentPath, const TransferItemDetail& detail,
                        const std::string& localPath = {}) {
    store::EntryRow row;
    row.parentPath = parentPath;
    row.nodeType = detail.nodetype();
    row.relativePath = detail.relativepath();
    row.localPath = localPath;
    row.detailBytes = detail.SerializeAsString();
    return row;
}

}  // namespace

// Scans the files in manifest order. The first file seen for an item is taken provisionally; a
// file of a File item, or one with a primary role, replaces it and locks the choice. Example: a
// media item with files [sidecar, primary video, primary image] gets the video's index.
std::vector<size_t> previewFilesOf(const net::Manifest& manifest) {
    std::vector<size_t> chosen(manifest.items.size(), kNoPreviewFile);
    std::vector<bool> primary(manifest.items.size(), false);
    for (size_t index = 0; index < manifest.files.size(); ++index) {
        const net::ManifestFile& file = manifest.files[index];
        // Files pointing past the item list are ignored, and once an item's choice is locked its
        // later files are skipped.
        if (file.itemIndex >= manifest.items.size() || primary[file.itemIndex]) {
            continue;
        }
        const net::ItemKind kind = manifest.items[file.itemIndex].kind;
        if (kind == net::ItemKind::Directory) {
            continue;
        }
        if (chosen[file.itemIndex] == kNoPreviewFile) {
            chosen[file.itemIndex] = index;
        }
        if (kind == net::ItemKind::File || isPrimaryRole(file.mediaRole)) {
            chosen[file.itemIndex] = index;
            primary[file.itemIndex] = true;
        }
    }
    return chosen;
}

// Owning copy of parentView's result, for callers that keep the string.
std::string parentOf(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

// A path without '/' is returned whole; "a/" gives an empty name.
std::string baseNameOf(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
}

// The side is decided only by whether itemLocalPaths is empty. Top-level entries come first, in
// manifest order, followed by the sorted children of every folder item.
BuiltTransfer buildTransfer(const net::Manifest& manifest, uint64_t transferId,
                            const std::vector<std::string>& itemLocalPaths) {
    BuiltTransfer built;
    RecordFields& record = built.record;
    record.set_transferid(transferId);

    const bool sending = !itemLocalPaths.empty();
    // Both maps hold pointers into the manifest and are keyed by item index; the files' order
    // within an item is kept.
    std::map<uint32_t, std::vector<const net::ManifestFile*>> filesOfItem;
    std::map<uint32_t, std::vector<const net::ManifestDirectory*>> foldersOfItem;
    for (const auto& dir : manifest.directories) {
        foldersOfItem[dir.itemIndex].push_back(&dir);
    }
    built.files.reserve(manifest.files.size());
    // An upper bound on the rows: one per item, folder and file. Only the nested folders and files
    // of folder items become extra rows.
    built.entries.reserve(manifest.items.size() + manifest.directories.size() +
                          manifest.files.size());
    for (const auto& file : manifest.files) {
        filesOfItem[file.itemIndex].push_back(&file);
        store::FileRow row;
        row.fileId = file.fileId;
        row.relativePath = file.relativePath;
        row.size = file.size;
        // Receiving rows keep no local path, so nothing a peer sends names a file on this device.
        row.localPath = sending ? file.sourcePath : std::string();
        built.files.push_back(std::move(row));
    }

    auto* tree = record.mutable_transferitemcontext();
    tree->set_protocolversion(manifest.protocolVersion);
    tree->set_dynamicphotodeliveryprofile(
        static_cast<entity::DynamicPhotoDeliveryProfile>(manifest.dynamicPhotoDeliveryProfile));

    // These count top-level items by kind, unlike the totals over the manifest's arrays that are
    // set at the end.
    uint32_t mediaCount = 0;
    uint32_t fileCount = 0;
    uint32_t directoryCount = 0;
    // An item's folders and files below its top: rows made once sorted.
    struct Child {
        // Points into the manifest, which outlives the sort and the row writing below.
        const std::string* relativePath;
        const net::ManifestFile* file;  // null for a folder
        FolderTotals totals;
        std::string localPath;
    };
    std::vector<Child> children;
    children.reserve(manifest.directories.size() + manifest.files.size());

    for (uint32_t index = 0; index < manifest.items.size(); ++index) {
        const net::ManifestItem& item = manifest.items[index];
        // operator[] yields an empty list for an item that has no files.
        const auto& files = filesOfItem[index];
        // Empty on the receiving side, or when fewer paths than items were given.
        const std::string selectedPath =
            index < itemLocalPaths.size() ? itemLocalPaths[index] : std::string();
        auto* node = tree->add_transferitemnodelist();
        TransferItemDetail detail;
        switch (item.kind) {
            case net::ItemKind::File: {
                ++fileCount;
                node->set_transferitemnodetype(entity::TRANSFER_ITEM_NODE_TYPE_FILE);
                detail.set_nodetype(entity::TRANSFER_ITEM_NODE_TYPE_FILE);
                detail.set_name(item.name);
                // Only an item's first file is used; without one, the entry has no file id, size
                // or path.
                if (!files.empty()) {
                    fillFileNode(*node->mutable_filenode(), *files.front());
                    detail.set_fileid(files.front()->fileId);
                    detail.set_size(files.front()->size);
                    detail.set_relativepath(files.front()->relativePath);
                }
                built.entries.push_back(entryOf("", detail));
                break;
            }
            case net::ItemKind::Directory: {
                ++directoryCount;
                const auto& folders = foldersOfItem[index];
                // Defaults to the item's name and is replaced by the first folder of this item
                // whose path has no '/', that is, a top-level folder.
                std::string rootPath = item.name;
                for (const auto* dir : folders) {
                    if (dir->relativePath.find('/') == std::string::npos) {
                        rootPath = dir->relativePath;
                        break;
                    }
                }
                uint64_t totalSize = 0;
                for (const auto* file : files) {
                    totalSize += file->size;
                }
                node->set_transferitemnodetype(entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
                auto* dirNode = node->mutable_dirnode();
                dirNode->set_dirname(item.name);
                dirNode->set_filecount(files.size());
                dirNode->set_totalfilesize(totalSize);

                detail.set_nodetype(entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
                detail.set_name(item.name);
                detail.set_size(totalSize);
                detail.set_relativepath(rootPath);
                detail.set_directoryfilecount(files.size());
                // Only the top entry of a folder item and its nested folders get local paths; file
                // rows take theirs from the file rows built above.
                built.entries.push_back(entryOf("", detail, selectedPath));

                auto localPathOf = [&](const std::string& relativePath) {
                    if (selectedPath.empty()) {
                        return std::string();
                    }
                    // Swaps the root prefix for the selected path: with selected "/home/u/Photos",
                    // root "Photos" and path "Photos/2020", the result is "/home/u/Photos/2020".
                    // It is only called for paths that pass isWithin(root), so substr stays in
                    // range.
                    return selectedPath + relativePath.substr(rootPath.size());
                };
                // Each file counts in every folder above it: one pass over
                // the files, not one per folder; folders are views into the
                // files' paths.
                std::unordered_map<std::string_view, FolderTotals> totals;
                // For "Photos/a/b/x.jpg" under root "Photos" this adds to "Photos/a/b" and then
                // "Photos/a", and stops at "Photos". A file lying directly in the root adds
                // nothing here, because the root's totals are set above.
                for (const auto* file : files) {
                    for (std::string_view folder = parentView(file->relativePath);
                         isWithin(folder, rootPath); folder = parentView(folder)) {
                        FolderTotals& t = totals[folder];
                        ++t.count;
                        t.size += file->size;
                    }
                }
                for (const auto* dir : folders) {
                    // The root folder itself fails this check, so it does not appear again as a
                    // child.
                    if (!isWithin(dir->relativePath, rootPath)) {
                        continue;
                    }
                    // The lookup compares content, so a view into a file's path matches the
                    // folder's own string; a folder with no files gets zero totals.
                    children.push_back({&dir->relativePath, nullptr, totals[dir->relativePath],
                                        localPathOf(dir->relativePath)});
                }
                for (const auto* file : files) {
                    children.push_back({&file->relativePath, file, {}, {}});
                }
                break;
            }
            case net::ItemKind::Media: {
                ++mediaCount;
                node->set_transferitemnodetype(entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
                auto* bundle = node->mutable_mediabundle();
                bundle->set_mediaid(item.mediaId);
                bundle->set_mediakind(static_cast<entity::TransferMediaKind>(item.mediaKind));
                bundle->set_displayname(item.name);
                bundle->set_presentationtimestampus(item.presentationTimestampUs);

                detail.set_nodetype(entity::TRANSFER_ITEM_NODE_TYPE_MEDIA);
                detail.set_name(item.name);
                detail.set_mediatype(mediaTypeOf(item.mediaKind));
                detail.set_mediaid(item.mediaId);
                detail.set_sourcemediakind(static_cast<entity::TransferMediaKind>(item.mediaKind));
                uint64_t size = 0;
                const net::ManifestFile* primary = nullptr;
                for (const auto* file : files) {
                    auto* resource = bundle->add_resources();
                    resource->set_role(
                        static_cast<entity::TransferMediaResourceRole>(file->mediaRole));
                    resource->set_mimetype(file->mimeType);
                    fillFileNode(*resource->mutable_filenode(), *file);

                    detail.add_resourcefileids(file->fileId);
                    auto* resourceDetail = detail.add_mediaresources();
                    resourceDetail->set_fileid(file->fileId);
                    resourceDetail->set_role(
                        static_cast<entity::TransferMediaResourceRole>(file->mediaRole));
                    resourceDetail->set_mimetype(file->mimeType);
                    size += file->size;
                    if (!primary && isPrimaryRole(file->mediaRole)) {
                        primary = file;
                    }
                }
                if (!primary && !files.empty()) {
                    primary = files.front();
                }
                if (primary) {
                    detail.set_fileid(primary->fileId);
                    detail.set_relativepath(primary->relativePath);
                }
                detail.set_size(size);
                built.entries.push_back(entryOf("", detail));
                break;
            }
        }
    }
    // Inside a folder: sub-folders first, then files, each by name.
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        const bool aFolder = a.file == nullptr;
        const bool bFolder = b.file == nullptr;
        if (aFolder != bFolder) {
            return aFolder;
        }
        return *a.relativePath < *b.relativePath;
    });
    // Each row made in its place; one message serves every row.
    TransferItemDetail detail;
    for (Child& child : children) {
        const std::string& path = *child.relativePath;
        // Clear drops every field of the previous row, so no file id carries over into a following
        // folder row.
        detail.Clear();
        detail.set_name(baseNameOf(path));
        detail.set_relativepath(path);
        store::EntryRow& row = built.entries.emplace_back();
        // A child lying directly in the root gets rootPath as its parent, which ties it to the top
        // entry whose relative path is that root.
        row.parentPath.assign(parentView(path));
        if (child.file == nullptr) {
            detail.set_nodetype(entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
            detail.set_size(child.totals.size);
            detail.set_directoryfilecount(child.totals.count);
            row.nodeType = entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY;
            row.localPath = std::move(child.localPath);
        } else {
            detail.set_nodetype(entity::TRANSFER_ITEM_NODE_TYPE_FILE);
            detail.set_fileid(child.file->fileId);
            detail.set_size(child.file->size);
            row.nodeType = entity::TRANSFER_ITEM_NODE_TYPE_FILE;
        }
        row.relativePath = path;
        // Replaces whatever detailBytes held.
        detail.SerializeToString(&row.detailBytes);
    }

    // Every new transfer starts as pending.
    record.set_status(entity::TRANSFER_STATUS_PENDING);
    // These counts cover the whole manifest, including nested folders and media resources; the
    // per-kind counts below cover top-level items only.
    record.set_totalitemcount(static_cast<uint32_t>(manifest.items.size()));
    record.set_totalfilecount(static_cast<uint32_t>(manifest.files.size()));
    record.set_totaldirectorycount(static_cast<uint32_t>(manifest.directories.size()));
    record.set_totalsize(manifest.totalSize());
    record.set_mediacount(mediaCount);
    record.set_filecount(fileCount);
    record.set_directorycount(directoryCount);
    return built;
}

}  // namespace plimo::transfer
