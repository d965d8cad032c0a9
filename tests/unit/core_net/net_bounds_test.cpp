// What strangers on the network can cost a device: connections, offers
// nobody answers, their covers and previews, and the memory of large frames.
// Each bound is pushed by hostile peers, and a device of the user's own still
// gets its file across beside them or after them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "net/byte_buffer.h"
#include "net/manifest_wire.h"
#include "net_test_support.h"
#include "raw_peer.h"
#include "socket_queue.h"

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

// A stranger over the cap: refused at once, or (when it got into the room kept
// for known devices) as soon as its hello shows who it is.
bool strangerRefused(TestPeer& victim, const std::string& address) {
    RawPeer raw;
    if (!raw.connect(victim.port(), address)) {
        return true;
    }
    raw.sendHello(raw.id());
    return raw.closedByPeer();
}

bool offerSeen(TestPeer& victim, uint64_t id) {
    return victim.rec().waitUntil([&] {
        for (const auto& o : victim.rec().offers) {
            if (o.transferId == id) {
                return true;
            }
        }
        return false;
    });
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
    EXPECT_TRUE(strangerRefused(victim, "127.0.0.100"));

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
        EXPECT_EQ(hostile.back()->rec().lastState(ids.back())->failReason,
                  FailReason::ReceiverBusy);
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

TEST(PeerBounds, CoversAndPreviewsAreKeptForAFewItemsHoweverSmall) {
    const Options product;
    TestPeer victim("Victim");
    TestPeer stranger("Stranger");
    stranger.connectTo(victim);
    constexpr int kItems = 12;
    std::vector<SendSource> sources;
    for (int i = 0; i < kItems; ++i) {
        const auto path = stranger.home() / ("p" + std::to_string(i) + ".jpg");
        test::writeFile(path, "jpeg");
        sources.push_back(test::fileSource(path));
        sources.back().coverBytes = test::patternBytes(100, 10 + i);
    }
    ASSERT_TRUE(stranger.net().sendOffer(7, victim.id(), test::manifestOf(sources)).ok());
    // Previews of every file, each twice: a file's second one replaces its first.
    for (int round = 0; round < 2; ++round) {
        for (uint64_t fileId = kItems; fileId >= 1; --fileId) {
            ASSERT_TRUE(
                stranger.net().sendPreview(7, fileId, test::patternBytes(100, 20 + round)).ok());
        }
    }
    ASSERT_TRUE(stranger.net().sendClipboardText(victim.id(), "done").ok());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == 1; }));

    std::lock_guard lock(victim.rec().mu);
    ASSERT_EQ(victim.rec().offers.size(), 1u);
    std::vector<size_t> covered;
    const auto& items = victim.rec().offers[0].manifest.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].coverBytes.empty()) {
            covered.push_back(i);
        }
    }
    // The first items' covers.
    EXPECT_EQ(covered, (std::vector<size_t>{0, 1, 2, 3}));
    std::set<uint64_t> previewed;
    for (const auto& [key, image] : victim.rec().previews) {
        previewed.insert(key.second);
    }
    // The first files previewed, each with its latest image.
    EXPECT_EQ(previewed.size(), product.maxPreviewedItems);
    EXPECT_EQ(previewed, (std::set<uint64_t>{kItems, kItems - 1, kItems - 2, kItems - 3}));
    for (const auto& [key, image] : victim.rec().previews) {
        EXPECT_EQ(image, test::patternBytes(100, 21)) << key.second;
    }
}

