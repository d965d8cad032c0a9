// What strangers on the network can cost a device: connections, offers
// nobody answers, their covers and previews, and the memory of large frames.
// Each bound is pushed by hostile peers, and a device of the user's own still
// gets its file across beside them or after them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/byte_buffer.h"
#include "net_test_support.h"
#include "raw_peer.h"

namespace plimo::net {
namespace {

using test::RawPeer;
using test::TestPeer;

// Under the recorder's lock (in a waitUntil condition).
size_t connectedCount(const test::Recorder& r) {
    return r.connected.size() - r.disconnected.size();
}

// Sends a file from `from` to `to` (connected) and waits until both completed it.
void sendAndComplete(TestPeer& from, TestPeer& to, uint64_t id, const std::string& content) {
    test::writeFile(from.home() / "own.bin", content);
    ASSERT_TRUE(
        from.net()
            .sendOffer(id, to.id(), test::manifestOf({test::fileSource(from.home() / "own.bin")}))
            .ok());
    ASSERT_TRUE(to.rec().waitUntil([&] {
        for (const auto& o : to.rec().offers) {
            if (o.transferId == id) {
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(to.net().acceptOffer(id).ok());
    ASSERT_TRUE(to.rec().waitState(id, TransferState::Completed));
    ASSERT_TRUE(from.rec().waitState(id, TransferState::Completed));
    std::string path;
    {
        std::lock_guard lock(to.rec().mu);
        path = to.rec().completedFiles[id].begin()->second;
    }
    EXPECT_EQ(test::readFile(path), content);
}

// Hostile peers, each a throw-away identity that says hello and stays.
std::vector<std::unique_ptr<RawPeer>> helloFrom(TestPeer& victim, const std::string& address,
                                                size_t count) {
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (size_t i = 0; i < count; ++i) {
        auto raw = std::make_unique<RawPeer>();
        EXPECT_TRUE(raw->connect(victim.port(), address)) << address << " #" << i;
        raw->sendHello(raw->id());
        peers.push_back(std::move(raw));
    }
    return peers;
}

TEST(PeerBounds, ConnectionsFromStrangersAreCappedInAllAndByAddress) {
    const Options product;
    TestPeer victim("Victim");
    TestPeer own("Own");
    std::vector<std::unique_ptr<RawPeer>> hostile;
    // One host gets as many as one address may hold, then no more.
    auto first = helloFrom(victim, "127.0.0.1", product.maxIncomingPerAddress);
    std::move(first.begin(), first.end(), std::back_inserter(hostile));
    EXPECT_FALSE(RawPeer().connect(victim.port(), "127.0.0.1"));
    // More hosts fill the rest of the connections peers may open.
    for (int host = 2; hostile.size() < product.maxIncomingConnections; ++host) {
        auto more =
            helloFrom(victim, "127.0.0." + std::to_string(host), product.maxIncomingPerAddress);
        std::move(more.begin(), more.end(), std::back_inserter(hostile));
    }
    ASSERT_EQ(hostile.size(), product.maxIncomingConnections);
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return victim.rec().connected.size() == product.maxIncomingConnections; }));
    EXPECT_FALSE(RawPeer().connect(victim.port(), "127.0.0.100"));

    // Beside them: the victim reaches the user's own device and receives from it.
    victim.connectTo(own);
    sendAndComplete(own, victim, 1, test::patternBytes(3u << 20, 1));

    // Once they leave, peers may connect again.
    hostile.clear();
    ASSERT_TRUE(victim.rec().waitUntil([&] { return connectedCount(victim.rec()) == 1; }));
    TestPeer later("Later");
    later.connectTo(victim);
    sendAndComplete(later, victim, 2, test::patternBytes(100'000, 2));
}

TEST(PeerBounds, PendingOffersAreCappedPerPeerAndInAll) {
    const Options product;
    TestPeer victim("Victim");
    std::vector<std::unique_ptr<TestPeer>> hostile;
    uint64_t nextId = 100;
    // Offers that nobody answers, from throw-away identities.
    auto flood = [&](TestPeer& from, uint32_t count) {
        test::writeFile(from.home() / "x.txt", "x");
        const Manifest m = test::manifestOf({test::fileSource(from.home() / "x.txt")});
        std::vector<uint64_t> ids;
        for (uint32_t i = 0; i < count; ++i) {
            ids.push_back(nextId++);
            EXPECT_TRUE(from.net().sendOffer(ids.back(), victim.id(), m).ok());
        }
        return ids;
    };
    auto offersSeen = [&] { return victim.rec().offers.size(); };  // under the lock
    std::vector<uint64_t> taken;
    while (taken.size() < product.maxPendingOffers) {
        hostile.push_back(std::make_unique<TestPeer>("Stranger"));
        hostile.back()->connectTo(victim);
        auto ids = flood(*hostile.back(), product.maxPendingOffersPerPeer + 1);
        // One past what a peer may have waiting is refused.
        ASSERT_TRUE(hostile.back()->rec().waitState(ids.back(), TransferState::Failed));
        EXPECT_NE(
            hostile.back()->rec().lastState(ids.back())->detail.find("too many pending offers"),
            std::string::npos);
        taken.insert(taken.end(), ids.begin(), ids.end() - 1);
    }
    ASSERT_EQ(taken.size(), product.maxPendingOffers);
    ASSERT_TRUE(victim.rec().waitUntil([&] { return offersSeen() == taken.size(); }));

    // Every slot is taken: a further stranger, and the user's own device, wait.
    TestPeer own("Own");
    own.connectTo(victim);
    test::writeFile(own.home() / "own.bin", "mine");
    const Manifest mine = test::manifestOf({test::fileSource(own.home() / "own.bin")});
    ASSERT_TRUE(own.net().sendOffer(1, victim.id(), mine).ok());
    ASSERT_TRUE(own.rec().waitState(1, TransferState::Failed));
    {
        std::lock_guard lock(victim.rec().mu);
        EXPECT_EQ(offersSeen(), taken.size());
    }

    // The user turns the strangers' offers down; the own device's next offer goes through.
    for (uint64_t id : taken) {
        ASSERT_TRUE(victim.net().rejectOffer(id).ok());
    }
    sendAndComplete(own, victim, 2, test::patternBytes(200'000, 3));
}

TEST(PeerBounds, CoversAndPreviewsOfAnOfferNotYetAcceptedShareABudget) {
    const Options product;
    TestPeer victim("Victim");
    TestPeer stranger("Stranger");
    TestPeer own("Own");
    stranger.connectTo(victim);
    own.connectTo(victim);

    // Each cover and preview at the largest size allowed, for every file.
    std::vector<SendSource> sources;
    for (int i = 0; i < 6; ++i) {
        const auto path = stranger.home() / ("p" + std::to_string(i) + ".jpg");
        test::writeFile(path, "jpeg");
        sources.push_back(test::fileSource(path));
        sources.back().coverBytes = test::patternBytes(1'000'000, 10 + i);
    }
    ASSERT_TRUE(stranger.net().sendOffer(7, victim.id(), test::manifestOf(sources)).ok());
    for (uint64_t fileId = 1; fileId <= 6; ++fileId) {
        ASSERT_TRUE(stranger.net()
                        .sendPreview(7, fileId, test::patternBytes(product.maxPreviewBytes, 20))
                        .ok());
    }
    // Frames of one connection are handled in order: this comes last.
    ASSERT_TRUE(stranger.net().sendClipboardText(victim.id(), "done").ok());

    // The user's own offer, with covers and previews of the usual size.
    std::vector<SendSource> photos;
    for (int i = 0; i < 4; ++i) {
        const auto path = own.home() / ("photo" + std::to_string(i) + ".jpg");
        test::writeFile(path, test::patternBytes(300'000, 30 + i));
        photos.push_back(test::fileSource(path));
        photos.back().coverBytes = test::patternBytes(150'000, 40 + i);
    }
    ASSERT_TRUE(own.net().sendOffer(8, victim.id(), test::manifestOf(photos)).ok());
    for (uint64_t fileId = 1; fileId <= 4; ++fileId) {
        ASSERT_TRUE(own.net().sendPreview(8, fileId, test::patternBytes(100'000, 50)).ok());
    }
    ASSERT_TRUE(own.net().sendClipboardText(victim.id(), "done").ok());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == 2; }));

    auto taken = [&](uint64_t transferId) {
        std::lock_guard lock(victim.rec().mu);
        uint64_t bytes = 0;
        for (const auto& o : victim.rec().offers) {
            for (const auto& item :
                 o.transferId == transferId ? o.manifest.items : std::vector<ManifestItem>{}) {
                bytes += item.coverBytes.size();
            }
        }
        for (const auto& [key, image] : victim.rec().previews) {
            bytes += key.first == transferId ? image.size() : 0;
        }
        return bytes;
    };
    EXPECT_LE(taken(7), product.pendingPreviewBudget);
    // The covers that fit were kept.
    EXPECT_GT(taken(7) + 1'000'000u, product.pendingPreviewBudget);
    EXPECT_EQ(taken(8), 4 * 150'000u + 4 * 100'000u);

    // Once accepted, previews are taken at their full size, and the files come.
    ASSERT_TRUE(victim.net().acceptOffer(8).ok());
    ASSERT_TRUE(victim.rec().waitState(8, TransferState::Completed));
    ASSERT_TRUE(own.net().sendPreview(8, 1, test::patternBytes(product.maxPreviewBytes, 60)).ok());
    ASSERT_TRUE(victim.rec().waitUntil([&] {
        return victim.rec().previews[{8, 1}].size() == product.maxPreviewBytes;
    }));
    for (int i = 0; i < 4; ++i) {
        const std::string name = "photo" + std::to_string(i) + ".jpg";
        EXPECT_EQ(test::readFile(victim.downloads() / name), test::readFile(own.home() / name));
    }
}

TEST(PeerBounds, MemoryOfLargeFramesGoesBackWhenTheirPeersLeave) {
    test::TestPeerOptions o;
    o.bufferIdleTime = std::chrono::milliseconds(100);
    TestPeer victim("Victim", o);
    TestPeer own("Own", o);
    own.connectTo(victim);
    const size_t frameSize = Options{}.maxFrameSize;
    auto baseline = [] { return buffer_memory::mappedBytes(); };
    // A first transfer gives the own connection the buffers it keeps for writing.
    sendAndComplete(own, victim, 1, test::patternBytes(6u << 20, 4));
    ASSERT_TRUE(victim.rec().waitUntil([&] { return BufferPool::shared().pooledBytes() == 0; }));
    const size_t before = baseline();

    // Peers that each send all but the last byte of the largest frame, and hold it.
    std::vector<std::unique_ptr<RawPeer>> hostile;
    for (int host = 1; host <= 2; ++host) {
        auto peers = helloFrom(victim, "127.0.0." + std::to_string(host), 6);
        std::move(peers.begin(), peers.end(), std::back_inserter(hostile));
    }
    std::vector<uint8_t> partial(kLengthSize + frameSize - 1, 0);
    partial[0] = static_cast<uint8_t>(frameSize >> 24);
    partial[1] = static_cast<uint8_t>(frameSize >> 16);
    partial[2] = static_cast<uint8_t>(frameSize >> 8);
    partial[3] = static_cast<uint8_t>(frameSize);
    partial[4] = static_cast<uint8_t>(FrameKind::Message);
    for (auto& raw : hostile) {
        raw->send(partial);
    }
    // (Less a few buffers of the first transfer that may have been on their way back.)
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return baseline() + (8u << 20) >= before + hostile.size() * frameSize; }));

    // Beside them, the own device's transfer goes through.
    sendAndComplete(own, victim, 2, test::patternBytes(6u << 20, 5));

    // They leave: their frames, and the buffers of the transfer, go back (the
    // own connection's write buffers may have grown by a batch or two).
    hostile.clear();
    ASSERT_TRUE(victim.rec().waitUntil([&] { return connectedCount(victim.rec()) == 1; }));
    EXPECT_TRUE(victim.rec().waitUntil([&] { return baseline() <= before + (4u << 20); }))
        << baseline() - before << " bytes more mapped than before";
    EXPECT_TRUE(victim.rec().waitUntil([&] { return BufferPool::shared().pooledBytes() == 0; }));

    // And the next transfer still goes through.
    sendAndComplete(own, victim, 3, test::patternBytes(3u << 20, 6));
}

}  // namespace
}  // namespace plimo::net
