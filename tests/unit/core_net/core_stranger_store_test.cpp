// What peers leave in a core's store: covers, the rows of offers that ended
// without an accept, and the records of devices never accepted from. Hostile
// peers are the network layer of this test process; the core runs in a
// process of its own and is read only through its messages and its folder.
#include <gtest/gtest.h>

#include <map>

#include "core_process.h"

namespace plimo {
namespace {

using core2app::FFIRequest;
using core2app_entity::ReceiveRecord;
using net::test::writeFile;
using test::Core;
using test::folderBytes;
using test::ForeignPeer;
namespace fs = std::filesystem;
namespace entity = core2app_entity;

class StrangersStore : public test::CoresThroughProxy {
protected:
    void connect(ForeignPeer& peer) {
        peer.net().connectPeer(b.peerId, {"127.0.0.1"}, b.port);
        ASSERT_TRUE(b.waitConnectedTo(peer.deviceId));
        ASSERT_TRUE(peer.rec().waitUntil([&] { return !peer.rec().connected.empty(); }));
    }

    // Everything the peer sent before this has been handled by the core.
    void settle(ForeignPeer& peer) {
        ASSERT_TRUE(peer.net().sendClipboardText(b.peerId, "done").ok());
        ++sentinels_;
        ASSERT_TRUE(b.poll([&] {
            size_t seen = 0;
            for (const auto& e : b.process().events()) {
                seen += e.has_clipboardtextreceived() ? 1 : 0;
            }
            return seen == sentinels_;
        }));
    }

    // `items` files at the top, each with a cover of `coverBytes` bytes.
    net::Manifest covered(size_t items, size_t coverBytes) {
        const fs::path source = home.path() / "one.jpg";
        writeFile(source, "jpeg");
        net::Manifest m;
        for (size_t i = 0; i < items; ++i) {
            net::ManifestItem item{
                net::ItemKind::File, "p" + std::to_string(i) + ".jpg", 0, 0, 0, {}};
            item.coverBytes =
                "\x89PNG" + net::test::patternBytes(coverBytes - 4, static_cast<uint32_t>(i));
            m.items.push_back(item);
            net::ManifestFile f;
            f.fileId = i + 1;
            f.itemIndex = static_cast<uint32_t>(i);
            f.relativePath = item.name;
            f.size = 4;
            f.sourcePath = source.string();
            m.files.push_back(f);
        }
        return m;
    }

    // A folder of `files` files, without their bytes.
    static net::Manifest folder(size_t files) {
        net::Manifest m;
        m.items.push_back({net::ItemKind::Directory, "big", 0, 0, 0, {}});
        m.directories.push_back({0, "big"});
        for (size_t i = 0; i < files; ++i) {
            net::ManifestFile f;
            f.fileId = i + 1;
            f.relativePath = "big/file-with-a-longer-name-" + std::to_string(i) + ".txt";
            f.size = 1;
            m.files.push_back(f);
        }
        return m;
    }

    // Every received record, newest first.
    std::vector<ReceiveRecord> received(Core& core) {
        std::vector<ReceiveRecord> all;
        uint64_t cursor = 0;
        for (;;) {
            FFIRequest r;
            r.mutable_pagepullreceiverecords()->set_pagesize(20);
            if (cursor != 0) {
                r.mutable_pagepullreceiverecords()->set_cursor(cursor);
            }
            const auto page = core.ok(r).pagepullreceiverecords();
            all.insert(all.end(), page.receiverecords().begin(), page.receiverecords().end());
            if (!page.hasmore()) {
                return all;
            }
            cursor = page.nextcursor();
        }
    }

    size_t itemsListed(uint64_t id, entity::TransferStatus status) {
        FFIRequest r;
        auto* page = r.mutable_pagetransferitems();
        page->set_transferid(id);
        page->set_category(core2app::TRANSFER_CONTENT_CATEGORY_FILE);
        page->set_pagesize(50);
        const auto reply = b.ok(r).pagetransferitems();
        EXPECT_EQ(reply.transferstatus(), status);
        return static_cast<size_t>(reply.items_size());
    }

    // The database with its log.
    uint64_t databaseBytes() {
        uint64_t total = 0;
        for (const char* name : {"plimo-core.db", "plimo-core.db-wal"}) {
            std::error_code ec;
            const auto size = fs::file_size(b.root() / "db" / name, ec);
            total += ec ? 0 : size;
        }
        return total;
    }