// Mapped bytes once the links are quiet: nothing pooled, and the figure held
// still over more than a trim period (buffers on their way back have landed).
size_t quietMappedBytes(test::Recorder& rec) {
    size_t last = SIZE_MAX;
    for (int round = 0; round < 20; ++round) {
        if (!rec.waitUntil([] { return BufferPool::shared().pooledBytes() == 0; })) {
            break;
        }
        const size_t now = buffer_memory::mappedBytes();
        if (now == last) {
            return now;
        }
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    ADD_FAILURE() << "the mapped buffers never held still";
    return last;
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
    const size_t before = quietMappedBytes(victim.rec());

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

TEST(PeerBounds, PreviewsOfAnOfferThatEndedWithoutAnAcceptAreDropped) {
    const Options product;
    TestPeer victim("Victim");
    struct Case {
        const char* name;
        peer::Control::Action end;
        TransferState state;
    };
    uint64_t id = 300;
    size_t sentinels = 0;
    for (const Case& each : {Case{"cancelled", peer::Control::CANCEL, TransferState::Cancelled},
                             Case{"failed", peer::Control::FAIL, TransferState::Failed}}) {
        SCOPED_TRACE(each.name);
        RawPeer raw;
        ASSERT_TRUE(raw.connect(victim.port()));
        raw.sendHello(raw.id());
        ++id;
        peer::Frame offer;
        manifestToOffer(test::folderManifest(8), id, 1, *offer.mutable_offer());
        raw.send(encodeMessage(offer));
        peer::Frame end;
        end.mutable_control()->set_transferid(id);
        end.mutable_control()->set_action(each.end);
        end.mutable_control()->set_cancelreason(static_cast<int32_t>(CancelReason::BySender));
        raw.send(encodeMessage(end));
        // Then the largest previews, one per file.
        for (uint64_t fileId = 1; fileId <= 8; ++fileId) {
            peer::Frame preview;
            preview.mutable_preview()->set_transferid(id);
            preview.mutable_preview()->set_fileid(fileId);
            preview.mutable_preview()->set_image(test::patternBytes(product.maxPreviewBytes, 7));
            raw.send(encodeMessage(preview));
        }
        peer::Frame done;
        done.mutable_clipboard()->set_text("done");
        raw.send(encodeMessage(done));
        ++sentinels;
        ASSERT_TRUE(
            victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == sentinels; }));
        ASSERT_TRUE(victim.rec().waitState(id, each.state));
        std::lock_guard lock(victim.rec().mu);
        uint64_t kept = 0;
        for (const auto& [key, image] : victim.rec().previews) {
            kept += key.first == id ? image.size() : 0;
        }
        EXPECT_EQ(kept, 0u);
    }
}

