#include "net/saved_transfer.h"

#include <cstdio>

#include "net/manifest_wire.h"
#include "net/safe_names.h"
#include "peer.pb.h"

namespace plimo::net {

std::string encodeSavedTransfer(const SavedTransfer& saved) {
    return encodeSavedTransfer(saved, saved.manifest);
}

std::string encodeSavedTransfer(const SavedTransfer& saved, const Manifest& manifest) {
    peer::Offer offer;
    manifestToOffer(manifest, saved.transferId, saved.senderTimestampMs, offer);
    return encodeSavedTransfer(saved, manifest, std::move(offer));
}

std::string encodeSavedTransfer(const SavedTransfer& saved, const Manifest& manifest,
                                peer::Offer&& offer) {
    peer::SavedTransfer out;
    *out.mutable_offer() = std::move(offer);
    // Covers are kept with the record; a restart needs only the files.
    for (auto& item : *out.mutable_offer()->mutable_items()) {
        item.clear_coverbytes();
    }
    out.set_peerid(saved.peerId);
    out.set_receiving(saved.direction == Direction::Receive);
    if (saved.direction == Direction::Send) {
        for (const auto& f : manifest.files) {
            out.add_sourcepaths(f.sourcePath);
            out.add_sourcedevices(f.sourceDevice);
            out.add_sourceinodes(f.sourceInode);
        }
    }
    out.set_accepted(saved.accepted);
    out.set_downloaddir(saved.downloadDir);
    for (const auto& root : saved.itemRoots) {
        out.add_itemroots(root);
    }
    return out.SerializeAsString();
}

bool decodeSavedTransfer(const std::string& bytes, SavedTransfer& out, std::string& reason) {
    peer::SavedTransfer in;
    if (!in.ParseFromString(bytes)) {
        reason = "the saved transfer does not parse";
        return false;
    }
    SavedTransfer saved;
    if (!offerToManifest(in.offer(), saved.manifest, reason)) {
        return false;
    }
    saved.transferId = in.offer().transferid();
    saved.senderTimestampMs = in.offer().sendertimestampms();
    saved.peerId = in.peerid();
    saved.direction = in.receiving() ? Direction::Receive : Direction::Send;
    if (saved.transferId == 0 || saved.peerId.empty()) {
        reason = "the saved transfer has no id or peer";
        return false;
    }
    if (saved.direction == Direction::Send) {
        if (static_cast<size_t>(in.sourcepaths_size()) != saved.manifest.files.size()) {
            reason = "the saved transfer lacks source paths";
            return false;
        }
        for (size_t i = 0; i < saved.manifest.files.size(); ++i) {
            saved.manifest.files[i].sourcePath = in.sourcepaths(static_cast<int>(i));
        }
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
    if (saved.accepted &&
        (saved.downloadDir.empty() || saved.itemRoots.size() != saved.manifest.items.size())) {
        reason = "the saved transfer lacks its folders";
        return false;
    }
    if (saved.accepted) {
        for (size_t i = 0; i < saved.itemRoots.size(); ++i) {
            const bool folder = saved.manifest.items[i].kind == ItemKind::Directory;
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
        if (manifest.items[f.itemIndex].kind != ItemKind::Directory) {
            dirs.push_back(downloadDir);
            continue;
        }
        // "top/sub/name" lies in <root>/sub, the root standing for "top".
        const std::string& rel = f.relativePath;
        const size_t first = rel.find('/');
        const size_t last = rel.rfind('/');
        dirs.push_back(first == last ? itemRoots[f.itemIndex]
                                     : itemRoots[f.itemIndex] + rel.substr(first, last - first));
    }
    return dirs;
}

std::string partialFileName(uint64_t transferId, uint64_t fileId) {
    char head[40];
    std::snprintf(head, sizeof head, ".%016llx-%llu", static_cast<unsigned long long>(transferId),
                  static_cast<unsigned long long>(fileId));
    return head + std::string(kPartialSuffix);
}

std::optional<uint64_t> transferIdOfPartial(const std::string& name) {
    const std::string suffix = kPartialSuffix;
    if (name.size() < 1 + 16 + 2 + suffix.size() || name[0] != '.' || name[17] != '-' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::nullopt;
    }
    uint64_t id = 0;
    for (size_t i = 1; i <= 16; ++i) {
        const char c = name[i];
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        id = id * 16 + static_cast<uint64_t>(digit);
    }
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
    if (saved.direction != Direction::Receive || !saved.accepted) {
        return paths;
    }
    const auto dirs = targetDirsOf(saved.manifest, saved.downloadDir, saved.itemRoots);
    for (size_t i = 0; i < saved.manifest.files.size(); ++i) {
        paths.push_back(dirs[i] + "/" +
                        partialFileName(saved.transferId, saved.manifest.files[i].fileId));
    }
    return paths;
}

}  // namespace plimo::net
