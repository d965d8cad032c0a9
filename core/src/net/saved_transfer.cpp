/*
 * Stores a transfer record so that it can resume after a restart, and reads the record back. It
 * also computes where an accepted received transfer keeps its partial files and which folders it
 * created. Encoding writes the protobuf SavedTransfer bytes by hand: it first adds up the exact
 * size of every field, then writes into one buffer of that size. Decoding uses the generated
 * parser and refuses records that could not be resumed. Partial file names hold the transfer id in
 * fixed-width hex, so transferIdOfPartial can link a leftover file to its transfer. The path
 * helpers map each file's relative path through the item root folders.
 */
#include "net/saved_transfer.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>

#include "net/manifest_wire.h"
#include "net/safe_names.h"
#include "net/wire_writer.h"
#include "peer.pb.h"

namespace plimo::net {

std::string encodeSavedTransfer(const SavedTransfer& saved) {
    return encodeSavedTransfer(saved, saved.manifest);
}

namespace {

// Field numbers of SavedTransfer.
enum : uint32_t {
    // The numbers come from the generated message, so the hand-written bytes parse as
    // peer::SavedTransfer.
    kSavedOffer = peer::SavedTransfer::kOfferFieldNumber,
    kSavedPeerId = peer::SavedTransfer::kPeerIdFieldNumber,
    kSavedReceiving = peer::SavedTransfer::kReceivingFieldNumber,
    kSavedSourcePaths = peer::SavedTransfer::kSourcePathsFieldNumber,
    kSavedAccepted = peer::SavedTransfer::kAcceptedFieldNumber,
    kSavedDownloadDir = peer::SavedTransfer::kDownloadDirFieldNumber,
    kSavedItemRoots = peer::SavedTransfer::kItemRootsFieldNumber,
    kSavedSourceDevices = peer::SavedTransfer::kSourceDevicesFieldNumber,
    kSavedSourceInodes = peer::SavedTransfer::kSourceInodesFieldNumber,
};

}  // namespace

// Written as the SavedTransfer message would serialise, without building it:
// with many files that takes most of the time.
std::string encodeSavedTransfer(const SavedTransfer& saved, const Manifest& manifest) {
    // Covers are kept with the record; a restart needs only the files.
    const OfferEncoding offer(manifest, saved.transferId, saved.senderTimestampMs, false);
    const bool sending = saved.direction == Direction::Send;
    // This sum must equal exactly what the writes below produce, because the output string is
    // sized to it and the Writer writes straight into that string.
    size_t size = wire::lengthField(kSavedOffer, offer.size()) +
                  wire::bytesField(kSavedPeerId, saved.peerId) +
                  wire::varintField(kSavedReceiving, sending ? 0 : 1) +
                  wire::varintField(kSavedAccepted, saved.accepted ? 1 : 0) +
                  wire::bytesField(kSavedDownloadDir, saved.downloadDir);
    size_t devices = 0;
    size_t inodes = 0;
    // Only the sending side has source paths, devices and inodes; a receiving record writes none
    // of them.
    if (sending) {
        for (const auto& f : manifest.files) {
            size += wire::lengthField(kSavedSourcePaths, f.sourcePath.size());
            // Devices and inodes are packed fields: each is one length-delimited field holding all
            // the varints. Summing their varint sizes gives each payload length.
            devices += wire::varintSize(f.sourceDevice);
            inodes += wire::varintSize(f.sourceInode);
        }
    }
    // With no files, both packed fields are left out entirely rather than written with length 0.
    const bool lists = sending && !manifest.files.empty();
    if (lists) {
        size += wire::lengthField(kSavedSourceDevices, devices) +
                wire::lengthField(kSavedSourceInodes, inodes);
    }
    for (const auto& root : saved.itemRoots) {
        size += wire::lengthField(kSavedItemRoots, root.size());
    }

    std::string out(size, '\0');
    wire::Writer w(reinterpret_cast<uint8_t*>(out.data()));
    w.lengthHeader(kSavedOffer, offer.size());
    // offer.write returns the end of the offer bytes, and the Writer continues from there.
    w = wire::Writer(offer.write(w.at()));
    w.bytesField(kSavedPeerId, saved.peerId);
    w.varintField(kSavedReceiving, sending ? 0 : 1);
    if (sending) {
        for (const auto& f : manifest.files) {
            w.repeatedBytes(kSavedSourcePaths, f.sourcePath);
        }
    }
    // Fields appear in the same order and with the same sizes as the sum above, so the writes fill
    // the buffer exactly.
    w.varintField(kSavedAccepted, saved.accepted ? 1 : 0);
    w.bytesField(kSavedDownloadDir, saved.downloadDir);
    for (const auto& root : saved.itemRoots) {
        w.repeatedBytes(kSavedItemRoots, root);
    }
    if (lists) {
        w.lengthHeader(kSavedSourceDevices, devices);
        for (const auto& f : manifest.files) {
            w.varint(f.sourceDevice);
        }
        w.lengthHeader(kSavedSourceInodes, inodes);
        for (const auto& f : manifest.files) {
            w.varint(f.sourceInode);
        }
    }
    return out;
}

bool decodeSavedTransfer(const std::string& bytes, SavedTransfer& out, std::string& reason) {
    peer::SavedTransfer in;
    if (!in.ParseFromString(bytes)) {
        reason = "the saved transfer does not parse";
        return false;
    }
    SavedTransfer saved;
    // On failure offerToManifest sets `reason` itself. `out` is left untouched on every failure
    // path.
    if (!offerToManifest(std::move(*in.mutable_offer()), saved.manifest, reason)) {
        return false;
    }
    saved.transferId = in.offer().transferid();
    saved.senderTimestampMs = in.offer().sendertimestampms();
    saved.peerId = in.peerid();
    saved.direction = in.receiving() ? Direction::Receive : Direction::Send;
    // Without an id or a peer, the record cannot be matched to anything when resumed.
    if (saved.transferId == 0 || saved.peerId.empty()) {
        reason = "the saved transfer has no id or peer";
        return false;
    }
    if (saved.direction == Direction::Send) {
        // A sender must reopen every file by its path, so one path per manifest file is required.
        if (static_cast<size_t>(in.sourcepaths_size()) != saved.manifest.files.size()) {
            reason = "the saved transfer lacks source paths";
            return false;
        }
        for (size_t i = 0; i < saved.manifest.files.size(); ++i) {
            saved.manifest.files[i].sourcePath = in.sourcepaths(static_cast<int>(i));
        }
        // Device and inode lists are optional. They are applied only when both have one entry per
        // file; otherwise those fields stay as offerToManifest set them.
        if (static_cast<size_t>(in.sourcedevices_size()) == saved.manifest.files.size() &&
            static_cast<size_t>(in.sourceinodes_size()) == saved.manifest.files.size()) {
            for (size_t i = 0; i < saved.manifest.files.size(); ++i) {
                saved.manifest.files[i].sourceDevice = in.sourcedevices(static_cast<int>(i));
                saved.manifest.files[i].sourceInode = in.sourceinodes(static_cast<int>(i));
            }
        }
    }
    saved.accepted = in.accepted();
    saved.downloadDir = in.downloaddir();
    saved.itemRoots.assign(in.itemroots().begin(), in.itemroots().end());
    // An accepted receive needs its download folder and one root per item to locate its partial
    // files.
    if (saved.accepted &&
        (saved.downloadDir.empty() || saved.itemRoots.size() != saved.manifest.items.size())) {
        reason = "the saved transfer lacks its folders";
        return false;
    }
    if (saved.accepted) {
        for (size_t i = 0; i < saved.itemRoots.size(); ++i) {
            const bool folder = saved.manifest.items[i].kind == ItemKind::Directory;
            // Folder items need a root and other items must have an empty one. A folder item with
            // "" is refused, and so is a file item with a root.
            if (folder == saved.itemRoots[i].empty()) {
                reason = "the saved transfer lacks its folders";
                return false;
            }
        }
    }
    out = std::move(saved);
    return true;
}

std::vector<std::string> targetDirsOf(const Manifest& manifest, const std::string& downloadDir,
                                      const std::vector<std::string>& itemRoots) {
    std::vector<std::string> dirs;
    dirs.reserve(manifest.files.size());
    for (const auto& f : manifest.files) {
        // Files of non-folder items sit directly in the download folder.
        if (manifest.items[f.itemIndex].kind != ItemKind::Directory) {
            dirs.push_back(downloadDir);
            continue;
        }
        // "top/sub/name" lies in <root>/sub, the root standing for "top".
        const std::string& rel = f.relativePath;
        const size_t first = rel.find('/');
        const size_t last = rel.rfind('/');
        // "top/a.txt" lies in the root itself, and "top/sub/deep/a.txt" in root + "/sub/deep". A
        // path with no slash gives npos for both and also maps to the root.
        dirs.push_back(first == last ? itemRoots[f.itemIndex]
                                     : itemRoots[f.itemIndex] + rel.substr(first, last - first));
    }
    return dirs;
}

void appendPartialFileName(std::string& path, uint64_t transferId, uint64_t fileId) {
    // Made without a format: one is made for each file received.
    constexpr std::string_view suffix = kPartialSuffix;
    // The buffer holds the dot, 16 hex digits, the dash, up to 20 decimal digits (the most a
    // uint64_t needs) and the suffix.
    char name[1 + 16 + 1 + 20 + suffix.size()];
    name[0] = '.';
    constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // Nibbles are written from the last position back, so the id is zero-padded: 0x1f gives
        // ".000000000000001f-".
        name[16 - i] = kHex[(transferId >> (4 * i)) & 0xf];
    }
    name[17] = '-';
    // to_chars cannot run out of room here, since 20 characters fit any uint64_t; ptr marks the
    // end of the digits.
    char* end = std::to_chars(name + 18, name + 18 + 20, fileId).ptr;
    end = std::copy(suffix.begin(), suffix.end(), end);
    path.append(name, end);
}