TEST(PeerBounds, OffersArePacedPerPeerWhateverTheyEndIn) {
    const Options product;
    TestPeer victim("Victim");
    TestPeer friendly("Friend");
    friendly.connectTo(victim);
    sendAndComplete(friendly, victim, 1, test::patternBytes(50'000, 1));
    constexpr size_t kCover = 1'000'000;
    struct Case {
        const char* name;
        bool known;
        size_t coverBytes;
        uint32_t sent;
    };
    const std::vector<Case> cases = {
        {"a stranger's small offers", false, 0, product.strangerOffersPerWindow + 8},
        {"a stranger's offers with large covers", false, kCover, product.strangerOffersPerWindow},
        {"a known device's offers", true, 0, product.strangerOffersPerWindow + 8},
    };
    uint64_t nextId = 1000;
    size_t sentinels = 0;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::unique_ptr<TestPeer> stranger;
        if (!each.known) {
            stranger = std::make_unique<TestPeer>("Stranger");
            stranger->connectTo(victim);
        }
        TestPeer& from = each.known ? friendly : *stranger;
        test::writeFile(from.home() / "x.jpg", "x");
        SendSource source = test::fileSource(from.home() / "x.jpg");
        source.coverBytes = test::patternBytes(each.coverBytes, 3);
        const Manifest m = test::manifestOf({source});
        // Each offer is cancelled right after it is sent: none stays pending.
        // (One the victim refused already may have ended first.)
        std::vector<uint64_t> ids;
        for (uint32_t i = 0; i < each.sent; ++i) {
            ids.push_back(nextId++);
            ASSERT_TRUE(from.net().sendOffer(ids.back(), victim.id(), m).ok());
            const Result cancelled = from.net().cancel(ids.back());
            ASSERT_TRUE(cancelled.ok() || cancelled.code == ErrorCode::InvalidState ||
                        cancelled.code == ErrorCode::UnknownTransfer)
                << cancelled.message;
        }
        ASSERT_TRUE(from.net().sendClipboardText(victim.id(), "done").ok());
        ++sentinels;
        ASSERT_TRUE(
            victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == sentinels; }));
        size_t seen = 0;
        uint64_t covers = 0;
        {
            std::lock_guard lock(victim.rec().mu);
            for (const auto& o : victim.rec().offers) {
                if (o.transferId >= ids.front() && o.transferId <= ids.back()) {
                    ++seen;
                    covers += o.manifest.items[0].coverBytes.size();
                }
            }
        }
        if (each.known) {
            EXPECT_EQ(seen, each.sent);
        } else if (each.coverBytes == 0) {
            EXPECT_EQ(seen, product.strangerOffersPerWindow);
        } else {
            EXPECT_LE(covers, product.strangerOfferBytesPerWindow);
            EXPECT_GT(covers + 2 * kCover, product.strangerOfferBytesPerWindow);
        }
        // What ended is let go: the victim no longer holds those offers, and
        // still answers for them as ended.
        for (uint64_t id : ids) {
            bool taken = false;
            {
                std::lock_guard lock(victim.rec().mu);
                for (const auto& o : victim.rec().offers) {
                    taken = taken || o.transferId == id;
                }
            }
            if (!taken) {
                continue;
            }
            const std::string line = "ended transfer let go, transferId=" + std::to_string(id);
            EXPECT_TRUE(victim.rec().waitUntil([&] {
                for (const auto& l : victim.rec().logs) {
                    if (l.find(line) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            })) << id;
            EXPECT_EQ(victim.net().rejectOffer(id).code, ErrorCode::InvalidState) << id;
        }
    }
}

TEST(PeerBounds, AnOfferNotYetAcceptedIsBoundedInSize) {
    const Options product;
    TestPeer own("Own");
    test::TestPeerOptions o;
    o.knownPeers = {own.id()};
    TestPeer victim("Victim", o);
    TestPeer stranger("Stranger");
    own.connectTo(victim);
    stranger.connectTo(victim);
    struct Case {
        const char* name;
        TestPeer& from;
        Manifest manifest;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a stranger's offer of too many files", stranger,
         test::folderManifest(product.maxStrangerOfferEntries), false},
        {"a stranger's offer of too many bytes", stranger, test::folderManifest(9'000, 240), false},
        {"a stranger's large folder", stranger, test::folderManifest(10'000), true},
        {"a known device's very large folder", own, test::folderManifest(60'000, 20), true},
    };
    uint64_t id = 2000;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ++id;
        ASSERT_TRUE(each.from.net().sendOffer(id, victim.id(), each.manifest).ok());
        if (each.taken) {
            EXPECT_TRUE(offerSeen(victim, id));
        } else {
            ASSERT_TRUE(each.from.rec().waitState(id, TransferState::Failed));
            EXPECT_NE(each.from.rec().lastState(id)->detail.find("offer too large"),
                      std::string::npos);
            EXPECT_EQ(each.from.rec().lastState(id)->failReason, FailReason::ReceiverBusy);
        }
    }
}

TEST(PeerBounds, KnownDevicesHaveOfferRoomStrangersCannotTake) {
    const Options product;
    TestPeer own("Own");  // kept from an earlier run
    test::TestPeerOptions o;
    o.knownPeers = {own.id()};
    TestPeer victim("Victim", o);
    TestPeer friendly("Friend");  // completes a transfer in this run
    own.connectTo(victim);
    friendly.connectTo(victim);
    sendAndComplete(friendly, victim, 1, test::patternBytes(20'000, 1));

    // Throw-away identities fill what strangers may have waiting.
    auto strangers = std::make_unique<std::vector<std::unique_ptr<TestPeer>>>();
    uint64_t nextId = 100;
    for (uint32_t taken = 0; taken < product.maxPendingOffers;) {
        strangers->push_back(std::make_unique<TestPeer>("Stranger"));
        TestPeer& s = *strangers->back();
        s.connectTo(victim);
        test::writeFile(s.home() / "x.txt", "x");
        const Manifest m = test::manifestOf({test::fileSource(s.home() / "x.txt")});
        for (uint32_t i = 0; i < product.maxPendingOffersPerPeer; ++i, ++taken) {
            ASSERT_TRUE(s.net().sendOffer(nextId, victim.id(), m).ok());
            ASSERT_TRUE(offerSeen(victim, nextId++));
        }
    }
    TestPeer late("Late stranger");
    late.connectTo(victim);
    test::writeFile(late.home() / "x.txt", "x");
    ASSERT_TRUE(late.net()
                    .sendOffer(nextId, victim.id(),
                               test::manifestOf({test::fileSource(late.home() / "x.txt")}))
                    .ok());
    ASSERT_TRUE(late.rec().waitState(nextId, TransferState::Failed));

    // During the flood and after the strangers left (their offers still wait),
    // the user's own devices still offer.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "during" : "after");
        for (TestPeer* device : {&own, &friendly}) {
            const uint64_t id = 10 + round * 10 + (device == &own ? 0 : 1);
            test::writeFile(device->home() / "mine.txt", "mine");
            ASSERT_TRUE(
                device->net()
                    .sendOffer(id, victim.id(),
                               test::manifestOf({test::fileSource(device->home() / "mine.txt")}))
                    .ok());
            EXPECT_TRUE(offerSeen(victim, id));
        }
        strangers.reset();
    }
}

TEST(PeerBounds, KnownDevicesHaveConnectionRoomStrangersCannotTake) {
    const Options product;
    TestPeer own("Own");
    test::TestPeerOptions o;
    o.knownPeers = {own.id()};
    o.maxOutgoingConnections = 4;
    o.handshakeTimeout = std::chrono::milliseconds(120'000);
    TestPeer victim("Victim", o);

    // Incoming: four addresses (not own's) hold every connection strangers may open.
    std::vector<std::unique_ptr<RawPeer>> hostile;
    for (int host = 2; hostile.size() < product.maxIncomingConnections; ++host) {
        auto more =
            helloFrom(victim, "127.0.0." + std::to_string(host), product.maxIncomingPerAddress);
        std::move(more.begin(), more.end(), std::back_inserter(hostile));
    }
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return victim.rec().connected.size() == product.maxIncomingConnections; }));
    own.connectTo(victim);  // own dials the victim
    EXPECT_TRUE(strangerRefused(victim, "127.0.0.200"));

    // Outgoing: advertised strangers that never answer hold every dial strangers may use.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(silent, 64), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const uint16_t silentPort = ntohs(addr.sin_port);
    for (int i = 0; i <= 4; ++i) {
        victim.net().connectPeer("stranger" + std::to_string(i), {"127.0.0.1"}, silentPort);
    }
    ASSERT_TRUE(victim.rec().waitUntil([&] {
        for (const auto& [peer, reason] : victim.rec().connectFailures) {
            if (peer == "stranger4") {
                return reason == "too many connections";
            }
        }
        return false;
    }));
    own.net().disconnectPeer(victim.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return !victim.net().isConnected(own.id()); }));
    victim.net().connectPeer(own.id(), {"127.0.0.1"}, own.port());
    EXPECT_TRUE(victim.rec().waitUntil([&] { return victim.net().isConnected(own.id()); }));
    std::lock_guard lock(victim.rec().mu);
    for (const auto& [peer, reason] : victim.rec().connectFailures) {
        EXPECT_NE(peer, own.id()) << reason;
    }
    ::close(silent);
}

// A stranger over the cap is refused at its hello; what it sent right behind
// the hello is never taken, however much of it the connection had read.
TEST(PeerBounds, FramesBehindARefusedHelloAreNotTaken) {
    const Options product;
    TestPeer own("Own");
    TestPeer victim("Victim");
    std::vector<std::unique_ptr<RawPeer>> hostile;
    for (int host = 2; hostile.size() < product.maxIncomingConnections; ++host) {
        auto more =
            helloFrom(victim, "127.0.0." + std::to_string(host), product.maxIncomingPerAddress);
        std::move(more.begin(), more.end(), std::back_inserter(hostile));
    }
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return victim.rec().connected.size() == product.maxIncomingConnections; }));

    test::writeFile(own.home() / "theirs.txt", "not asked for");
    const Manifest manifest = test::manifestOf({test::fileSource(own.home() / "theirs.txt")});
    for (uint64_t id = 40; id < 43; ++id) {
        RawPeer late;
        // Let into the room kept for known devices until its hello shows who it is.
        ASSERT_TRUE(late.connect(victim.port(), "127.0.0.200"));
        peer::Frame hello;
        hello.mutable_hello()->set_protocolversion(kPeerProtocolVersion);
        hello.mutable_hello()->set_peerid(late.id());
        hello.mutable_hello()->set_deviceid(deviceIdOfPeerId(late.id()));
        hello.mutable_hello()->set_devicename("raw");
        Bytes burst = encodeMessage(hello);
        const Bytes offer = encodeOfferFrame(manifest, id, 1);
        burst.insert(burst.end(), offer.begin(), offer.end());
        ASSERT_TRUE(late.send(burst));
        EXPECT_TRUE(late.closedByPeer());
    }

    // Offers are told in the order they are taken: own's comes after any of those.
    victim.connectTo(own);
    ASSERT_TRUE(own.net().sendOffer(1, victim.id(), manifest).ok());
    ASSERT_TRUE(offerSeen(victim, 1));
    std::lock_guard lock(victim.rec().mu);
    for (const auto& o : victim.rec().offers) {
        EXPECT_EQ(o.transferId, 1u);
    }
}

