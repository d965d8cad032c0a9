// A dishonest or broken sender, driven by hand: bytes that do not match the
// digest it declares never get a name on the receiver, whichever file of a
// run they come in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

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

    // The next message the receiver sends that `wanted` takes.
    std::optional<peer::Frame> next(const std::function<bool(const peer::Frame&)>& wanted) {
        for (auto body = sender.readFrame(); body; body = sender.readFrame()) {
            peer::Frame f;
            if (parseMessage(body->data(), body->size(), f) && wanted(f)) {
                return f;
            }
        }
        return std::nullopt;
    }

    // Bytes of file `f` from `offset`; the last frame declares `digest`.
    void sendData(uint64_t id, uint32_t run, const ManifestFile& f, uint64_t offset,
                  const std::string& bytes, bool last, const FileDigest& digest = {}) {
        DataHeader h;
        h.transferId = id;
        h.fileId = f.fileId;
        h.offset = offset;
        h.run = run;
        h.last = last;
        h.digest = digest;
        Bytes frame(kLengthSize + dataHeaderSize(last) + bytes.size());
        writeDataFrameHeader(frame.data(), h, bytes.size());
        std::copy(bytes.begin(), bytes.end(), frame.end() - static_cast<ptrdiff_t>(bytes.size()));
        sender.send(frame);
    }

    // A whole file in one frame, declaring the digest of `declared`.
    void sendWhole(uint64_t id, uint32_t run, const ManifestFile& f, const std::string& bytes,
                   const std::string& declared) {
        sendData(id, run, f, 0, bytes, true, ChunkedDigest::of(declared.data(), declared.size()));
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

// A file taken up from a partial file with a changed byte is mended chunk by
// chunk; a sender whose chunk list or mended bytes do not hold together
// fails it as corrupted, and it never gets its name.
TEST_F(DishonestSender, AMendThatDoesNotHoldTogetherFailsAsCorrupted) {
    constexpr uint64_t kChunk = kDigestChunkSize;
    struct Case {
        const char* what;
        bool foldingList;      // the chunk list folds into the declared digest
        bool trueRangeDigest;  // the range's frame declares the digest of the true bytes
    };
    const Case cases[] = {
        {"a chunk list that does not fold into the file's digest", false, true},
        {"wrong bytes in the range under the true range digest", true, true},
        {"wrong bytes in the range under their own digest", true, false},
    };
    uint64_t id = 5201;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "mended" + std::to_string(id) + ".bin";
        const std::string content = test::patternBytes(4 * kChunk, static_cast<uint32_t>(id));
        test::writeFile(home.path() / name, content);
        const Manifest m = test::manifestOf({test::fileSource(home.path() / name)});
        const ManifestFile& f = m.files[0];
        const FileDigest whole = ChunkedDigest::of(content.data(), content.size());

        // Half the file, then a pause; a byte of the partial file changes meanwhile.
        const peer::ResumeFrom first = offerAccepted(id, m);
        sendData(id, first.run(), f, 0, content.substr(0, 2 * kChunk), false);
        ASSERT_TRUE(receiver.rec().waitUntil([&] {
            const auto partials = test::partialFiles(receiver.downloads());
            return partials.size() == 1 && std::filesystem::file_size(partials[0]) == 2 * kChunk;
        }));
        ASSERT_TRUE(receiver.net().pause(id).ok());
        const auto partial = test::partialFiles(receiver.downloads()).at(0);
        std::string onDisk = test::readFile(partial);
        onDisk[100] = static_cast<char>(onDisk[100] ^ 0x01);
        test::writeFile(partial, onDisk);
        ASSERT_TRUE(receiver.net().resume(id).ok());
        const auto second = next([](const peer::Frame& fr) { return fr.has_resumefrom(); });
        ASSERT_TRUE(second);
        const uint64_t from = second->resumefrom().offset();
        sendData(id, second->resumefrom().run(), f, from, content.substr(from), true, whole);

        // The receiver asks for the source's chunks.
        const auto asked = next([](const peer::Frame& fr) { return fr.has_chunkdigestsasked(); });
        ASSERT_TRUE(asked);
        std::string digests;
        for (uint64_t at = 0; at < content.size(); at += kChunk) {
            const auto d = Xxh128::of(content.data() + at, kChunk);
            digests.append(reinterpret_cast<const char*>(d.data()), d.size());
        }
        if (!c.foldingList) {
            digests[3 * sizeof(FileDigest)] ^= 0x01;
        }
        peer::Frame list;
        list.mutable_chunkdigests()->set_transferid(id);
        list.mutable_chunkdigests()->set_fileindex(asked->chunkdigestsasked().fileindex());
        list.mutable_chunkdigests()->set_run(asked->chunkdigestsasked().run());
        list.mutable_chunkdigests()->set_digests(digests);
        sender.sendFrame(list);

        if (c.foldingList) {
            // Only the changed chunk is asked for again; wrong bytes come.
            const auto range = next([](const peer::Frame& fr) {
                return fr.has_resumefrom() ||
                       (fr.has_control() && fr.control().action() == peer::Control::FAIL);
            });
            ASSERT_TRUE(range && range->has_resumefrom());
            EXPECT_EQ(range->resumefrom().offset(), 0u);
            EXPECT_EQ(range->resumefrom().end(), kChunk);
            const std::string truth = content.substr(0, kChunk);
            std::string wrong = truth;
            wrong[200] = static_cast<char>(wrong[200] ^ 0x01);
            const std::string& declared = c.trueRangeDigest ? truth : wrong;
            sendData(id, range->resumefrom().run(), f, 0, wrong, true,
                     ChunkedDigest::of(declared.data(), declared.size()));
        }
        // The sender hears of the failure, and nothing more is asked first.
        const auto answer =
            next([](const peer::Frame& fr) { return fr.has_resumefrom() || fr.has_control(); });
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->has_control() && answer->control().action() == peer::Control::FAIL)
            << answer->ShortDebugString();
        ASSERT_TRUE(receiver.rec().waitUntil([&] {
            for (const auto& change : receiver.rec().stateLog) {
                if (change.transferId == id && (change.state == TransferState::Failed ||
                                                change.state == TransferState::Completed)) {
                    return true;
                }
            }
            return false;
        }));
        EXPECT_EQ(receiver.rec().lastState(id)->state, TransferState::Failed);
        EXPECT_EQ(receiver.rec().lastState(id)->failReason, FailReason::DataCorrupted);
        EXPECT_FALSE(std::filesystem::exists(receiver.downloads() / name));
        ++id;
    }
}

}  // namespace
}  // namespace plimo::net
