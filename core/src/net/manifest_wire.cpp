/*
 * Turns a Manifest into Offer bytes and an Offer back into a Manifest. OfferEncoding sums every
 * field's encoded length in its constructor. That lets write put each nested length header ahead
 * of its body in one pass, into a buffer sized exactly. encodeOfferFrame prefixes that with the
 * message header and the Frame's offer field, while manifestToOffer fills the generated message
 * instead. toManifest checks an incoming offer in a fixed order (items, then folders, then files),
 * because each list is checked against what the earlier ones accepted. Given a non-const offer, it
 * moves strings out of it rather than copying them.
 */
#include "net/manifest_wire.h"

#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "net/frame_codec.h"
#include "net/peer_text.h"
#include "net/safe_names.h"
#include "net/wire_writer.h"

namespace plimo::net {

namespace {

// Bounds on a received offer: a cover of at most 1 MiB (1048576 bytes), and a media item's name or
// a file's MIME text of at most 1024 bytes.
constexpr size_t kMaxCoverBytes = 1u << 20;
constexpr size_t kMaxLabel = 1024;

// The part before the last slash, or empty for a bare name: "a/b/c" gives "a/b", and "a" gives "".
// The result views `path`, so it dies with the string it views.
std::string_view parentOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// The part up to the first slash, or the whole path when there is none: "a/b" gives "a".
std::string_view firstComponent(std::string_view path) {
    return path.substr(0, path.find('/'));
}

// Views of the manifest's own paths: its lists are reserved in full, so the
// paths stay where they are while the offer is checked.
using PathSet = std::unordered_set<std::string_view>;

// File ids already in the offer: those up to the number of files (all of
// them in a sender's usual numbering) by a flag each, others in a set.
class SeenIds {
public:
    // Ids 0 to `files` are flags. With 3 files, ids 1, 2 and 3 use flags, while id 10 goes to the
    // set.
    explicit SeenIds(size_t files) : low_(files + 1, false) {}
    // False when the id was seen before.
    bool insert(uint64_t id) {
        if (id < low_.size()) {
            if (low_[id]) {
                return false;
            }
            low_[id] = true;
            return true;
        }
        // The set's insert reports false for an id it already holds.
        return high_.insert(id).second;
    }

private:
    std::vector<bool> low_;
    std::unordered_set<uint64_t> high_;
};

// Field numbers of Frame, Offer, OfferItem, OfferDirectory and OfferFile.
enum : uint32_t { kFrameOffer = peer::Frame::kOfferFieldNumber };
// The numbers come from the generated message classes, so the hand-written encoding below tags
// fields exactly as peer::Offer does.
enum : uint32_t {
    kOfferTransferId = peer::Offer::kTransferIdFieldNumber,
    kOfferProtocolVersion = peer::Offer::kProtocolVersionFieldNumber,
    kOfferProfile = peer::Offer::kDynamicPhotoDeliveryProfileFieldNumber,
    kOfferItems = peer::Offer::kItemsFieldNumber,
    kOfferDirectories = peer::Offer::kDirectoriesFieldNumber,
    kOfferFiles = peer::Offer::kFilesFieldNumber,
    kOfferSenderTimestamp = peer::Offer::kSenderTimestampMsFieldNumber,
};
enum : uint32_t {
    kItemKind = peer::OfferItem::kKindFieldNumber,
    kItemName = peer::OfferItem::kNameFieldNumber,
    kItemMediaId = peer::OfferItem::kMediaIdFieldNumber,
    kItemMediaKind = peer::OfferItem::kMediaKindFieldNumber,
    kItemTimestamp = peer::OfferItem::kPresentationTimestampUsFieldNumber,
    kItemCover = peer::OfferItem::kCoverBytesFieldNumber,
};
enum : uint32_t {
    kDirectoryItemIndex = peer::OfferDirectory::kItemIndexFieldNumber,
    kDirectoryPath = peer::OfferDirectory::kRelativePathFieldNumber,
};
enum : uint32_t {
    kFileId = peer::OfferFile::kFileIdFieldNumber,
    kFileItemIndex = peer::OfferFile::kItemIndexFieldNumber,
    kFilePath = peer::OfferFile::kRelativePathFieldNumber,
    kFileSize = peer::OfferFile::kSizeFieldNumber,
    kFileModified = peer::OfferFile::kModifiedUnixNanoFieldNumber,
    kFileRole = peer::OfferFile::kMediaRoleFieldNumber,
    kFileMimeType = peer::OfferFile::kMimeTypeFieldNumber,
};

// The length of one OfferDirectory body, without its own tag and length. write must emit exactly
// these fields, or the length header it writes would disagree with the bytes that follow.
size_t directorySize(const ManifestDirectory& d) {
    return wire::varintField(kDirectoryItemIndex, d.itemIndex) +
           wire::bytesField(kDirectoryPath, d.relativePath);
}

// Each field is sized with the same conversion that write applies, so the sum matches what write
// emits.
size_t fileSize(const ManifestFile& f) {
    return wire::varintField(kFileId, f.fileId) + wire::varintField(kFileItemIndex, f.itemIndex) +
           wire::bytesField(kFilePath, f.relativePath) + wire::varintField(kFileSize, f.size) +
           wire::varintField(kFileModified, wire::signedVarint(f.modifiedUnixNano)) +
           wire::varintField(kFileRole, wire::signedVarint(f.mediaRole)) +
           wire::bytesField(kFileMimeType, f.mimeType);
}

}  // namespace

OfferEncoding::OfferEncoding(const Manifest& manifest, uint64_t transferId,
                             int64_t senderTimestampMs, bool withCovers)
    : manifest_(manifest),
      transferId_(transferId),
      senderTimestampMs_(senderTimestampMs),
      withCovers_(withCovers) {
    // The sender timestamp is counted here with the top-level fields, though write emits it last;
    // the order does not change the total.
    size_ = wire::varintField(kOfferTransferId, transferId_) +
            wire::varintField(kOfferProtocolVersion, manifest_.protocolVersion) +
            wire::varintField(kOfferProfile,
                              wire::signedVarint(manifest_.dynamicPhotoDeliveryProfile)) +
            wire::varintField(kOfferSenderTimestamp, wire::signedVarint(senderTimestampMs_));
    // Each nested entry costs its tag, its length varint and its body; lengthField is given only
    // the body's size.
    for (const auto& item : manifest_.items) {
        size_ += wire::lengthField(kOfferItems, itemSize(item));
    }
    for (const auto& d : manifest_.directories) {
        size_ += wire::lengthField(kOfferDirectories, directorySize(d));
    }
    for (const auto& f : manifest_.files) {
        size_ += wire::lengthField(kOfferFiles, fileSize(f));
    }
}

// Covers are counted only when withCovers_ is set, the same condition that write tests.
// encodeOfferFrame always passes true.
size_t OfferEncoding::itemSize(const ManifestItem& item) const {
    return wire::varintField(kItemKind, wire::signedVarint(static_cast<int32_t>(item.kind))) +
           wire::bytesField(kItemName, item.name) + wire::varintField(kItemMediaId, item.mediaId) +
           wire::varintField(kItemMediaKind, wire::signedVarint(item.mediaKind)) +
           wire::varintField(kItemTimestamp, wire::signedVarint(item.presentationTimestampUs)) +
           (withCovers_ ? wire::bytesField(kItemCover, item.coverBytes) : 0);
}

// Writes from `at` and returns the byte just past the offer. The writer gets only a start pointer,
// so the caller must provide room for size() bytes.
uint8_t* OfferEncoding::write(uint8_t* at) const {
    wire::Writer w(at);
    w.varintField(kOfferTransferId, transferId_);
    w.varintField(kOfferProtocolVersion, manifest_.protocolVersion);
    w.varintField(kOfferProfile, wire::signedVarint(manifest_.dynamicPhotoDeliveryProfile));
    for (const auto& item : manifest_.items) {
        // The header's length is computed again by the same size functions, so the fields below
        // must match itemSize field for field.
        w.lengthHeader(kOfferItems, itemSize(item));
        w.varintField(kItemKind, wire::signedVarint(static_cast<int32_t>(item.kind)));
        w.bytesField(kItemName, item.name);
        w.varintField(kItemMediaId, item.mediaId);
        w.varintField(kItemMediaKind, wire::signedVarint(item.mediaKind));
        w.varintField(kItemTimestamp, wire::signedVarint(item.presentationTimestampUs));
        if (withCovers_) {
            w.bytesField(kItemCover, item.coverBytes);
        }
    }
    for (const auto& d : manifest_.directories) {
        w.lengthHeader(kOfferDirectories, directorySize(d));
        w.varintField(kDirectoryItemIndex, d.itemIndex);
        w.bytesField(kDirectoryPath, d.relativePath);
    }
    for (const auto& f : manifest_.files) {
        w.lengthHeader(kOfferFiles, fileSize(f));
        w.varintField(kFileId, f.fileId);
        w.varintField(kFileItemIndex, f.itemIndex);
        w.bytesField(kFilePath, f.relativePath);
        w.varintField(kFileSize, f.size);
        w.varintField(kFileModified, wire::signedVarint(f.modifiedUnixNano));
        w.varintField(kFileRole, wire::signedVarint(f.mediaRole));
        w.bytesField(kFileMimeType, f.mimeType);
    }
    // Written after the lists, though the constructor counted it among the first fields.
    w.varintField(kOfferSenderTimestamp, wire::signedVarint(senderTimestampMs_));
    return w.at();
}

// One pooled buffer holds the message header (kLengthSize bytes and one more), then the Frame's
// offer tag and length, then the offer body written in place.
Bytes encodeOfferFrame(const Manifest& manifest, uint64_t transferId, int64_t senderTimestampMs) {
    const OfferEncoding offer(manifest, transferId, senderTimestampMs, true);
    // The whole Frame body: the offer field's tag, its length varint and the offer itself.
    const size_t message = wire::lengthField(kFrameOffer, offer.size());
    Bytes out = BufferPool::shared().take(kLengthSize + 1 + message);
    writeMessageHeader(out.data(), message);
    wire::Writer w(out.data() + kLengthSize + 1);
    w.lengthHeader(kFrameOffer, offer.size());
    offer.write(w.at());
    return out;
}

// Builds the generated message instead of raw bytes. Unlike the bytes path, it never leaves covers
// out.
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

namespace {

// The offer's lists, changeable when its strings may be taken over.
template <typename Offer>
auto& itemsOf(Offer& offer) {
    if constexpr (std::is_const_v<Offer>) {
        return offer.items();
    } else {
        return *offer.mutable_items();
    }
}

template <typename Offer>
auto& directoriesOf(Offer& offer) {
    if constexpr (std::is_const_v<Offer>) {
        return offer.directories();
    } else {
        return *offer.mutable_directories();
    }
}

template <typename Offer>
auto& filesOf(Offer& offer) {
    if constexpr (std::is_const_v<Offer>) {
        return offer.files();
    } else {
        return *offer.mutable_files();
    }
}

// A string of the offer, moved out of it when it may be taken over.
template <typename Entry>
std::string take([[maybe_unused]] Entry& entry, const std::string& value,
                 [[maybe_unused]] std::string* (std::remove_const_t<Entry>::*mutableOf)()) {
    if constexpr (std::is_const_v<Entry>) {
        return value;
    } else {
        return std::move(*(entry.*mutableOf)());
    }
}

// Returns false with a short reason at the first rule broken; `out` may then hold a partly built
// manifest.
template <typename Offer>
bool toManifest(Offer& offer, Manifest& out, std::string& reason) {
    out = Manifest{};
    // A zero transfer id or an offer with no items is refused before anything is copied.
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

    for (auto& o : itemsOf(offer)) {
        ManifestItem item;
        // Only kinds 1 to 3 are accepted; the cast below relies on this range.
        if (o.kind() < 1 || o.kind() > 3) {
            reason = "unknown item kind";
            return false;
        }
        item.kind = static_cast<ItemKind>(o.kind());
        // A media name is only a label, so only its length is bounded. A file or folder item's
        // name becomes a path part and must pass isSafeName.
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
        item.name = take(o, o.name(), &peer::OfferItem::mutable_name);
        item.mediaId = o.mediaid();
        item.mediaKind = o.mediakind();
        item.presentationTimestampUs = o.presentationtimestampus();
        item.coverBytes = take(o, o.coverbytes(), &peer::OfferItem::mutable_coverbytes);
        out.items.push_back(std::move(item));
    }

    // Folder paths per item, to check that every entry sits in a known folder.
    std::vector<PathSet> folders(out.items.size());
    // Without this reserve, a reallocation could move short strings stored inline and leave the
    // views in `folders` pointing at freed memory.
    out.directories.reserve(static_cast<size_t>(offer.directories_size()));
    for (auto& o : directoriesOf(offer)) {
        // Folders may belong only to Directory items, and their paths must be safe relative paths.
        if (o.itemindex() >= out.items.size() ||
            out.items[o.itemindex()].kind != ItemKind::Directory ||
            !isSafeRelativePath(o.relativepath())) {
            reason = "unsafe folder";
            return false;
        }
        const auto& item = out.items[o.itemindex()];
        auto& known = folders[o.itemindex()];
        const std::string& path = o.relativepath();
        // Folders must come parent first. The root has exactly the item's name; any other folder
        // must start with that name and have its parent already accepted. For item "photos",
        // "photos/trip" is refused until "photos" has come.
        bool isRoot = path == item.name;
        if (!isRoot && (firstComponent(path) != item.name || known.count(parentOf(path)) == 0)) {
            reason = "folder outside its item";
            return false;
        }
        if (known.count(path) != 0) {
            reason = "duplicate folder";
            return false;
        }
        out.directories.push_back(
            {o.itemindex(), take(o, path, &peer::OfferDirectory::mutable_relativepath)});
        known.insert(out.directories.back().relativePath);
    }
    // Every Directory item needs its root folder, even if it holds no files.
    for (size_t i = 0; i < out.items.size(); ++i) {
        if (out.items[i].kind == ItemKind::Directory && folders[i].count(out.items[i].name) == 0) {
            reason = "folder item without its folder";
            return false;
        }
    }

    const size_t fileCount = static_cast<size_t>(offer.files_size());
    // A sender numbering 1 to fileCount fits the flags entirely, so duplicate checks need no
    // hashing.
    SeenIds ids(fileCount);
    std::vector<PathSet> filePaths(out.items.size());
    // With one item, all file paths land in one set, so it is sized up front; with several items,
    // the split is not known.
    if (out.items.size() == 1) {
        filePaths.front().reserve(fileCount);
    }
    out.files.reserve(fileCount);
    // The folder the previous file was found in: files come folder by folder.
    uint32_t lastItem = 0;
    // Caches the last folder lookup: consecutive files of the same item and folder reuse lastKnown
    // instead of hashing the folder again.
    std::string_view lastFolder;
    bool lastKnown = false;
    std::vector<uint32_t> filesPerItem(out.items.size(), 0);
    uint64_t total = 0;
    for (auto& o : filesOf(offer)) {
        // File ids must be nonzero and unique across the whole offer.
        if (o.fileid() == 0 || !ids.insert(o.fileid())) {
            reason = "bad file id";
            return false;
        }
        if (o.itemindex() >= out.items.size() || !isSafeRelativePath(o.relativepath())) {
            reason = "unsafe file name";
            return false;
        }
        const uint32_t itemIndex = o.itemindex();
        const auto& item = out.items[itemIndex];
        const std::string& path = o.relativepath();
        const bool inFolder = item.kind == ItemKind::Directory;
        // A Directory item's file must sit in an accepted folder and must not have the same path
        // as a folder.
        if (inFolder) {
            const std::string_view folder = parentOf(path);
            if (!lastKnown || itemIndex != lastItem || folder != lastFolder) {
                lastKnown = folders[itemIndex].count(folder) != 0;
                lastItem = itemIndex;
                lastFolder = folder;
            }
            if (!lastKnown || folders[itemIndex].count(path) != 0) {
                reason = "file outside its folder";
                return false;
            }
        } else if (path.find('/') != std::string::npos ||
                   (item.kind == ItemKind::File && path != item.name)) {
            reason = "file name does not match its item";
            return false;
        }
        ManifestFile& f = out.files.emplace_back();
        f.relativePath = take(o, path, &peer::OfferFile::mutable_relativepath);
        if (inFolder) {
            // Views of the manifest's copy: the offer's may be gone.
            lastFolder = parentOf(f.relativePath);
            // The same path twice within an item is refused, under the same reason as a file
            // outside its folder.
            if (!filePaths[itemIndex].insert(f.relativePath).second) {
                reason = "file outside its folder";
                return false;
            }
        }
        // Checked before adding, so the sum of all sizes stays within uint64_t: with total at max
        // minus 5, a size of 6 is refused.
        if (o.size() > std::numeric_limits<uint64_t>::max() - total) {
            reason = "sizes overflow";
            return false;
        }
        total += o.size();
        ++filesPerItem[itemIndex];
        f.fileId = o.fileid();
        f.itemIndex = itemIndex;
        f.size = o.size();
        f.modifiedUnixNano = o.modifiedunixnano();
        f.mediaRole = o.mediarole();
        // The MIME text never causes a refusal; it goes through peerText, bounded by kMaxLabel.
        f.mimeType = peerText(o.mimetype(), kMaxLabel);
    }
    // A File item needs exactly one file and a Media item at least one. A Directory item may have
    // none.
    for (size_t i = 0; i < out.items.size(); ++i) {
        if ((out.items[i].kind == ItemKind::File && filesPerItem[i] != 1) ||
            (out.items[i].kind == ItemKind::Media && filesPerItem[i] == 0)) {
            reason = "item without its files";
            return false;
        }
    }
    return true;
}

}  // namespace

// Every string is copied, and the offer stays as it was.
bool offerToManifest(const peer::Offer& offer, Manifest& out, std::string& reason) {
    return toManifest(offer, out, reason);
}

// Inside this function the named rvalue is an lvalue, so toManifest sees a non-const offer and
// moves its strings out. The offer should not be read afterwards.
bool offerToManifest(peer::Offer&& offer, Manifest& out, std::string& reason) {
    return toManifest(offer, out, reason);
}

}  // namespace plimo::net
