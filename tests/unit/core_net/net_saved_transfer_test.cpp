// What a core keeps of a transfer for a restart, and which files count as a
// transfer's partial files (the start-up sweep removes those, and only those).
#include <gtest/gtest.h>

#include <functional>

#include "net/manifest_wire.h"
#include "net/saved_transfer.h"
#include "peer.pb.h"

namespace plimo::net {
namespace {

// Test: partialFileName writes the first number as 16 zero-padded lowercase hex digits and the
// second in decimal, between a leading dot and ".plimo-part". transferIdOfPartial reads back only
// the first number. For example, 0x1234 and 7 give ".0000000000001234-7.plimo-part", which reads
// back as 0x1234, and UINT64_MAX still fits both fields.
TEST(PartialFileName, OnlyOurOwnNamesAreTakenForPartialFiles) {
    EXPECT_EQ(partialFileName(0x1234, 7), ".0000000000001234-7.plimo-part");
    EXPECT_EQ(partialFileName(UINT64_MAX, UINT64_MAX),
              ".ffffffffffffffff-18446744073709551615.plimo-part");
    EXPECT_EQ(partialFileName(0xfedcba9876543210, 0), ".fedcba9876543210-0.plimo-part");
    EXPECT_EQ(transferIdOfPartial(partialFileName(0x1234, 7)), 0x1234u);
    EXPECT_EQ(transferIdOfPartial(partialFileName(UINT64_MAX, 1)), UINT64_MAX);
    // Each name differs from a real partial name in one way: a plain name, no id, an empty or
    // non-decimal second number, text after the suffix, no leading dot, a non-hex digit, 17 hex
    // digits, or an underscore for the dash. Every one must read as nullopt.
    const char* others[] = {
        "photo.jpg",
        "photo.plimo-part",
        ".0000000000001234-.plimo-part",
        ".0000000000001234-7.plimo-part.jpg",
        "0000000000001234-7.plimo-part",
        ".000000000000123G-7.plimo-part",
        ".0000000000001234-7a.plimo-part",
        ".00000000000001234-7.plimo-part",
        ".0000000000001234_7.plimo-part",
    };
    for (const char* name : others) {
        EXPECT_EQ(transferIdOfPartial(name), std::nullopt) << name;
    }
}

// Builds a manifest with two items: a folder item "album" holding two nested directories, and a
// single-file item "loose.bin". Its three files all have size 5 and differ only in fileId,
// relativePath and itemIndex. The folder files have itemIndex 0 and the loose file has 1, so each
// file's target folder depends on its item's root.
Manifest folderAndFile() {
    Manifest m;
    m.items.push_back({ItemKind::Directory, "album", 0, 0, 0, {}});
    m.items.push_back({ItemKind::File, "loose.bin", 0, 0, 0, {}});
    m.directories.push_back({0, "album"});
    m.directories.push_back({0, "album/disc 1"});
    ManifestFile top;
    top.fileId = 1;
    top.itemIndex = 0;
    top.relativePath = "album/cover.txt";
    top.size = 5;
    // Copied from top, so deep keeps itemIndex 0 and size 5 and changes only its id and path.
    ManifestFile deep = top;
    deep.fileId = 2;
    deep.relativePath = "album/disc 1/track.bin";
    ManifestFile loose = top;
    loose.fileId = 3;
    loose.itemIndex = 1;
    loose.relativePath = "loose.bin";
    m.files = {top, deep, loose};
    return m;
}

// Test: itemRoots is indexed like manifest.items. The folder item is given the renamed root
// "/dl/album (2)" and the file item an empty root, so targetDirsOf maps "album" and "album/disc 1"
// under the renamed root, and the loose item lands in downloadDir itself.
TEST(SavedTransfer, ReceiverKeepsItsFoldersAcrossARestart) {
    SavedTransfer saved;
    saved.transferId = 99;
    saved.peerId = "peer";
    saved.direction = Direction::Receive;
    saved.manifest = folderAndFile();
    saved.accepted = true;
    saved.downloadDir = "/dl";
    saved.itemRoots = {"/dl/album (2)", ""};
    SavedTransfer back;
    std::string reason;
    ASSERT_TRUE(decodeSavedTransfer(encodeSavedTransfer(saved), back, reason)) << reason;
    EXPECT_EQ(back.direction, Direction::Receive);
    EXPECT_EQ(back.peerId, "peer");
    EXPECT_EQ(targetDirsOf(back.manifest, back.downloadDir, back.itemRoots),
              (std::vector<std::string>{"/dl/album (2)", "/dl/album (2)/disc 1", "/dl"}));
    // Each partial path is the file's target folder plus partialFileName(transferId 99, fileId).
    // So file 2 lies in "/dl/album (2)/disc 1", beside where track.bin will go.
    EXPECT_EQ(partialPathsOf(back),
              (std::vector<std::string>{"/dl/album (2)/" + partialFileName(99, 1),
                                        "/dl/album (2)/disc 1/" + partialFileName(99, 2),
                                        "/dl/" + partialFileName(99, 3)}));

    // With an empty root, a folder item has no folder for its files, so decoding must refuse the
    // transfer. Bytes that are not an encoded transfer at all must be refused too.
    saved.itemRoots = {"", ""};  // a folder item without its folder
    EXPECT_FALSE(decodeSavedTransfer(encodeSavedTransfer(saved), back, reason));
    EXPECT_FALSE(decodeSavedTransfer("not a saved transfer", back, reason));
}

// Test: direction is never set here, and the decoded transfer comes back as Send. The inode
// counter starts at 70 and is pre-incremented, so the files get 71, 72 and 73, and files[1] must
// read back 72.
TEST(SavedTransfer, SenderKeepsItsSourcePathsAndWhichFilesTheyWere) {
    SavedTransfer saved;
    saved.transferId = 5;
    saved.peerId = "peer";
    saved.manifest = folderAndFile();
    uint64_t inode = 70;
    for (auto& f : saved.manifest.files) {
        f.sourcePath = "/home/me/" + f.relativePath;
        f.sourceDevice = 2049;
        f.sourceInode = ++inode;
    }
    SavedTransfer back;
    std::string reason;
    ASSERT_TRUE(decodeSavedTransfer(encodeSavedTransfer(saved), back, reason)) << reason;
    EXPECT_EQ(back.direction, Direction::Send);
    ASSERT_EQ(back.manifest.files.size(), 3u);
    EXPECT_EQ(back.manifest.files[1].sourcePath, "/home/me/album/disc 1/track.bin");
    EXPECT_EQ(back.manifest.files[1].sourceDevice, 2049u);
    EXPECT_EQ(back.manifest.files[1].sourceInode, 72u);
    // A sender writes nothing locally, so it has no partial files to sweep.
    EXPECT_TRUE(partialPathsOf(back).empty());
}

// The saved bytes are those protobuf makes of the same SavedTransfer, with
// the offer as sent but for its covers: older saves and newer ones read alike.
TEST(SavedTransfer, SavedBytesAreTheSerialisedMessageWithoutCovers) {
    // Each case names a variant and reshapes the shared base transfer before it is encoded.
    struct Case {
        const char* what;
        std::function<void(SavedTransfer&)> shape;
    };
    const Case cases[] = {
        {"sender", [](SavedTransfer&) {}},
        {"sender without device numbers",
         [](SavedTransfer& s) {
             for (auto& f : s.manifest.files) {
                 f.sourceDevice = 0;
                 f.sourceInode = 0;
                 f.sourcePath.clear();
             }
         }},
        {"receiver, pending", [](SavedTransfer& s) { s.direction = Direction::Receive; }},
        {"receiver, accepted",
         [](SavedTransfer& s) {
             s.direction = Direction::Receive;
             s.accepted = true;
             s.downloadDir = "/dl";
             s.itemRoots = {"/dl/album (2)", ""};
         }},
        {"no peer, no timestamp",
         [](SavedTransfer& s) {
             s.peerId.clear();
             s.senderTimestampMs = 0;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The base is a sender with a peer, timestamp 1234, a cover on item 1, and a source path,
        // device and inode for every file; each case then changes part of it.
        SavedTransfer saved;
        saved.transferId = 8;
        saved.peerId = "peer";
        saved.senderTimestampMs = 1234;
        saved.manifest = folderAndFile();
        saved.manifest.items[1].coverBytes = "cover image";
        uint64_t inode = 1u << 30;
        for (auto& f : saved.manifest.files) {
            f.sourcePath = "/home/me/" + f.relativePath;
            f.sourceDevice = 2049;
            f.sourceInode = ++inode;
        }
        c.shape(saved);

        // The expected message is built field by field from the same transfer: the offer from
        // manifestToOffer with item 1's cover cleared, and source arrays only for a sender. Any
        // field that encodeSavedTransfer adds, drops or fills differently shows up as a byte
        // mismatch.
        peer::SavedTransfer expected;
        manifestToOffer(saved.manifest, saved.transferId, saved.senderTimestampMs,
                        *expected.mutable_offer());
        expected.mutable_offer()->mutable_items(1)->clear_coverbytes();
        expected.set_peerid(saved.peerId);
        expected.set_receiving(saved.direction == Direction::Receive);
        if (saved.direction == Direction::Send) {
            for (const auto& f : saved.manifest.files) {
                expected.add_sourcepaths(f.sourcePath);
                expected.add_sourcedevices(f.sourceDevice);
                expected.add_sourceinodes(f.sourceInode);
            }
        }
        expected.set_accepted(saved.accepted);
        expected.set_downloaddir(saved.downloadDir);
        for (const auto& root : saved.itemRoots) {
            expected.add_itemroots(root);
        }
        const std::string bytes = encodeSavedTransfer(saved);
        EXPECT_EQ(bytes, expected.SerializeAsString());

        if (saved.peerId.empty()) {
            continue;  // not one to take up again
        }
        SavedTransfer back;
        std::string reason;
        // Decoding must leave the cover empty, keep the timestamp, and give a receiver empty
        // source paths, since only a sender's are stored.
        ASSERT_TRUE(decodeSavedTransfer(bytes, back, reason)) << reason;
        EXPECT_TRUE(back.manifest.items[1].coverBytes.empty());
        EXPECT_EQ(back.senderTimestampMs, saved.senderTimestampMs);
        EXPECT_EQ(back.manifest.files[2].relativePath, "loose.bin");
        EXPECT_EQ(back.manifest.files[2].sourcePath,
                  saved.direction == Direction::Send ? saved.manifest.files[2].sourcePath : "");
    }
}

}  // namespace
}  // namespace plimo::net