TEST(PeerBounds, ADialledPeerMustProveItsIdWithItsKey) {
    TestPeer a("A");
    TestPeer b("B");
    TestPeer impostor("Impostor");
    // B dials A's id where another key answers.
    b.net().connectPeer(a.id(), {"127.0.0.1"}, impostor.port());
    ASSERT_TRUE(b.rec().waitUntil([&] { return !b.rec().connectFailures.empty(); }));
    {
        std::lock_guard lock(b.rec().mu);
        EXPECT_EQ(b.rec().connectFailures[0].first, a.id());
        EXPECT_NE(b.rec().connectFailures[0].second.find("certificate does not belong"),
                  std::string::npos)
            << b.rec().connectFailures[0].second;
        EXPECT_TRUE(b.rec().connected.empty());
    }
    EXPECT_FALSE(b.net().isConnected(a.id()));
    EXPECT_FALSE(b.net().isConnected(impostor.id()));
    // At A's own address the same dial succeeds.
    b.connectTo(a);
    std::lock_guard lock(b.rec().mu);
    ASSERT_EQ(b.rec().connected.size(), 1u);
    EXPECT_EQ(b.rec().connected[0].peerId, a.id());
    std::lock_guard impostorLock(impostor.rec().mu);
    EXPECT_TRUE(impostor.rec().connected.empty());
}