    static size_t filesUnder(const fs::path& dir) {
        size_t count = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec)) {
            count += it->is_regular_file() ? 1 : 0;
        }
        return count;
    }

    // The user's own device offers a file to `b`; its id once `b` shows it.
    uint64_t ownOffer(const std::string& name) {
        writeFile(home.path() / name, net::test::patternBytes(200'000, 7));
        FFIRequest r;
        auto* item = r.mutable_sendfile()->add_waitsenditems();
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_FILE);
        item->mutable_file()->set_absolutefilepath((home.path() / name).string());
        r.mutable_sendfile()->set_destdeviceid(b.deviceId);
        r.mutable_sendfile()->set_protocolversion(2);
        const uint64_t id = a.ok(r).sendfile().transferid();
        EXPECT_TRUE(b.waitOffer(id));
        return id;
    }

    // The user's own device sends a file to `b`, which accepts it.
    void ownFileArrives(const std::string& name) {
        const uint64_t id = ownOffer(name);
        b.ok(test::transferCommand(id, FFIRequest::kAcceptReceiveFile));
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_COMPLETED);
    }

    size_t sentinels_ = 0;
};

TEST_F(StrangersStore, ManyTinyCoversKeepAFewFilesAndAListPageStaysSmall) {
    const net::Options product;
    ForeignPeer evil;
    connect(evil);
    constexpr uint64_t kFirst = 500;
    constexpr uint64_t kOffers = 4;
    constexpr size_t kItems = 2000;
    const net::Manifest m = covered(kItems, 100);
    for (uint64_t id = kFirst; id < kFirst + kOffers; ++id) {
        ASSERT_TRUE(evil.net().sendOffer(id, b.peerId, m).ok());
    }
    settle(evil);

    // A cover for the few items a card shows, not one per item.
    const fs::path previews = b.root() / "db" / "previews";
    EXPECT_LE(filesUnder(previews), kOffers * product.maxPreviewedItems);
    RecordProperty("preview_files", static_cast<int>(filesUnder(previews)));

    // A page of the list names a few items of each record; its counts tell all.
    FFIRequest r;
    r.mutable_pagepullreceiverecords()->set_pagesize(20);
    const auto page = b.ok(r).pagepullreceiverecords();
    ASSERT_EQ(page.receiverecords_size(), static_cast<int>(kOffers));
    EXPECT_LT(page.ByteSizeLong(), 64u << 10);
    RecordProperty("list_page_bytes", static_cast<int>(page.ByteSizeLong()));
    for (const auto& record : page.receiverecords()) {
        EXPECT_EQ(record.totalitemcount(), kItems);
        EXPECT_LT(record.transferitemcontext().transferitemnodelist_size(), 100);
        int withCover = 0;
        for (const auto& node : record.transferitemcontext().transferitemnodelist()) {
            withCover += node.filenode().previewpath().empty() ? 0 : 1;
        }
        EXPECT_EQ(withCover, static_cast<int>(product.maxPreviewedItems));
    }
    // A media item of many resources is listed with a few and its primary one.
    net::Manifest bundle;
    bundle.items.push_back({net::ItemKind::Media, "burst", 7, 1, 0, {}});
    for (uint64_t fileId = 1; fileId <= 3000; ++fileId) {
        net::ManifestFile f;
        f.fileId = fileId;
        f.relativePath = "burst-" + std::to_string(fileId) + ".mov";
        f.size = 4;
        f.mediaRole = fileId == 3000 ? entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE
                                     : entity::TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO;
        bundle.files.push_back(f);
    }
    ASSERT_TRUE(evil.net().sendOffer(kFirst + kOffers, b.peerId, bundle).ok());
    settle(evil);
    const auto withBundle = b.ok(r).pagepullreceiverecords();
    EXPECT_LT(withBundle.ByteSizeLong(), 64u << 10);
    const auto& listed =
        withBundle.receiverecords(0).transferitemcontext().transferitemnodelist(0).mediabundle();
    ASSERT_LE(listed.resources_size(), 5);
    EXPECT_EQ(listed.resources(listed.resources_size() - 1).filenode().fileid(), 3000u);

    // The record on its own still names every item.
    EXPECT_EQ(b.receiveRecord(kFirst).transferitemcontext().transferitemnodelist_size(),
              static_cast<int>(kItems));

    // Rejected, they keep no cover, file row or listed entry.
    for (uint64_t id = kFirst; id < kFirst + kOffers; ++id) {
        b.ok(test::transferCommand(id, FFIRequest::kRejectReceiveFile));
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
        EXPECT_EQ(itemsListed(id, entity::TRANSFER_STATUS_CANCELLED), 0u);
    }
    EXPECT_EQ(filesUnder(previews), 0u);

    // The user's own device still sends.
    ownFileArrives("own.bin");
}

