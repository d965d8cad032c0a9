#include "net/manifest_wire.h"

#include <functional>
#include <limits>
#include <string_view>
#include <unordered_set>

#include "net/peer_text.h"
#include "net/safe_names.h"

namespace plimo::net {

namespace {

constexpr size_t kMaxCoverBytes = 1u << 20;
constexpr size_t kMaxLabel = 1024;

std::string_view parentOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view firstComponent(std::string_view path) {
    return path.substr(0, path.find('/'));
}

// Views of the offer's own paths: the offer outlives the checks.
using PathSet = std::unordered_set<std::string_view>;

}  // namespace

void manifestToOffer(const Manifest& m, uint64_t transferId, int64_t senderTimestampMs,
                     peer::Offer& out) {
    out.set_transferid(transferId);
    out.set_protocolversion(m.protocolVersion);
    out.set_dynamicphotodeliveryprofile(m.dynamicPhotoDeliveryProfile);
    out.set_sendertimestampms(senderTimestampMs);
    for (const auto& item : m.items) {
        auto* o = out.add_items();
        o->set_kind(static_cast<int32_t>(item.kind));
        o->set_name(item.name);
        o->set_mediaid(item.mediaId);
        o->set_mediakind(item.mediaKind);
        o->set_presentationtimestampus(item.presentationTimestampUs);
        o->set_coverbytes(item.coverBytes);
    }
    for (const auto& d : m.directories) {
        auto* o = out.add_directories();
        o->set_itemindex(d.itemIndex);
        o->set_relativepath(d.relativePath);
    }
    for (const auto& f : m.files) {
        auto* o = out.add_files();
        o->set_fileid(f.fileId);
        o->set_itemindex(f.itemIndex);
        o->set_relativepath(f.relativePath);
        o->set_size(f.size);
        o->set_modifiedunixnano(f.modifiedUnixNano);
        o->set_mediarole(f.mediaRole);
        o->set_mimetype(f.mimeType);
    }
}

bool offerToManifest(const peer::Offer& offer, Manifest& out, std::string& reason) {
    out = Manifest{};
    if (offer.transferid() == 0) {
        reason = "transfer id 0";
        return false;
    }
    if (offer.items_size() == 0) {
        reason = "no items";
        return false;
    }
    out.protocolVersion = offer.protocolversion();
    out.dynamicPhotoDeliveryProfile = offer.dynamicphotodeliveryprofile();

    for (const auto& o : offer.items()) {
        ManifestItem item;
        if (o.kind() < 1 || o.kind() > 3) {
            reason = "unknown item kind";
            return false;
        }
        item.kind = static_cast<ItemKind>(o.kind());
        if (item.kind == ItemKind::Media) {
            if (o.name().size() > kMaxLabel) {
                reason = "media name too long";
                return false;
            }
        } else if (!isSafeName(o.name())) {
            reason = "unsafe item name";
            return false;
        }
        if (o.coverbytes().size() > kMaxCoverBytes) {
            reason = "cover too large";
            return false;
        }
        item.name = o.name();
        item.mediaId = o.mediaid();
        item.mediaKind = o.mediakind();
        item.presentationTimestampUs = o.presentationtimestampus();
        item.coverBytes = o.coverbytes();
        out.items.push_back(std::move(item));
    }

    // Folder paths per item, to check that every entry sits in a known folder.
    std::vector<PathSet> folders(out.items.size());
    for (const auto& o : offer.directories()) {
        if (o.itemindex() >= out.items.size() ||
            out.items[o.itemindex()].kind != ItemKind::Directory ||
            !isSafeRelativePath(o.relativepath())) {
            reason = "unsafe folder";
            return false;
        }
        const auto& item = out.items[o.itemindex()];
        auto& known = folders[o.itemindex()];
        const std::string& path = o.relativepath();
        bool isRoot = path == item.name;
        if (!isRoot && (firstComponent(path) != item.name || known.count(parentOf(path)) == 0)) {
            reason = "folder outside its item";
            return false;
        }
        if (!known.insert(path).second) {
            reason = "duplicate folder";
            return false;
        }
        out.directories.push_back({o.itemindex(), path});
    }
    for (size_t i = 0; i < out.items.size(); ++i) {
        if (out.items[i].kind == ItemKind::Directory && folders[i].count(out.items[i].name) == 0) {
            reason = "folder item without its folder";
            return false;
        }
    }

    std::unordered_set<uint64_t> ids;
    ids.reserve(static_cast<size_t>(offer.files_size()));
    std::vector<PathSet> filePaths(out.items.size());
    if (out.items.size() == 1) {
        filePaths.front().reserve(static_cast<size_t>(offer.files_size()));
    }
    out.files.reserve(static_cast<size_t>(offer.files_size()));
    std::vector<uint32_t> filesPerItem(out.items.size(), 0);
    uint64_t total = 0;
    for (const auto& o : offer.files()) {
        if (o.fileid() == 0 || !ids.insert(o.fileid()).second) {
            reason = "bad file id";
            return false;
        }
        if (o.itemindex() >= out.items.size() || !isSafeRelativePath(o.relativepath())) {
            reason = "unsafe file name";
            return false;
        }
        const auto& item = out.items[o.itemindex()];
        const std::string& path = o.relativepath();
        if (item.kind == ItemKind::Directory) {
            if (folders[o.itemindex()].count(parentOf(path)) == 0 ||
                folders[o.itemindex()].count(path) != 0 ||
                !filePaths[o.itemindex()].insert(path).second) {
                reason = "file outside its folder";
                return false;
            }
        } else if (path.find('/') != std::string::npos ||
                   (item.kind == ItemKind::File && path != item.name)) {
            reason = "file name does not match its item";
            return false;
        }
        if (o.size() > std::numeric_limits<uint64_t>::max() - total) {
            reason = "sizes overflow";
            return false;
        }
        total += o.size();
        ++filesPerItem[o.itemindex()];
        ManifestFile f;
        f.fileId = o.fileid();
        f.itemIndex = o.itemindex();
        f.relativePath = path;
        f.size = o.size();
        f.modifiedUnixNano = o.modifiedunixnano();
        f.mediaRole = o.mediarole();
        f.mimeType = peerText(o.mimetype(), kMaxLabel);
        out.files.push_back(std::move(f));
    }
    for (size_t i = 0; i < out.items.size(); ++i) {
        if ((out.items[i].kind == ItemKind::File && filesPerItem[i] != 1) ||
            (out.items[i].kind == ItemKind::Media && filesPerItem[i] == 0)) {
            reason = "item without its files";
            return false;
        }
    }
    return true;
}

}  // namespace plimo::net