// Under the recorder's lock.
bool sawPeer(const test::Recorder& r, const std::string& peerId) {
    return std::any_of(r.connected.begin(), r.connected.end(),
                       [&](const PeerInfo& p) { return p.peerId == peerId; });
}

bool logged(const test::Recorder& r, const std::string& text) {
    return std::any_of(r.logs.begin(), r.logs.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

TEST(PeerBounds, AFrameThatTricklesInMustCompleteWithinTheDeadline) {
    const auto deadline = Options{}.frameDeadline;
    ASSERT_EQ(deadline, std::chrono::seconds(60));
    struct Case {
        const char* name;
        std::chrono::seconds lastByteAt;  // after the peer said hello
        bool kept;
    };
    for (const Case c : {Case{"just in time", std::chrono::seconds(59), true},
                         Case{"too late", std::chrono::seconds(62), false}}) {
        SCOPED_TRACE(c.name);
        test::ManualLinkClock time;
        test::TestPeerOptions o;
        o.clock = time.clock();
        o.idleTimeout = std::chrono::hours(1);  // only the frame deadline applies
        TestPeer victim("Victim", o);
        RawPeer raw;
        ASSERT_TRUE(raw.connect(victim.port()));
        raw.sendHello(raw.id());
        ASSERT_TRUE(victim.rec().waitUntil([&] { return sawPeer(victim.rec(), raw.id()); }));

        // One byte every 2 s, the last one at lastByteAt.
        peer::Frame f;
        f.mutable_clipboard()->set_text(std::string(64, 'x'));
        const Bytes frame = encodeMessage(f);
        const auto steps = static_cast<size_t>(c.lastByteAt.count() / 2);
        ASSERT_LT(steps, frame.size());
        // The clock moves on only once the victim took what came before.
        auto taken = [&] {
            return victim.rec().waitUntil([&] {
                const auto sent = test::socketQueues(raw.localPort(), victim.port());
                const auto received = test::socketQueues(victim.port(), raw.localPort());
                return sent && received && sent->unacknowledged == 0 && received->unread == 0;
            });
        };
        raw.send(std::vector<uint8_t>(frame.begin(), frame.end() - static_cast<long>(steps)));
        ASSERT_TRUE(taken());
        for (size_t i = steps; i > 0; --i) {
            time.advance(i == 1 ? c.lastByteAt - std::chrono::seconds(2 * (steps - 1))
                                : std::chrono::seconds(2));
            raw.send(std::vector<uint8_t>{frame[frame.size() - i]});
            if (i > 1) {
                ASSERT_TRUE(taken()) << "byte " << steps - i;
            }
        }
        if (c.kept) {
            EXPECT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == 1; }));
        } else {
            // (Waits on the victim's log first: a read would block for good on a link kept open.)
            ASSERT_TRUE(victim.rec().waitUntil(
                [&] { return logged(victim.rec(), "closed: no whole frame for 60 s"); }));
            EXPECT_TRUE(raw.closedByPeer());
            std::lock_guard lock(victim.rec().mu);
            EXPECT_TRUE(victim.rec().clipboard.empty());
        }
    }
}

