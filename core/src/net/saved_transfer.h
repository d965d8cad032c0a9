// What a core keeps of one of its transfers so that it can go on after a
// restart, and the partial files a received transfer writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/peer_types.h"

namespace plimo::net {

struct SavedTransfer {
    uint64_t transferId = 0;
    std::string peerId;
    Direction direction = Direction::Send;
    Manifest manifest;  // with the source paths on the sending side
    int64_t senderTimestampMs = 0;
    // Receiver, once accepted: the download folder then, and the folder made
    // for each top-level item (empty for items that are not folders).
    bool accepted = false;
    std::string downloadDir;
    std::vector<std::string> itemRoots;
};

std::string encodeSavedTransfer(const SavedTransfer& saved);
// The same with `manifest` in place of saved.manifest, which is not read.
std::string encodeSavedTransfer(const SavedTransfer& saved, const Manifest& manifest);
// False when the bytes are not a saved transfer that can be taken up again.
bool decodeSavedTransfer(const std::string& bytes, SavedTransfer& out, std::string& reason);

// The folder each file of a received transfer is written to: top-level
// files in the download folder, files of a folder item below that item's
// folder.
std::vector<std::string> targetDirsOf(const Manifest& manifest, const std::string& downloadDir,
                                      const std::vector<std::string>& itemRoots);

// ".<transfer id in 16 hex digits>-<file id>" + kPartialSuffix
std::string partialFileName(uint64_t transferId, uint64_t fileId);
// The same name appended to `path`.
void appendPartialFileName(std::string& path, uint64_t transferId, uint64_t fileId);
// The transfer a partial file name belongs to; nullopt for any other name.
std::optional<uint64_t> transferIdOfPartial(const std::string& name);

// Where the partial files of an accepted received transfer are (or would be).
std::vector<std::string> partialPathsOf(const SavedTransfer& saved);

// The folders an accepted received transfer made for its files, parents
// first: each folder item's own folder, then every folder below it, each
// with a file of the transfer somewhere below it (a folder sent empty is
// whole once made).
std::vector<std::string> madeFoldersOf(const SavedTransfer& saved);

}  // namespace plimo::net
