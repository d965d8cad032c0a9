// A dishonest or broken sender, driven by hand: bytes that do not match the
// digest it declares never get a name on the receiver, whichever file of a
// run they come in.
#include <gtest/gtest.h>

#include <chrono>

#include "net/chunked_digest.h"
#include "net/manifest_wire.h"
#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

class DishonestSender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sender.connect(receiver.port()));
        sender.sendHello(sender.id());
        ASSERT_TRUE(receiver.rec().waitUntil([&] {
            for (const auto& p : receiver.rec().connected) {
                if (p.peerId == sender.id()) {
                    return true;
                }
            }
            return false;
        }));
    }

    // The offer of `m`, accepted; the receiver's first ask.
    peer::ResumeFrom offerAccepted(uint64_t id, const Manifest& m) {
        sender.send(encodeOfferFrame(m, id, 0));
        EXPECT_TRUE(receiver.rec().waitUntil([&] {
            for (const auto& o : receiver.rec().offers) {
                if (o.transferId == id) {
                    return true;
                }
            }
            return false;
        }));
        EXPECT_TRUE(receiver.net().acceptOffer(id).ok());
        for (auto body = sender.readFrame(); body; body = sender.readFrame()) {
            peer::Frame f;
            if (parseMessage(body->data(), body->size(), f) && f.has_resumefrom()) {
                return f.resumefrom();
            }
        }
        ADD_FAILURE() << "no ResumeFrom came";
        return {};
    }

    // A whole file in one frame, declaring the digest of `declared`.
    void sendWhole(uint64_t id, uint32_t run, const ManifestFile& f, const std::string& bytes,
                   const std::string& declared) {
        DataHeader h;
        h.transferId = id;
        h.fileId = f.fileId;
        h.run = run;
        h.last = true;
        h.digest = ChunkedDigest::of(declared.data(), declared.size());
        Bytes frame(kLengthSize + dataHeaderSize(true) + bytes.size());
        writeDataFrameHeader(frame.data(), h, bytes.size());
        std::copy(bytes.begin(), bytes.end(), frame.end() - static_cast<ptrdiff_t>(bytes.size()));
        sender.send(frame);
    }

    TestPeer receiver{"Receiver"};
    RawPeer sender;
    test::TempDir home;
};

// One flipped byte under the digest of the true bytes: the file fails as
// corrupted, first of its run or after others, and never gets its name.
TEST_F(DishonestSender, AFlippedByteInAOneFrameFileFailsAsCorrupted) {
    uint64_t id = 5101;
    for (size_t flipped : {size_t{0}, size_t{2}}) {
        SCOPED_TRACE("flipped file " + std::to_string(flipped));
        const auto dir = home.path() / ("run" + std::to_string(id));
        std::vector<std::string> contents;
        for (int i = 0; i < 3; ++i) {
            contents.push_back(test::patternBytes(1000 + static_cast<size_t>(i), 70 + i));
            test::writeFile(dir / ("f" + std::to_string(i)), contents.back());
        }
        const Manifest m = test::manifestOf({test::folderSource(dir)});
        ASSERT_EQ(m.files.size(), 3u);
        const peer::ResumeFrom ask = offerAccepted(id, m);
        for (size_t i = 0; i < m.files.size(); ++i) {
            const auto& f = m.files[i];
            const std::string& truth = contents[f.relativePath.back() - '0'];
            std::string bytes = truth;
            if (i == flipped) {
                bytes[500] = static_cast<char>(bytes[500] ^ 0x20);
            }
            sendWhole(id, ask.run(), f, bytes, truth);
        }
        ASSERT_TRUE(receiver.rec().waitState(id, TransferState::Failed));
        EXPECT_EQ(receiver.rec().lastState(id)->failReason, FailReason::DataCorrupted);
        const auto& bad = m.files[flipped];
        EXPECT_FALSE(std::filesystem::exists(receiver.downloads() / bad.relativePath));
        // Named files are true ones (partial files are the store's to remove).
        for (const auto& [path, content] : test::snapshot(receiver.downloads())) {
            if (path.back() != '/' && path.find(".plimo-part") == std::string::npos) {
                EXPECT_TRUE(content == contents[path.back() - '0']) << path;
            }
        }
        ++id;
    }
}

}  // namespace
}  // namespace plimo::net