// Holds the store's answers until opened (also when the test ends early).
struct SlowStore {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::optional<StateChange> answer() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return open; });
        return std::nullopt;
    }
    void release() {
        std::lock_guard lock(mu);
        open = true;
        cv.notify_all();
    }
};

TEST(PeerBounds, QuestionsAboutUnknownTransfersQueueBoundedAndHoldUpNoOffer) {
    const Options product;
    SlowStore store;
    TestPeer victim("Victim");
    struct Release {
        SlowStore& store;
        ~Release() { store.release(); }
    } release{store};
    victim.rec().endedTransfer = [&](const std::string&, uint64_t, Direction) {
        return store.answer();
    };
    RawPeer raw;
    ASSERT_TRUE(raw.connect(victim.port()));
    raw.sendHello(raw.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return sawPeer(victim.rec(), raw.id()); }));

    // Questions about transfers the victim never ran, each asking the store,
    // and the store is slow to answer.
    std::vector<uint8_t> flood;
    for (uint64_t id = 1; id <= 100'000; ++id) {
        peer::Frame f;
        if (id % 2 == 0) {
            f.mutable_control()->set_transferid(id);
            f.mutable_control()->set_action(peer::Control::QUERY);
        } else {
            f.mutable_resumefrom()->set_transferid(id);
        }
        const Bytes frame = encodeMessage(f);
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    peer::Frame done;
    done.mutable_clipboard()->set_text("done");
    const Bytes last = encodeMessage(done);
    flood.insert(flood.end(), last.begin(), last.end());
    raw.send(flood);

    // Meanwhile the user's own device offers a file, and the offer is taken.
    TestPeer own("Own");
    own.connectTo(victim);
    test::writeFile(own.home() / "own.bin", "mine");
    ASSERT_TRUE(
        own.net()
            .sendOffer(1, victim.id(), test::manifestOf({test::fileSource(own.home() / "own.bin")}))
            .ok());
    EXPECT_TRUE(victim.rec().waitUntil([&] { return victim.rec().offers.size() == 1; },
                                       std::chrono::seconds(10)));

    // Of the flood, the peer's share of questions waited, the rest were dropped.
    ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == 1; }));
    store.release();
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return victim.rec().endedLookups >= product.maxLookupsPerPeer; }));
    ASSERT_TRUE(victim.net().acceptOffer(1).ok());
    ASSERT_TRUE(victim.rec().waitState(1, TransferState::Completed));
    std::lock_guard lock(victim.rec().mu);
    // A question that may concern either side asks the store at most twice.
    EXPECT_LE(victim.rec().endedLookups, 2 * (product.maxLookupsPerPeer + 1u));
}