std::string partialFileName(uint64_t transferId, uint64_t fileId) {
    std::string name;
    appendPartialFileName(name, transferId, fileId);
    return name;
}

std::optional<uint64_t> transferIdOfPartial(const std::string& name) {
    const std::string suffix = kPartialSuffix;
    // The shortest name accepted has one file-id digit: 1 + 16 + 1 + 1 bytes plus the suffix.
    if (name.size() < 1 + 16 + 2 + suffix.size() || name[0] != '.' || name[17] != '-' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    uint64_t id = 0;
    for (size_t i = 1; i <= 16; ++i) {
        const char c = name[i];
        // Only lower-case hex is accepted, as appendPartialFileName writes it; "1F" is refused.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        id = id * 16 + static_cast<uint64_t>(digit);
    }
    // The file id may have any number of decimal digits, but nothing else.
    for (size_t i = 18; i < name.size() - suffix.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') {
            return std::nullopt;
        }
    }
    if (name.size() - suffix.size() == 18) {
        return std::nullopt;  // no file id
    }
    return id;
}

std::vector<std::string> partialPathsOf(const SavedTransfer& saved) {
    std::vector<std::string> paths;
    // Only accepted receives write partial files.
    if (saved.direction != Direction::Receive || !saved.accepted) {
        return paths;
    }
    // dirs[i] belongs to files[i], so both lists are walked with the same index.
    const auto dirs = targetDirsOf(saved.manifest, saved.downloadDir, saved.itemRoots);
    for (size_t i = 0; i < saved.manifest.files.size(); ++i) {
        paths.push_back(dirs[i] + "/" +
                        partialFileName(saved.transferId, saved.manifest.files[i].fileId));
    }
    return paths;
}

