// Turns a manifest into what the store keeps of a transfer: the record's
// shared fields with its item tree and counts, the listed entries of the item
// pages, and one row per file.
#pragma once

#include <string>
#include <vector>

#include "core2app/entity/record.pb.h"
#include "net/peer_network.h"
#include "store/record_store.h"

namespace plimo::transfer {

// ReceiveRecord and SendRecord share fields 1-17 under the same numbers, so
// one message type carries the shared part of either side.
using RecordFields = core2app_entity::ReceiveRecord;

struct BuiltTransfer {
    RecordFields record;
    std::vector<store::EntryRow> entries;
    std::vector<store::FileRow> files;
};

// `itemLocalPaths`: on the sending side the selected path of each item, in
// manifest order (folders' entries get their local paths from it); empty on
// the receiving side, where no path of the manifest is taken over: a peer
// never names files of this device.
BuiltTransfer buildTransfer(const net::Manifest& manifest, uint64_t transferId,
                            const std::vector<std::string>& itemLocalPaths);

// For each top-level item, the index in manifest.files of the file whose
// preview stands for it: the file itself, or a media item's primary resource
// (else its first). kNoPreviewFile for folders and items without files.
inline constexpr size_t kNoPreviewFile = static_cast<size_t>(-1);
std::vector<size_t> previewFilesOf(const net::Manifest& manifest);

// "a/b/c" -> "a/b"; "c" -> "".
std::string parentOf(const std::string& relativePath);
// "a/b/c" -> "c".
std::string baseNameOf(const std::string& relativePath);

}  // namespace plimo::transfer
