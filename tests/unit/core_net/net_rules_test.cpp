// Pure rules of the peer network: names from peers, framing, offers.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <asio.hpp>  // after standard headers, unlike asio_first_probe.cpp

#include "net/base32.h"
#include "net/frame_codec.h"
#include "net/identity.h"
#include "net/manifest_builder.h"
#include "net/manifest_wire.h"
#include "net/peer_text.h"
#include "net/safe_names.h"
#include "net/sha256.h"
#include "net_test_support.h"

namespace plimo::net {
namespace test {
bool asioUsesAlignedAllocWhenIncludedFirst();
}  // namespace test
namespace {

// Each refused name tests one rule: empty and dot-only names, either kind of separator, an
// embedded NUL (given an explicit length of 3 so the NUL is kept), a line break, and reserved
// device names in any case, with an extension, with a space before the extension, or with trailing
// spaces. It also covers the .plimo-part suffix, a 256-byte name and bytes that are not UTF-8.
TEST(SafeNames, RefusesNamesThatCouldLeaveTheFolder) {
    for (const std::string& bad : std::vector<std::string>{
             "", ".", "..", "a/b", "a\\b", std::string("a\0b", 3), "a\nb", "CON", "con.txt", "Aux",
             "lpt1.log", "COM9", "CoN .txt", "prn.tar.gz", "LpT9", "nul  ", "x.plimo-part",
             std::string(256, 'a'), "\xff\xfe"}) {
        // The loop body is one source line, so the name is streamed into the failure message to
        // show which entry failed.
        EXPECT_FALSE(isSafeName(bad)) << bad;
    }
    // The accepted names mark where those rules stop. A leading dot and three dots pass. A device
    // word passes when another letter or 0 follows, while COM9 and LPT9 fail. A leading space
    // passes, unlike trailing spaces. Non-ASCII UTF-8 passes, and 255 bytes is the longest length
    // allowed.
    for (const std::string& good : std::vector<std::string>{
             "a.txt", ".hidden", "...", "con2", "COMA", "COM0", "LPT", "AUX1", "CONX.txt", " con",
             "résumé.pdf", "名前.png", std::string(255, 'a')}) {
        EXPECT_TRUE(isSafeName(good)) << good;
    }
}

TEST(SafeNames, RefusesBidirectionalControls) {
    // "invoice" U+202E "txt.exe" shows as "invoiceexe.txt".
    const std::vector<std::string> bidi{"\u202a", "\u202b", "\u202c", "\u202d", "\u202e",
                                        "\u2066", "\u2067", "\u2068", "\u2069"};
    // Each control is tried in a single name and inside one component of a relative path, so both
    // checks must refuse it.
    for (const auto& control : bidi) {
        EXPECT_FALSE(isSafeName("invoice" + control + "txt.exe")) << control;
        EXPECT_FALSE(isSafeRelativePath("photos/" + control + "a.jpg")) << control;
    }
    // Neighbours of the two ranges stay allowed.
    for (const char* near : {"\u2029", "\u202f", "\u2065", "\u206a"}) {
        // These code points sit just outside U+202A–U+202E and U+2066–U+2069, so together with the
        // loop above they confine the refusal to exactly those nine.
        EXPECT_TRUE(isSafeName(std::string("a") + near + "b")) << near;
    }
}

// Refused: climbing with .., an absolute path, an empty component from a doubled or trailing
// slash, the root alone, and the empty string.
TEST(SafeNames, RelativePathsStayInside) {
    for (const std::string& bad :
         std::vector<std::string>{"../../x", "/etc/passwd", "a//b", "a/../b", "a/", "/", ""}) {
        EXPECT_FALSE(isSafeRelativePath(bad)) << bad;
    }
    EXPECT_TRUE(isSafeRelativePath("photos/2024/a.jpg"));
}

TEST(SafeNames, CollisionsGetNumbers) {
    // Both "a.txt" and "a (2).txt" are taken, so the first free number for a.txt is 3.
    std::set<std::string> taken{"a.txt", "a (2).txt", "photos", "notes", ".bashrc"};
    // uniqueName asks this callback whether a candidate is free. The set stands in for a folder's
    // existing entries.
    auto isTaken = [&](const std::string& n) { return taken.count(n) != 0; };
    // "a.txt" is taken and "a (2).txt" is taken, so the next candidate "a (3).txt" is returned.
    // The number goes before the extension, and counting starts at 2.
    EXPECT_EQ(uniqueName("a.txt", false, isTaken), "a (3).txt");
    // A folder's name gets the number at its end, with no extension split.
    EXPECT_EQ(uniqueName("photos", true, isTaken), "photos (2)");
    EXPECT_EQ(uniqueName("notes", false, isTaken), "notes (2)");
    // A leading dot does not start an extension, so the number goes after the whole name.
    EXPECT_EQ(uniqueName(".bashrc", false, isTaken), ".bashrc (2)");
    // A free name is returned unchanged, without a number.
    EXPECT_EQ(uniqueName("v1.2", true, isTaken), "v1.2");
    // Only the last extension is kept after the number: "archive.tar" is treated as the stem and
    // ".gz" as the extension.
    EXPECT_EQ(numberedName("archive.tar.gz", false, 2), "archive.tar (2).gz");
    // As a folder, "v1.2" has no extension, so the dot stays inside the part before the number.
    EXPECT_EQ(numberedName("v1.2", true, 2), "v1.2 (2)");
}

TEST(SafeNames, NumberedNamesOfLongNamesStillFit) {
    const std::string e = "\xc3\xa9";  // 2 bytes
    std::string accents;
    // 125 two-byte characters make 250 bytes, so the third case's name with ".txt" is 254 bytes.
    for (int i = 0; i < 125; ++i) {
        accents += e;
    }
    struct Case {
        std::string name;
        bool folder;
        int n;
        std::string numbered;
    };
    // Each expected name is exactly 255 bytes or less. First: 251+4 bytes plus " (2)" would be
    // 259, so the stem is cut to 247, and 247+4+4 = 255. Second: " (12)" is 5 bytes, so 255 d's
    // become 250. Third: a stem of 247 bytes would split an é, so it is cut to 246 (123
    // characters), and 246+4+4 = 254. Fourth: the number goes at the end and the x's drop to 249,
    // and 2+249+4 = 255.
    const Case cases[] = {
        {std::string(251, 'a') + ".txt", false, 2, std::string(247, 'a') + " (2).txt"},
        {std::string(255, 'd'), true, 12, std::string(250, 'd') + " (12)"},
        {accents + ".txt", false, 2, accents.substr(0, 246) + " (2).txt"},  // whole characters
        {"a." + std::string(253, 'x'), false, 2, "a." + std::string(249, 'x') + " (2)"},
    };
    for (const auto& c : cases) {
        // The expected name labels any failure inside the loop.
        SCOPED_TRACE(c.numbered);
        const std::string numbered = numberedName(c.name, c.folder, c.n);
        EXPECT_EQ(numbered, c.numbered);
        // Every numbered result must itself pass isSafeName, so the cut never leaves a broken
        // character or more than 255 bytes.
        EXPECT_TRUE(isSafeName(numbered));
    }
}

TEST(PeerText, StaysValidUtf8WhenCutAndEscapesWhatIsNot) {
    struct Case {
        std::string in;
        size_t max;
        std::string cut;      // peerText
        std::string escaped;  // escapedBytes
    };
    // The fixed sequences below are one UTF-8 character each, of two, three and four bytes.
    const std::string e = "\xc3\xa9";  // é
    const std::string euro = "\xe2\x82\xac";
    const std::string emoji = "\xf0\x9f\x98\x80";
    // fffd is U+FFFD in UTF-8, three bytes. It is what peerText writes in place of bytes it cannot
    // decode.
    const std::string fffd = "\xef\xbf\xbd";
    // max is a byte limit on the output, and only whole characters fit. "ab"+é is 4 bytes, so with
    // max 3 the é is dropped. "a"+euro (4 bytes) and "a"+emoji (5 bytes) keep only "a" until max
    // reaches their length. "a\xff" "b" becomes "a"+fffd+"b", 5 bytes. With max 3, "a"+fffd would
    // already be 4 bytes, so the result is "a". The string literal is split after \xff because a
    // hex escape would otherwise swallow the b.
    const Case cases[] = {
        {"abc", 10, "abc", "abc"},
        {"ab" + e, 3, "ab", "ab" + e},
        {"a" + euro, 3, "a", "a" + euro},
        {"a" + emoji, 4, "a", "a" + emoji},
        {"a" + emoji, 5, "a" + emoji, "a" + emoji},
        {"a\xff"
         "b",
         10, "a" + fffd + "b", "a\\xFFb"},
        {"a\xff"
         "b",
         3, "a", "a\\xFFb"},
        {"\xc3", 10, fffd, "\\xC3"},                                  // cut short
        {"\xc0\xaf", 10, fffd + fffd, "\\xC0\\xAF"},                  // overlong '/'
        {"\xed\xa0\x80", 10, fffd + fffd + fffd, "\\xED\\xA0\\x80"},  // surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Each case's input runs through all three functions: the cut, the UTF-8 check of the cut,
        // and the byte escaping.
        EXPECT_EQ(peerText(c.in, c.max), c.cut);
        // Whatever the input and limit, the cut text must be valid UTF-8.
        EXPECT_TRUE(isValidUtf8(peerText(c.in, c.max)));
        // escapedBytes keeps valid UTF-8 as it is and writes each byte that cannot be decoded as
        // \x with two upper-case hex digits. An overlong or surrogate sequence gives one escape
        // per byte, matching one fffd per byte above.
        EXPECT_EQ(escapedBytes(c.in), c.escaped);
    }
    // escapedForLog also escapes line breaks and tabs by name, and control bytes such as 0x01 and
    // 0x7F as \x with upper-case hex. Valid non-ASCII text like é is left alone.
    EXPECT_EQ(escapedForLog("a\nb\r\tc\x01\x7f" + e), "a\\nb\\r\\tc\\x01\\x7F" + e);
    // escapedBytes, unlike escapedForLog, leaves a newline as it is, because it only touches bytes
    // that are not UTF-8.
    EXPECT_EQ(escapedBytes("a\nb"), "a\nb");
}

// Every occurrence of the local path is replaced, here both the one in the text and the one in
// parentheses.
TEST(PeerText, LocalPathsAreShownAsTheirRelativeName) {
    EXPECT_EQ(withPathShownAs("cannot open /home/u/a.txt: gone (/home/u/a.txt)", "/home/u/a.txt",
                              "a.txt"),
              "cannot open a.txt: gone (a.txt)");
    // "x/x" becomes "xx/xx": the inserted "xx" contains the path "x" but is not searched again.
    // Otherwise the replacement would keep growing.
    EXPECT_EQ(withPathShownAs("x/x", "x", "xx"), "xx/xx");
    // An empty path matches nothing, so the text comes back unchanged.
    EXPECT_EQ(withPathShownAs("no path", "", "y"), "no path");
}

// Output is lower-case with no padding. n bytes give ceil(8n/5) characters, for example 3 bytes
// give 5.
TEST(Base32, KnownVectorsRoundTripAndStrictDecoding) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{{"", ""},
                                           {"f", "my"},
                                           {"fo", "mzxq"},
                                           {"foo", "mzxw6"},
                                           {"foob", "mzxw6yq"},
                                           {"fooba", "mzxw6ytb"},
                                           {"foobar", "mzxw6ytboi"}}) {
        // toBase32 takes a byte pointer and length, so the test string's characters are
        // reinterpreted as bytes.
        EXPECT_EQ(toBase32(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  c.text);
        auto back = fromBase32(c.text);
        // fromBase32 returns an empty result on refusal, so the assertion stops before the result
        // is dereferenced.
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(std::string(back->begin(), back->end()), c.bytes);
    }
    // Upper case, padding, digits outside 2-7, impossible lengths, stray trailing bits.
    for (const std::string& bad : std::vector<std::string>{"MY", "my======", "m1", "m8", "m", "mzx",
                                                           "mzxw6y", "mz", "mzxr"}) {
        // Lengths 1, 3 and 6 fit no whole number of bytes. "mz" and "mzxr" differ from the valid
        // "my" and "mzxq" only in bits past the last byte.
        EXPECT_FALSE(fromBase32(bad)) << bad;
    }
}

TEST(PeerIds, FitOneDnsLabelAndGiveTheDeviceIdOfTheSameHash) {
    // Digest bytes 0, 1, 2 … 31 give a known input whose byte order is visible in the result.
    Sha256::Digest digest{};
    for (size_t i = 0; i < digest.size(); ++i) {
        digest[i] = static_cast<uint8_t>(i);
    }
    const std::string peerId = toBase32(digest.data(), digest.size());
    // 32 bytes are 256 bits, and ceil(256/5) = 52 base32 characters.
    ASSERT_EQ(peerId.size(), 52u);
    // "plimo-" plus 52 characters is 58, within the 63-byte limit of one DNS label.
    EXPECT_LE(std::string("plimo-").size() + peerId.size(), 63u);
    // The same device id the hash gave before peer ids became base32.
    EXPECT_EQ(deviceIdOfPeerId(peerId), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    // Refused for a device id: empty, the 64-character hex form, 51 and 50 characters, an
    // upper-case first character, and 54 characters. Each gives an empty string.
    for (const std::string& notAPeerId :
         {std::string(), toHex(digest), peerId.substr(0, 51), peerId.substr(0, 50),
          std::string("A") + peerId.substr(1), peerId + "aa"}) {
        EXPECT_EQ(deviceIdOfPeerId(notAPeerId), "") << notAPeerId;
    }
}

// asio's handler memory must be allocated and freed the same way in every
// file, whatever the file included first.
TEST(AsioConfig, HandlerMemoryIsAllocatedAlikeWhateverComesFirst) {
#if defined(ASIO_HAS_STD_ALIGNED_ALLOC)
    // This file includes asio after the standard headers, so this records what asio decided here.
    const bool here = true;
#else
    const bool here = false;
#endif
    // The other translation unit includes asio first. Both must agree, or memory allocated in one
    // file could be freed the other way in another.
    EXPECT_EQ(test::asioUsesAlignedAllocWhenIncludedFirst(), here);
}

TEST(FrameCodec, DataHeaderRoundTripAndMalformedHeaders) {
    DataHeader h;
    // Every byte of the transfer id differs, so any byte-order slip shows. An offset of 2^40 needs
    // more than 32 bits.
    h.transferId = 0x1122334455667788ULL;
    h.fileId = 7;
    h.offset = 1ULL << 40;
    h.run = 3;
    h.last = true;
    h.digest.fill(0xAB);
    // The buffer is sized for the length prefix, a header that carries a digest (last is true),
    // and 5 payload bytes.
    std::vector<uint8_t> frame(kLengthSize + dataHeaderSize(true) + 5);
    // This writes only the prefix and header, with 5 as the payload length the prefix must count.
    writeDataFrameHeader(frame.data(), h, 5);
    // The length field counts everything after the prefix: header plus payload.
    EXPECT_EQ(readLength(frame.data()), frame.size() - kLengthSize);
    size_t payload = 0;
    auto parsed = parseDataHeader(frame.data() + kLengthSize, frame.size() - kLengthSize, payload);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->transferId, h.transferId);
    EXPECT_EQ(parsed->offset, h.offset);
    EXPECT_EQ(parsed->run, 3u);
    EXPECT_TRUE(parsed->last);
    EXPECT_EQ(parsed->digest, h.digest);
    // payload receives where the payload starts in the body. Here that is right after the header
    // with its digest.
    EXPECT_EQ(payload, dataHeaderSize(true));

    // Too short, unknown flags, "last" without room for the digest.
    EXPECT_FALSE(parseDataHeader(frame.data() + kLengthSize, 10, payload));
    auto badFlags = frame;
    // Per this test, body byte 29 holds the header's flag bits. Setting 0x80 there gives a flag
    // the parser does not know.
    badFlags[kLengthSize + 29] = 0x80;
    EXPECT_FALSE(
        parseDataHeader(badFlags.data() + kLengthSize, badFlags.size() - kLengthSize, payload));
    // The fixed part is present and the last flag is set, but only 4 bytes follow, too few for the
    // digest.
    EXPECT_FALSE(parseDataHeader(frame.data() + kLengthSize, kDataFixedSize + 4, payload));
    peer::Frame f;
    // These bytes are not a serialised Frame, so parseMessage must refuse them rather than fill f.
    const uint8_t garbage[] = {1, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_FALSE(parseMessage(garbage, sizeof garbage, f));
}

// The new folder entry belongs to item 0, which is "photos" in validOffer and "p" in
// shortPathsOffer.
void addFolder(peer::Offer& o, const std::string& path) {
    auto* d = o.add_directories();
    d->set_itemindex(0);
    d->set_relativepath(path);
}

// Item 0 "photos" (kind 2) owns the folders photos and photos/2024 and file 1 inside them. Item 1
// "a.txt" (kind 1) owns file 2, whose path equals its name. Each spoil in the tests below breaks
// one of these links.
peer::Offer validOffer() {
    peer::Offer o;
    o.set_transferid(9);
    auto* folder = o.add_items();
    folder->set_kind(2);
    folder->set_name("photos");
    auto* file = o.add_items();
    file->set_kind(1);
    file->set_name("a.txt");
    auto* d = o.add_directories();
    d->set_itemindex(0);
    d->set_relativepath("photos");
    d = o.add_directories();
    d->set_itemindex(0);
    d->set_relativepath("photos/2024");
    auto* f = o.add_files();
    f->set_fileid(1);
    f->set_itemindex(0);
    f->set_relativepath("photos/2024/x.jpg");
    f = o.add_files();
    f->set_fileid(2);
    f->set_itemindex(1);
    f->set_relativepath("a.txt");
    return o;
}

// The returned entry lets a caller set more fields, such as size, on the file it just added.
peer::OfferFile* addFile(peer::Offer& o, uint64_t id, uint32_t item, const std::string& path) {
    auto* f = o.add_files();
    f->set_fileid(id);
    f->set_itemindex(item);
    f->set_relativepath(path);
    return f;
}

// Two folder items with paths short enough to live inside their strings.
peer::Offer shortPathsOffer() {
    // Items p and q are both kind 2. p owns the folders p and p/s, and q owns q.
    peer::Offer o;
    o.set_transferid(4);
    for (const char* name : {"p", "q"}) {
        auto* item = o.add_items();
        item->set_kind(2);
        item->set_name(name);
    }
    addFolder(o, "p");
    addFolder(o, "p/s");
    auto* q = o.add_directories();
    q->set_itemindex(1);
    q->set_relativepath("q");
    // Files 1–3 belong to item 0 and file 4 to item 1. Ids run 1 to 4 in list order.
    addFile(o, 1, 0, "p/a");
    addFile(o, 2, 0, "p/b");
    addFile(o, 3, 0, "p/s/a");
    addFile(o, 4, 1, "q/a");
    return o;
}

// The manifest as both conversions make it: from a kept offer and from one
// whose strings are taken over.
struct Converted {
    // Index 0 holds the result of converting the offer kept as it is; index 1 holds the result for
    // the copy that was moved in.
    bool ok[2] = {false, false};
    std::string reason[2];
    Manifest manifest[2];
};

Converted convertBothWays(const peer::Offer& offer) {
    Converted c;
    // The const overload leaves the offer as it is. The reason is filled only on refusal.
    c.ok[0] = offerToManifest(offer, c.manifest[0], c.reason[0]);
    // The copy is moved so the caller's offer stays intact for comparison.
    peer::Offer given = offer;
    c.ok[1] = offerToManifest(std::move(given), c.manifest[1], c.reason[1]);
    return c;
}

void expectSameManifest(const Manifest& a, const Manifest& b) {
    EXPECT_EQ(a.protocolVersion, b.protocolVersion);
    EXPECT_EQ(a.dynamicPhotoDeliveryProfile, b.dynamicPhotoDeliveryProfile);
    // Asserting the sizes first stops the comparison before the loop could index past the shorter
    // list.
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i) {
        EXPECT_EQ(a.items[i].kind, b.items[i].kind);
        EXPECT_EQ(a.items[i].name, b.items[i].name);
        EXPECT_EQ(a.items[i].mediaId, b.items[i].mediaId);
        EXPECT_EQ(a.items[i].mediaKind, b.items[i].mediaKind);
        EXPECT_EQ(a.items[i].presentationTimestampUs, b.items[i].presentationTimestampUs);
        EXPECT_EQ(a.items[i].coverBytes, b.items[i].coverBytes);
    }
    ASSERT_EQ(a.directories.size(), b.directories.size());
    for (size_t i = 0; i < a.directories.size(); ++i) {
        EXPECT_EQ(a.directories[i].itemIndex, b.directories[i].itemIndex);
        EXPECT_EQ(a.directories[i].relativePath, b.directories[i].relativePath);
    }
    ASSERT_EQ(a.files.size(), b.files.size());
    for (size_t i = 0; i < a.files.size(); ++i) {
        EXPECT_EQ(a.files[i].fileId, b.files[i].fileId);
        EXPECT_EQ(a.files[i].itemIndex, b.files[i].itemIndex);
        EXPECT_EQ(a.files[i].relativePath, b.files[i].relativePath);
        EXPECT_EQ(a.files[i].size, b.files[i].size);
        EXPECT_EQ(a.files[i].modifiedUnixNano, b.files[i].modifiedUnixNano);
        EXPECT_EQ(a.files[i].mediaRole, b.files[i].mediaRole);
        EXPECT_EQ(a.files[i].mimeType, b.files[i].mimeType);
    }
}

TEST(OfferChecks, AcceptsAConsistentOffer) {
    Manifest m;
    std::string reason;
    // The reason is printed only if the offer is refused.
    ASSERT_TRUE(offerToManifest(validOffer(), m, reason)) << reason;
    EXPECT_EQ(m.items.size(), 2u);
    EXPECT_EQ(m.directories.size(), 2u);
    // The files stay in offer order, so the first is the photos file.
    EXPECT_EQ(m.files[0].relativePath, "photos/2024/x.jpg");
}

// Taking the offer's strings over gives the manifest a copy gives, whatever
// the order and size of the ids and the length of the paths.
TEST(OfferChecks, AnOfferTakenOverGivesTheSameManifest) {
    struct Case {
        const char* what;
        peer::Offer offer;
    };
    // A kind-3 item with no folder entries, signed fields set negative, and a 300-byte cover. File
    // ids 900 and 2 are out of order and larger than the file count.
    peer::Offer media;
    media.set_transferid(3);
    media.set_protocolversion(7);
    media.set_dynamicphotodeliveryprofile(-2);
    auto* item = media.add_items();
    item->set_kind(3);
    item->set_name("Live photo");
    item->set_mediaid(11);
    item->set_mediakind(2);
    item->set_presentationtimestampus(-5);
    item->set_coverbytes(std::string(300, 'c'));
    addFile(media, 900, 0, "IMG_0001.HEIC");
    addFile(media, 2, 0, "IMG_0001.MOV");
    media.mutable_files(0)->set_mimetype("image/heic");
    media.mutable_files(0)->set_mediarole(1);
    media.mutable_files(0)->set_size(123456789);
    media.mutable_files(0)->set_modifiedunixnano(-1);
    // A 207-byte folder path and a 308-byte file path, far longer than the short paths elsewhere.
    peer::Offer longPaths = validOffer();
    addFolder(longPaths, "photos/" + std::string(200, 'd'));
    addFile(longPaths, 7, 0, "photos/" + std::string(200, 'd') + "/" + std::string(100, 'f'));
    peer::Offer reversed = shortPathsOffer();
    // With four files the ids become 4, 3, 2, 1, so id order runs against list order.
    for (int i = 0; i < reversed.files_size(); ++i) {
        reversed.mutable_files(i)->set_fileid(static_cast<uint64_t>(reversed.files_size() - i));
    }
    const Case cases[] = {
        {"folder and file", validOffer()}, {"short paths", shortPathsOffer()},
        {"ids in reverse", reversed},      {"media with a cover and ids past the count", media},
        {"long paths", longPaths},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Converted both = convertBothWays(c.offer);
        ASSERT_TRUE(both.ok[0]) << both.reason[0];
        ASSERT_TRUE(both.ok[1]) << both.reason[1];
        expectSameManifest(both.manifest[0], both.manifest[1]);
        // After the move, every file is still there and the last path is intact.
        ASSERT_EQ(both.manifest[1].files.size(), static_cast<size_t>(c.offer.files_size()));
        EXPECT_EQ(both.manifest[1].files.back().relativePath,
                  c.offer.files(c.offer.files_size() - 1).relativepath());
    }
}

TEST(OfferChecks, RefusesUnsafeOrInconsistentOffers) {
    struct Case {
        const char* what;
        std::function<void(peer::Offer&)> spoil;
    };
    const Case cases[] = {
        {"file climbs out",
         [](peer::Offer& o) { o.mutable_files(0)->set_relativepath("../../x"); }},
        {"absolute path", [](peer::Offer& o) { o.mutable_files(1)->set_relativepath("/etc/x"); }},
        {"NUL in name",
         [](peer::Offer& o) { o.mutable_files(1)->set_relativepath(std::string("a\0.txt", 6)); }},
        {"item name ..", [](peer::Offer& o) { o.mutable_items(0)->set_name(".."); }},
        {"bidi override in a file name",
         [](peer::Offer& o) {
             // The same bytes go in the item name and the file path, so the name-matches-item
             // check still passes and only the bidi check can refuse.
             o.mutable_items(1)->set_name("invoice\xe2\x80\xaetxt.exe");
             o.mutable_files(1)->set_relativepath("invoice\xe2\x80\xaetxt.exe");
         }},
        // Extra entries whose parent is known: only the name check refuses them.
        {"folder entry ..", [](peer::Offer& o) { addFolder(o, "photos/.."); }},
        {"control character in a folder entry",
         [](peer::Offer& o) {
             // The literal is split after \x01 so the hex escape does not also take the b.
             addFolder(o,
                       "photos/a\x01"
                       "b");
         }},
        {"folder of another item",
         [](peer::Offer& o) { o.mutable_directories(1)->set_relativepath("other/2024"); }},
        {"file in unknown folder",
         [](peer::Offer& o) { o.mutable_files(0)->set_relativepath("photos/nope/x.jpg"); }},
        {"file name differs from item",
         [](peer::Offer& o) { o.mutable_files(1)->set_relativepath("b.txt"); }},
        {"duplicate file id", [](peer::Offer& o) { o.mutable_files(1)->set_fileid(1); }},
        {"file id 0", [](peer::Offer& o) { o.mutable_files(1)->set_fileid(0); }},
        {"item index out of range", [](peer::Offer& o) { o.mutable_files(1)->set_itemindex(5); }},
        {"unknown kind", [](peer::Offer& o) { o.mutable_items(1)->set_kind(9); }},
        {"transfer id 0", [](peer::Offer& o) { o.set_transferid(0); }},
        {"sizes overflow",
         [](peer::Offer& o) {
             // UINT64_MAX + 2 wraps past 2^64, so the total of the sizes cannot be stored.
             o.mutable_files(0)->set_size(UINT64_MAX);
             o.mutable_files(1)->set_size(2);
         }},
        {"file path twice", [](peer::Offer& o) { addFile(o, 3, 0, "photos/2024/x.jpg"); }},
        {"file where a folder is", [](peer::Offer& o) { addFile(o, 3, 0, "photos/2024"); }},
        {"file next to a known folder's files in an unknown one",
         [](peer::Offer& o) { addFile(o, 3, 0, "photos/2025/y.jpg"); }},
        {"folder twice", [](peer::Offer& o) { addFolder(o, "photos/2024"); }},
        {"large file id twice",
         [](peer::Offer& o) {
             // Ids larger than the file count must still be checked for repeats.
             o.mutable_files(0)->set_fileid(1000);
             o.mutable_files(1)->set_fileid(1000);
         }},
    };
    for (const auto& c : cases) {
        peer::Offer o = validOffer();
        c.spoil(o);
        const Converted both = convertBothWays(o);
        EXPECT_FALSE(both.ok[0]) << c.what;
        EXPECT_FALSE(both.ok[1]) << c.what;
        // Whichever check refuses, both conversions must report the same reason.
        EXPECT_EQ(both.reason[0], both.reason[1]) << c.what;
    }
}

// Which refusal an offer gets is what its sender is told: the same for a
// kept offer and one taken over, also for short paths whose characters live
// inside the offer's own strings.
TEST(OfferChecks, RefusalsNameTheirReason) {
    struct Case {
        const char* what;
        std::function<void(peer::Offer&)> spoil;
        const char* reason;
    };
    const Case cases[] = {
        {"path climbs out", [](peer::Offer& o) { o.mutable_files(0)->set_relativepath("p/../x"); },
         "unsafe file name"},
        {"item index out of range", [](peer::Offer& o) { o.mutable_files(1)->set_itemindex(7); },
         "unsafe file name"},
        {"same short path twice", [](peer::Offer& o) { addFile(o, 5, 0, "p/a"); },
         "file outside its folder"},
        {"same path after a subfolder's file", [](peer::Offer& o) { addFile(o, 5, 0, "p/b"); },
         "file outside its folder"},
        {"file in the other item's folder", [](peer::Offer& o) { addFile(o, 5, 1, "p/c"); },
         "file outside its folder"},
        {"file in a folder after the same-named one of another item",
         [](peer::Offer& o) { addFile(o, 5, 0, "q/b"); }, "file outside its folder"},
        {"file as a folder", [](peer::Offer& o) { addFile(o, 5, 0, "p/s"); },
         "file outside its folder"},
        {"duplicate path before an overflow",
         [](peer::Offer& o) {
             // files(3) is q/a. The added p/a repeats a path, and its size 1 makes the total wrap.
             // With both problems at once, the expected reason is the path one.
             o.mutable_files(3)->set_size(UINT64_MAX);
             addFile(o, 5, 0, "p/a");
             o.mutable_files(4)->set_size(1);
         },
         "file outside its folder"},
        {"overflow",
         [](peer::Offer& o) {
             // 1 + UINT64_MAX wraps to 0, while every path here is valid, so only the size total
             // can refuse.
             o.mutable_files(0)->set_size(1);
             addFile(o, 5, 0, "p/c")->set_size(UINT64_MAX);
         },
         "sizes overflow"},
        {"id 0", [](peer::Offer& o) { o.mutable_files(2)->set_fileid(0); }, "bad file id"},
        {"small id twice", [](peer::Offer& o) { o.mutable_files(3)->set_fileid(1); },
         "bad file id"},
        {"large id twice",
         [](peer::Offer& o) {
             // The largest possible id repeated must still count as a repeat.
             o.mutable_files(0)->set_fileid(UINT64_MAX);
             o.mutable_files(3)->set_fileid(UINT64_MAX);
         },
         "bad file id"},
        {"same folder twice", [](peer::Offer& o) { addFolder(o, "p/s"); }, "duplicate folder"},
        {"folder below an unknown one", [](peer::Offer& o) { addFolder(o, "p/t/u"); },
         "folder outside its item"},
    };
    for (const auto& c : cases) {
        peer::Offer o = shortPathsOffer();
        c.spoil(o);
        const Converted both = convertBothWays(o);
        EXPECT_FALSE(both.ok[0]) << c.what;
        EXPECT_FALSE(both.ok[1]) << c.what;
        // The reason is a fixed string, checked here for both conversions.
        EXPECT_EQ(both.reason[0], c.reason) << c.what;
        EXPECT_EQ(both.reason[1], c.reason) << c.what;
    }
}

// The offer frame written straight from a manifest is the frame protobuf
// makes of the same Offer, byte for byte: an older peer reads it as before.
TEST(OfferEncoding, FrameIsTheSerialisedOffer) {
    struct Case {
        const char* what;
        std::function<void(Manifest&)> shape;
        uint64_t transferId;
        int64_t timestamp;
    };
    const Case cases[] = {
        {"folder tree", [](Manifest&) {}, 9, 1700000000000},
        {"defaults left out",
         [](Manifest& m) {
             // Zero is the default the case name refers to. The direct writer must leave these
             // fields out exactly as the protobuf serialiser does.
             m.protocolVersion = 0;
             for (auto& f : m.files) {
                 f.size = 0;
                 f.modifiedUnixNano = 0;
             }
         },
         1, 0},
        {"negative numbers",
         [](Manifest& m) {
             // Negative values check that the writer's sign handling matches protobuf's.
             m.dynamicPhotoDeliveryProfile = -1;
             m.files[0].modifiedUnixNano = -1000;
             m.files[0].mediaRole = -3;
             m.items[0].presentationTimestampUs = INT64_MIN;
         },
         UINT64_MAX, -5},
        {"media with cover",
         [](Manifest& m) {
             ManifestItem media;
             media.kind = ItemKind::Media;
             media.name = "Clip";
             media.mediaId = 300;
             media.mediaKind = 2;
             // 70000 bytes is more than 16383, so the cover's length prefix takes three varint
             // bytes.
             media.coverBytes = std::string(70000, '\x89');
             m.items.push_back(media);
             ManifestFile f;
             // 1 << 20 is 1048576, an id that needs a three-byte varint.
             f.fileId = 1u << 20;
             f.itemIndex = static_cast<uint32_t>(m.items.size() - 1);
             f.relativePath = "clip.mov";
             // UINT64_MAX takes the longest varint, ten bytes.
             f.size = UINT64_MAX;
             f.mimeType = "video/quicktime";
             f.mediaRole = 2;
             m.files.push_back(f);
         },
         77, 3},
        {"long and non-ASCII paths",
         [](Manifest& m) {
             // A 305-byte path needs a two-byte length prefix.
             m.directories.push_back({0, "tree/" + std::string(300, 'x')});
             ManifestFile f;
             f.fileId = 200;
             f.relativePath = "tree/" + std::string(300, 'x') + "/résumé 名前.txt";
             f.size = 128;
             m.files.push_back(f);
         },
         2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Manifest m;
        // The base manifest has 200 files. Ids cross 127, so they take one and two varint bytes.
        m.protocolVersion = 7;
        m.items.push_back({ItemKind::Directory, "tree", 0, 0, 0, {}});
        m.directories.push_back({0, "tree"});
        for (uint64_t id = 1; id <= 200; ++id) {
            ManifestFile f;
            f.fileId = id;
            f.relativePath = "tree/file" + std::to_string(id) + ".bin";
            f.size = id * 1000;
            f.modifiedUnixNano = static_cast<int64_t>(id) << 40;
            // sourcePath is set, so if one encoder carried it and the other did not, the byte
            // comparison would fail.
            f.sourcePath = "/never/sent";
            m.files.push_back(f);
        }
        c.shape(m);
        peer::Frame frame;
        // The reference bytes come from filling a protobuf Frame and serialising it.
        manifestToOffer(m, c.transferId, c.timestamp, *frame.mutable_offer());
        const Bytes expected = encodeMessage(frame);
        const Bytes written = encodeOfferFrame(m, c.transferId, c.timestamp);
        // Comparing sizes first reports a length mismatch plainly.
        ASSERT_EQ(written.size(), expected.size());
        // Using == inside EXPECT_TRUE reports a mismatch without printing both byte buffers.
        EXPECT_TRUE(written == expected);

        peer::Frame back;
        // The body after the length prefix must parse back to the same transfer id, timestamp and
        // file count.
        ASSERT_TRUE(parseMessage(written.data() + kLengthSize, written.size() - kLengthSize, back));
        EXPECT_EQ(back.offer().transferid(), c.transferId);
        EXPECT_EQ(back.offer().sendertimestampms(), c.timestamp);
        EXPECT_EQ(back.offer().files_size(), static_cast<int>(m.files.size()));
    }
}

TEST(ManifestBuilder, WalksFoldersWithoutFollowingLinks) {
    test::TempDir dir;
    auto root = dir.path() / "tree";
    test::writeFile(root / "b.txt", "bb");
    test::writeFile(root / "a" / "deep" / "c.bin", "ccc");
    std::filesystem::create_directories(root / "empty");
    test::writeFile(dir.path() / "outside.txt", "secret");
    // A file link pointing outside the tree, and a folder link to the tree's parent that would
    // loop if followed.
    std::filesystem::create_symlink(dir.path() / "outside.txt", root / "link.txt");
    std::filesystem::create_directory_symlink(dir.path(), root / "loop");

    Manifest m = test::manifestOf({test::folderSource(root)});
    std::vector<std::string> dirs;
    for (const auto& d : m.directories) {
        dirs.push_back(d.relativePath);
    }
    // Neither link appears. The empty folder is still listed, and folders come depth first.
    EXPECT_EQ(dirs, (std::vector<std::string>{"tree", "tree/a", "tree/a/deep", "tree/empty"}));
    ASSERT_EQ(m.files.size(), 2u);
    // tree/b.txt comes before tree/a/deep/c.bin: a folder's own files are listed before its
    // subfolders' files.
    EXPECT_EQ(m.files[0].relativePath, "tree/b.txt");
    EXPECT_EQ(m.files[1].relativePath, "tree/a/deep/c.bin");
    EXPECT_EQ(m.files[1].size, 3u);
    // Ids are given in listing order, starting at 1.
    EXPECT_EQ(m.files[0].fileId, 1u);
    EXPECT_EQ(m.files[1].fileId, 2u);
}

// A wide and deep tree is read a few folders at a time; the manifest still
// lists it depth first, a folder's files (by name) before its folders (by
// name), and numbers the files in that order.
TEST(ManifestBuilder, ListsLargeTreesInWalkOrder) {
    test::TempDir dir;
    const auto root = dir.path() / "top";
    std::vector<std::string> folders{"top"};
    std::vector<std::string> files;
    // Names whose order differs from the order they are made in.
    const std::vector<std::string> names{"b", "a", "d10", "d9", "c"};
    std::vector<std::string> sorted = names;
    // Sorted as bytes, "d10" comes before "d9".
    std::sort(sorted.begin(), sorted.end());
    // This builds the expected lists the same way the builder must walk: each folder's five files
    // by name, then each of its five subfolders by name, down to depth 3. That is 1+5+25+125 = 156
    // folders and 5 files in each, 780 in all.
    std::function<void(const std::string&, int)> expect = [&](const std::string& rel, int depth) {
        for (const auto& n : sorted) {
            files.push_back(rel + "/" + n + ".txt");
        }
        if (depth == 3) {
            return;
        }
        for (const auto& n : sorted) {
            folders.push_back(rel + "/" + n);
            expect(rel + "/" + n, depth + 1);
        }
    };
    expect("top", 0);
    for (const auto& f : files) {
        // Each file's content is its own relative path, so its expected size is that path's
        // length.
        test::writeFile(dir.path() / f, f);
    }

    const Manifest m = test::manifestOf({test::folderSource(root)});
    std::vector<std::string> listedFolders;
    for (const auto& d : m.directories) {
        listedFolders.push_back(d.relativePath);
    }
    EXPECT_EQ(listedFolders, folders);
    ASSERT_EQ(m.files.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(m.files[i].relativePath, files[i]);
        EXPECT_EQ(m.files[i].fileId, i + 1);
        EXPECT_EQ(m.files[i].size, files[i].size());
        // sourcePath is the absolute local path. It is the only field here that points back at
        // disk.
        EXPECT_EQ(m.files[i].sourcePath, (dir.path() / files[i]).string());
    }
}

TEST(ManifestBuilder, ReportsMissingAndWrongKinds) {
    test::TempDir dir;
    test::writeFile(dir.path() / "f.txt", "x");
    Manifest m;
    // A folder source that does not exist.
    auto missing = buildManifest({test::folderSource(dir.path() / "nope")}, 2, 0, m);
    EXPECT_EQ(missing.code, ErrorCode::InvalidArgument);
    EXPECT_NE(missing.message.find("does not exist"), std::string::npos);
    // A plain file given as a folder source.
    EXPECT_EQ(buildManifest({test::folderSource(dir.path() / "f.txt")}, 2, 0, m).code,
              ErrorCode::InvalidArgument);
    // A folder given as a file source.
    EXPECT_EQ(buildManifest({test::fileSource(dir.path())}, 2, 0, m).code,
              ErrorCode::InvalidArgument);
    // A relative path is refused even for a file source.
    EXPECT_EQ(buildManifest({test::fileSource("relative.txt")}, 2, 0, m).code,
              ErrorCode::InvalidArgument);
    // An empty selection is refused too.
    EXPECT_EQ(buildManifest({}, 2, 0, m).code, ErrorCode::InvalidArgument);

    test::writeFile(dir.path() / "odd" / "bad\xff.txt", "x");
    auto notUtf8 = buildManifest({test::folderSource(dir.path() / "odd")}, 2, 0, m);
    EXPECT_EQ(notUtf8.code, ErrorCode::InvalidArgument);
    // The message shows the path from the selected folder's name down, with the bad byte escaped
    // as \xFF.
    EXPECT_NE(notUtf8.message.find("not valid UTF-8 and cannot be sent: odd/bad\\xFF.txt"),
              std::string::npos)
        << notUtf8.message;
}

// A name that cannot be sent is refused wherever the walk meets it, named
// by its whole path.
TEST(ManifestBuilder, RefusesUnsafeNamesAtAnyDepth) {
    struct Case {
        const char* what;
        const char* file;     // under the sent folder "top"
        const char* refused;  // how the refusal names it
        Refusal refusal;
        const char* entry;  // the entry it names for the user
    };
    // For "lpt3" the refusal names the folder, not the file inside it, because the walk meets the
    // folder first.
    const Case cases[] = {
        {"file in the folder", "a/CON.txt", "name cannot be sent: top/a/CON.txt",
         Refusal::NameNotAllowed, "top/a/CON.txt"},
        {"file deep down", "a/b/c/x.plimo-part", "name cannot be sent: top/a/b/c/x.plimo-part",
         Refusal::NameNotAllowed, "top/a/b/c/x.plimo-part"},
        {"backslash in a name", "a/b\\c.txt", "name cannot be sent: top/a/b\\c.txt",
         Refusal::NameNotAllowed, "top/a/b\\c.txt"},
        {"folder deep down", "a/b/lpt3/x.txt", "name cannot be sent: top/a/b/lpt3",
         Refusal::NameNotAllowed, "top/a/b/lpt3"},
        {"name that is not UTF-8 deep down", "a/b/\xfe.txt",
         "not valid UTF-8 and cannot be sent: top/a/b/\\xFE.txt", Refusal::NameNotUtf8,
         "top/a/b/\\xFE.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // A sibling with an allowed name, so each tree also holds entries that pass.
        test::writeFile(dir.path() / "top" / "a" / "fine.txt", "x");
        test::writeFile(dir.path() / "top" / c.file, "x");
        Manifest m;
        const Result r = buildManifest({test::folderSource(dir.path() / "top")}, 2, 0, m);
        EXPECT_EQ(r.code, ErrorCode::InvalidArgument);
        EXPECT_NE(r.message.find(c.refused), std::string::npos) << r.message;
        // Beside the message, the refusal kind and the path of the entry named are checked
        // exactly.
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.entry, c.entry);
    }
}

namespace fs = std::filesystem;

// Builds the manifest of `path` (a folder or a file) as an ordinary user would, in a child
// process that becomes one when the tests run as root: the walk reads
// folders on several threads, and every one of them must have only that
// user's rights.
Result buildAsOrdinaryUser(const fs::path& path) {
    // The child reports code, refusal and entry on one line each and the message last, so the
    // message may hold newlines and is taken as the rest.
    const std::string said = test::asOrdinaryUser([&path] {
        Manifest m;
        const SendSource source =
            fs::is_directory(path) ? test::folderSource(path) : test::fileSource(path);
        const Result r = buildManifest({source}, 2, 0, m);
        return std::to_string(static_cast<int>(r.code)) + "\n" +
               std::to_string(static_cast<int>(r.refusal)) + "\n" + r.entry + "\n" + r.message;
    });
    const size_t codeEnd = said.find('\n');
    const size_t refusalEnd = said.find('\n', codeEnd + 1);
    const size_t entryEnd = said.find('\n', refusalEnd + 1);
    if (codeEnd == std::string::npos || refusalEnd == std::string::npos ||
        entryEnd == std::string::npos) {
        // Output without the three line breaks means the child gave no result. The raw output is
        // returned as an IoError.
        return {ErrorCode::IoError, "the child process said: " + said};
    }
    // Fields are rebuilt in Result's order: code, message (everything after the third break),
    // refusal, entry.
    return {static_cast<ErrorCode>(std::stoi(said.substr(0, codeEnd))), said.substr(entryEnd + 1),
            static_cast<Refusal>(std::stoi(said.substr(codeEnd + 1, refusalEnd - codeEnd - 1))),
            said.substr(refusalEnd + 1, entryEnd - refusalEnd - 1)};
}

// Below `dirFd`: folders named `names`, one in the other; returns the last
// one's descriptor. Relative to descriptors, paths may grow past PATH_MAX.
int makeNestedFolders(int dirFd, const std::vector<std::string>& names) {
    // The caller's descriptor is duplicated, because the loop closes each descriptor it moves
    // past.
    int fd = ::dup(dirFd);
    for (const auto& n : names) {
        EXPECT_EQ(::mkdirat(fd, n.c_str(), 0755), 0);
        // Each folder is opened below the current one, then the current one is closed, so only one
        // descriptor is held. The caller owns the returned one.
        int next = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Deletes name below dirFd through descriptors without following links, so it works where whole
// paths run past PATH_MAX.
void removeTreeAt(int dirFd, const std::string& name) {
    struct stat st {};
    // A name that does not exist is simply ignored.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY);
        std::vector<std::string> names;
        // fdopendir takes over the descriptor it is given. It gets a duplicate, so fd stays open
        // for the removals below, and closedir closes only the duplicate.
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (dirent* e = ::readdir(d)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
                    names.emplace_back(e->d_name);
                }
            }
            ::closedir(d);
        }
        // Children are removed only after the listing is finished, so the folder is not read while
        // its entries disappear.
        for (const auto& n : names) {
            removeTreeAt(fd, n);
        }
        ::close(fd);
        ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    } else {
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

// Left out, an entry the walk cannot read would make the transfer read
// complete without it: the send is refused and the refusal names it.
TEST(ManifestBuilder, RefusesEntriesItCannotRead) {
    test::TempDir dir;
    // Group and others may list and enter the temporary folder, so the child running as an
    // ordinary user can reach what is under it.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const auto locked = dir.path() / "locked" / "inner";
    test::writeFile(locked / "secret.txt", "x");
    // A file it may not open, beside files it may: once accepted the transfer could not read it.
    test::writeFile(dir.path() / "closed" / "a.txt", "x");
    test::writeFile(dir.path() / "closed" / "sub" / "private.txt", "x");
    test::writeFile(dir.path() / "closed" / "sub" / "z.txt", "x");
    // private.txt sits between a.txt and sub/z.txt, which can be read, so the walk must refuse
    // rather than skip it.
    fs::permissions(dir.path() / "closed" / "sub" / "private.txt", fs::perms::none);
    test::writeFile(dir.path() / "alone.txt", "x");
    fs::permissions(dir.path() / "alone.txt", fs::perms::none);
    // Read without execute: the names in inner can be listed, but nothing inside can be opened.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // a and c are locked and b is not. This is the case where folders are read side by side.
    for (const char* name : {"a", "b", "c"}) {
        test::writeFile(dir.path() / "both" / name / "inner" / "secret.txt", "x");
        if (std::string(name) != "b") {
            fs::permissions(dir.path() / "both" / name / "inner",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        }
    }

    const std::string longName(250, 'd');
    const std::string lastName(100, 'f');
    {
        int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        // 16 nested names of 250 bytes, created through descriptors because the paths grow too
        // long for path calls.
        int deepest = makeNestedFolders(top, std::vector<std::string>(16, longName));
        int file = ::openat(deepest, lastName.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_GE(file, 0);
        ::close(file);
        ::close(deepest);
        ::close(top);
    }

    struct Case {
        const char* what;
        fs::path folder;
        std::string named;
        Refusal refusal;
        std::string entry;  // relative to what was selected
    };
    // 16 names with 15 slashes make 4015 bytes. Adding "/" and 100 more makes 4116, past Linux's
    // 4096-byte PATH_MAX.
    std::string deepEntry = longName;
    for (int i = 1; i < 16; ++i) {
        deepEntry += "/" + longName;
    }
    // The expected entry is named from the selected folder or file down, including its own name.
    const Case cases[] = {
        {"folder it may list but not search", dir.path() / "locked", "locked/inner/secret.txt",
         Refusal::EntryUnreadable, "locked/inner/secret.txt"},
        {"path over the length limit", dir.path() / longName, "/" + lastName + " so it cannot",
         Refusal::PathTooLong, deepEntry + "/" + lastName},
        // Folders are read side by side: the refusal still names the first
        // entry in the walk's order, whichever was met first.
        {"two folders it cannot search", dir.path() / "both", "both/a/inner/secret.txt",
         Refusal::EntryUnreadable, "both/a/inner/secret.txt"},
        {"file it may not open", dir.path() / "closed", "closed/sub/private.txt",
         Refusal::EntryUnreadable, "closed/sub/private.txt"},
        {"file it may not open, sent on its own", dir.path() / "alone.txt", "alone.txt",
         Refusal::EntryUnreadable, "alone.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = buildAsOrdinaryUser(c.folder);
        EXPECT_FALSE(r.ok());
        // Every refusal here says "cannot read", and each names its own entry.
        EXPECT_NE(r.message.find("cannot read"), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.named), std::string::npos) << r.message;
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.entry, c.entry);
    }

    // The deep tree is removed through descriptors, since its paths run past PATH_MAX.
    int top = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    removeTreeAt(top, longName);
    ::close(top);
    // Owner rights come back to the folders locked above, so what is under them can be removed.
    fs::permissions(locked, fs::perms::owner_all);
    fs::permissions(dir.path() / "both" / "a" / "inner", fs::perms::owner_all);
    fs::permissions(dir.path() / "both" / "c" / "inner", fs::perms::owner_all);
}

}  // namespace
}  // namespace plimo::net