std::vector<std::string> madeFoldersOf(const SavedTransfer& saved) {
    std::vector<std::string> folders;
    if (saved.direction != Direction::Receive || !saved.accepted) {
        return folders;
    }
    // Every folder with a file below it; a file's parents are added up to the
    // first one already there (whose own parents are then there too).
    std::unordered_set<std::string_view> holding;
    // For "top/sub/a.txt" this adds "top/sub" and then "top". A later "top/sub/b.txt" finds
    // "top/sub" already present and stops. The views point into saved.manifest, which outlives the
    // set.
    for (const auto& f : saved.manifest.files) {
        const std::string_view path = f.relativePath;
        for (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            if (!holding.insert(path.substr(0, slash)).second) {
                break;
            }
        }
    }
    for (const auto& d : saved.manifest.directories) {
        // Skipped: items with no root (not folders), indices past the roots, and folders with no
        // file anywhere below them.
        if (d.itemIndex >= saved.itemRoots.size() || saved.itemRoots[d.itemIndex].empty() ||
            !holding.contains(d.relativePath)) {
            continue;
        }
        // "top/sub" lies at <root>/sub, the root standing for "top".
        const std::string& root = saved.itemRoots[d.itemIndex];
        const size_t first = d.relativePath.find('/');
        // "top" maps to the root itself, and "top/sub" to root + "/sub".
        folders.push_back(first == std::string::npos ? root : root + d.relativePath.substr(first));
    }
    return folders;
}

}  // namespace plimo::net