TEST_F(StrangersStore, OffersThatEndedUnacceptedGiveTheirSpaceBack) {
    // A throw-away identity made known by one tiny transfer.
    ForeignPeer known;
    connect(known);
    writeFile(home.path() / "tiny.txt", "ten bytes!");
    ASSERT_TRUE(
        known.net()
            .sendOffer(1, b.peerId,
                       net::test::manifestOf({net::test::fileSource(home.path() / "tiny.txt")}))
            .ok());
    ASSERT_TRUE(b.waitOffer(1));
    b.ok(test::transferCommand(1, FFIRequest::kAcceptReceiveFile));
    b.waitStatus<ReceiveRecord>(1, entity::TRANSFER_STATUS_COMPLETED);
    // Closed, the store is all in its file.
    b.restart();
    connect(known);
    const uint64_t before = databaseBytes();

    // Large offers, each cancelled by their sender at once.
    const net::Manifest big = folder(40'000);
    for (uint64_t id = 2; id <= 3; ++id) {
        ASSERT_TRUE(known.net().sendOffer(id, b.peerId, big).ok());
        ASSERT_TRUE(b.waitOffer(id));
        ASSERT_TRUE(known.net().cancel(id).ok());
        b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
        EXPECT_EQ(itemsListed(id, entity::TRANSFER_STATUS_CANCELLED), 0u);
    }
    // The store gives the space back while it goes on serving.
    EXPECT_TRUE(b.poll([&] { return databaseBytes() <= before + (1u << 20); }))
        << databaseBytes() << " bytes against " << before << " before";

    // And across a restart nothing of them comes back.
    b.restart();
    EXPECT_LE(databaseBytes(), before + (1u << 20));
    RecordProperty("database_bytes_before", static_cast<int>(before));
    RecordProperty("database_bytes_after", static_cast<int>(databaseBytes()));
    EXPECT_EQ(b.receiveRecord(2).status(), entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(b.receiveRecord(1).status(), entity::TRANSFER_STATUS_COMPLETED);
}

TEST_F(StrangersStore, RecordsOfStrangersThatEndedUnacceptedAreBounded) {
    // The user's own device: one accepted transfer, and offers it later
    // withdrew; none of its records go.
    ownFileArrives("first.bin");
    auto withdrawnByOwn = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const uint64_t id = ownOffer("later.bin");
            a.ok(test::transferCommand(id, FFIRequest::kCancelSendFile));
            b.waitStatus<ReceiveRecord>(id, entity::TRANSFER_STATUS_CANCELLED);
        }
    };
    withdrawnByOwn(3);

    // Strangers, each offering more than a device may leave, each offer
    // withdrawn at once.
    constexpr size_t kStrangers = 5;
    constexpr uint64_t kPerStranger = 20;
    std::vector<std::unique_ptr<ForeignPeer>> strangers;
    uint64_t id = 1000;
    for (size_t s = 0; s < kStrangers; ++s) {
        strangers.push_back(std::make_unique<ForeignPeer>());
        ForeignPeer& stranger = *strangers.back();
        connect(stranger);
        for (uint64_t i = 0; i < kPerStranger; ++i, ++id) {
            ASSERT_TRUE(stranger.net().sendOffer(id, b.peerId, folder(3)).ok());
            ASSERT_TRUE(b.waitOffer(id));
            ASSERT_TRUE(stranger.net().cancel(id).ok());
        }
        settle(stranger);
    }
    withdrawnByOwn(1);

    std::map<std::string, size_t> byDevice;
    const auto records = received(b);
    for (const auto& record : records) {
        ++byDevice[record.senderdeviceid()];
    }
    size_t ofStrangers = 0;
    for (const auto& stranger : strangers) {
        EXPECT_LE(byDevice[stranger->deviceId], 16u);
        ofStrangers += byDevice[stranger->deviceId];
    }
    EXPECT_LE(ofStrangers, 64u);
    // The newest are kept.
    EXPECT_EQ(byDevice[strangers.back()->deviceId], 16u);
    EXPECT_EQ(byDevice[a.deviceId], 5u);
    RecordProperty("stranger_records_kept", static_cast<int>(ofStrangers));

    // The user's own device still sends.
    ownFileArrives("own.bin");
}

}  // namespace
}  // namespace plimo