TEST(PeerBounds, APeerThatLeavesItsAnswersUnreadIsClosed) {
    TestPeer victim("Victim");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(victim.port(), {}, 4096));
    raw.sendHello(raw.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return sawPeer(victim.rec(), raw.id()); }));

    // Offers the victim refuses, each refusal a small answer the peer never reads,
    // until the answers waiting for it pass the bound.
    std::vector<uint8_t> batch;
    uint64_t nextId = 1;
    auto left = [&] {
        std::lock_guard lock(victim.rec().mu);
        return !victim.rec().disconnected.empty();
    };
    // Answers of ~20 bytes: the bound, and the socket buffers before it, several times over.
    const uint64_t enough = 1'000'000;
    while (nextId < enough && !left()) {
        batch.clear();
        for (int i = 0; i < 10'000; ++i) {
            peer::Frame f;
            f.mutable_offer()->set_transferid(nextId++);
            const Bytes frame = encodeMessage(f);
            batch.insert(batch.end(), frame.begin(), frame.end());
        }
        if (!raw.send(batch)) {
            break;
        }
    }
    // The victim works through what reached it first; a loaded machine takes a while.
    const auto flood = std::chrono::seconds(120);
    EXPECT_TRUE(victim.rec().waitUntil([&] { return !victim.rec().disconnected.empty(); }, flood));
    EXPECT_TRUE(victim.rec().waitUntil(
        [&] { return logged(victim.rec(), "closed: peer leaves its answers unread"); }, flood));

    // An honest device that reads is served as before.
    TestPeer own("Own");
    own.connectTo(victim);
    sendAndComplete(own, victim, 1, test::patternBytes(100'000, 7));
}

TEST(PeerBounds, AFloodOfReceivedCountsIsPacedAndClaimsNothingUnsent) {
    TestPeer victim("Victim");
    RawPeer raw;
    ASSERT_TRUE(raw.connect(victim.port(), {}, 4096));  // reads nothing: little gets through
    raw.sendHello(raw.id());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return sawPeer(victim.rec(), raw.id()); }));

    // The victim sends the peer a file, which the peer asks for.
    const uint64_t size = 64u << 20;
    test::writeFile(victim.home() / "big.bin", test::patternBytes(size, 8));
    const uint64_t id = 77;
    ASSERT_TRUE(victim.net()
                    .sendOffer(id, raw.id(),
                               test::manifestOf({test::fileSource(victim.home() / "big.bin")}))
                    .ok());
    peer::Frame ask;
    ask.mutable_resumefrom()->set_transferid(id);
    ask.mutable_resumefrom()->set_run(1);
    raw.send(encodeMessage(ask));
    ASSERT_TRUE(victim.rec().waitState(id, TransferState::Transferring));
    // The pump says where it starts; only lines after that count.
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return logged(victim.rec(), "bytes already sent go again"); }));
    size_t linesBefore = 0;
    {
        std::lock_guard lock(victim.rec().mu);
        linesBefore = victim.rec().logs.size();
    }

    // Counts far beyond the file for it, and counts for transfers it never had.
    std::vector<uint8_t> flood;
    for (uint64_t i = 1; i <= 100'000; ++i) {
        peer::Frame f;
        f.mutable_receivedupto()->set_transferid(i % 2 == 0 ? id : 1'000'000 + i);
        f.mutable_receivedupto()->set_run(1);
        f.mutable_receivedupto()->set_bytesdone(i << 20);
        const Bytes frame = encodeMessage(f);
        flood.insert(flood.end(), frame.begin(), frame.end());
    }
    peer::Frame done;
    done.mutable_clipboard()->set_text("done");
    const Bytes last = encodeMessage(done);
    flood.insert(flood.end(), last.begin(), last.end());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(raw.send(flood));
    ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == 1; }));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);

    // Reports at the pace of the progress interval (5 ms in tests), no count
    // beyond what could have been sent, and nothing logged or queued.
    EXPECT_EQ(victim.rec().lastState(id)->state, TransferState::Transferring);
    std::lock_guard lock(victim.rec().mu);
    EXPECT_LE(victim.rec().progressReports[id], 2 + static_cast<size_t>(elapsed.count() / 5));
    EXPECT_LT(victim.rec().progress[id], size);
    EXPECT_EQ(victim.rec().logs.size(), linesBefore);
    EXPECT_EQ(victim.rec().endedLookups, 0u);
}

TEST(PeerBounds, RepeatedRefusalsOfOnePeerAreLoggedOnceWithACount) {
    const auto interval = Options{}.refusalLogInterval;
    ASSERT_EQ(interval, std::chrono::seconds(10));
    test::ManualLinkClock time;
    test::TestPeerOptions o;
    o.clock = time.clock();
    o.idleTimeout = std::chrono::hours(1);
    TestPeer victim("Victim", o);
    auto raw = std::make_unique<RawPeer>();
    ASSERT_TRUE(raw->connect(victim.port()));
    raw->sendHello(raw->id());
    ASSERT_TRUE(victim.rec().waitUntil([&] { return sawPeer(victim.rec(), raw->id()); }));
    const std::string peerId = raw->id();

    // Offers with no items, then a text that comes after all of them.
    size_t texts = 0;
    auto refusedOffers = [&](uint64_t count) {
        std::vector<uint8_t> bytes;
        for (uint64_t i = 0; i < count; ++i) {
            peer::Frame f;
            f.mutable_offer()->set_transferid(i + 1);
            const Bytes frame = encodeMessage(f);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        peer::Frame text;
        text.mutable_clipboard()->set_text("after");
        const Bytes frame = encodeMessage(text);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
        raw->send(bytes);
        ++texts;
        ASSERT_TRUE(victim.rec().waitUntil([&] { return victim.rec().clipboard.size() == texts; }));
    };
    auto lines = [&] {
        std::lock_guard lock(victim.rec().mu);
        std::vector<std::string> out;
        for (const auto& line : victim.rec().logs) {
            if (line.find(peerId) != std::string::npos &&
                line.find("refused") != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    };

    refusedOffers(1000);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("offer 1 from " + peerId + " refused: no items"), std::string::npos);

    // Within the interval the refusals are only counted; after it, the count comes first.
    time.advance(interval - std::chrono::seconds(1));
    refusedOffers(10);
    EXPECT_EQ(lines().size(), 1u);
    time.advance(std::chrono::seconds(1));
    refusedOffers(5);
    auto seen = lines();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[1].find("refused 1009 more frames from " + peerId), std::string::npos);
    EXPECT_NE(seen[2].find("offer 1 from"), std::string::npos);

    // The count still owed is logged when the peer leaves.
    raw.reset();
    ASSERT_TRUE(victim.rec().waitUntil([&] { return !victim.rec().disconnected.empty(); }));
    ASSERT_TRUE(victim.rec().waitUntil(
        [&] { return logged(victim.rec(), "refused 4 more frames from " + peerId); }));
    EXPECT_EQ(lines().size(), 4u);
}

}  // namespace
}  // namespace plimo::net
