// Sending through the core: the record, its item pages, previews, and the
// record's life as the network reports it.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "scripted_fixture.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using core2app::FFIRequest;

// Fixture for the send tests, adding two helpers on top of ScriptedCoreTest that most tests below
// use to start a transfer and then read back what the core stored for it.
class SendTest : public ScriptedCoreTest {
protected:
    // The peer is connected first because a send to a device that is known but not connected is
    // refused with SYSTEM_ERROR (see RefusedSendsLeaveNoRecord). The 100-byte file is why later
    // tests report a total of 100 for this transfer.
    uint64_t sendOneFile() {
        connectPeer();
        const auto reply = ok(req::sendItems(kDevice, {writeFile("one.bin", 100)}));
        return reply.sendfile().transferid();
    }
    // Reads the stored SendRecord through getSend, so each call shows the record as the core holds
    // it at that moment, not a copy from the send reply.
    entity::SendRecord record(uint64_t id) {
        return ok(req::getSend(id)).getsendrecord().sendrecord();
    }
};

// Gathers item names in page order, so comparing against a vector checks the order of the page as
// well as its contents.
std::vector<std::string> names(const core2app::Response_PageTransferItems& page) {
    std::vector<std::string> result;
    for (const auto& item : page.items()) {
        result.push_back(item.name());
    }
    return result;
}

TEST_F(SendTest, FolderTreeBecomesRecordWithItemPagesAndPreviewTargets) {
    connectPeer();
    // Waits for the connection event before listing devices, so the list already shows the peer as
    // connected with a last-connected time set.
    awaitEvent([](const auto& e) { return e.has_connecteddevicechanged(); });
    const auto devices = ok(req::devices(true)).getalldeviceinfos();
    ASSERT_EQ(devices.deviceinfos_size(), 1);
    EXPECT_EQ(devices.deviceinfos(0).devicename(), "Laptop");
    EXPECT_EQ(devices.deviceinfos(0).connectionstatus(), entity::CONNECTION_STATUS_CONNECTED);
    EXPECT_GT(devices.deviceinfos(0).lastconnectedtime(), 0u);

    // The tree is photo.png (10 bytes) at the top, plus album holding a.txt (5), sub/b.txt (7),
    // sub/empty.txt (0) and an empty folder. The counts and sizes asserted below all come from
    // these numbers.
    const std::string photo = writeFile("photo.png", 10);
    writeFile("album/a.txt", 5);
    writeFile("album/sub/b.txt", 7);
    writeFile("album/sub/empty.txt", 0);
    fs::create_directories(srcPath("album/emptydir"));

    // The second argument lists single files and the third lists folders. Only the top-level photo
    // becomes a preview target; no file inside the folder does.
    const auto sent = ok(req::sendItems(kDevice, {photo}, {srcPath("album")})).sendfile();
    const uint64_t id = sent.transferid();
    ASSERT_NE(id, 0u);
    ASSERT_EQ(sent.previewtargets_size(), 1);
    EXPECT_EQ(sent.previewtargets(0).sourcepath(), photo);
    awaitEvent([&](const auto& e) { return e.sentrecordchanged().transferid() == id; });
    // The scripted network logs each command it receives as a text line; an "offer <id> <peer>"
    // line shows the offer reached the network for this transfer and peer.
    EXPECT_NE(net_.commands().find("offer " + std::to_string(id) + " " + kPeer), std::string::npos);

    const entity::SendRecord rec = record(id);
    EXPECT_EQ(rec.status(), entity::TRANSFER_STATUS_PENDING);
    EXPECT_EQ(rec.receiverdeviceid(), kDevice);
    // Item counts follow the top-level entries: one file (photo.png) and one folder (album),
    // giving 2 in all.
    EXPECT_EQ(rec.totalitemcount(), 2u);
    EXPECT_EQ(rec.filecount(), 1u);
    EXPECT_EQ(rec.directorycount(), 1u);
    EXPECT_EQ(rec.mediacount(), 0u);
    // 22 = 10 + 5 + 7 + 0, i.e. every file in the tree, the empty one included.
    EXPECT_EQ(rec.totalsize(), 22u);
    EXPECT_EQ(rec.transferitemcontext().protocolversion(), 2u);
    ASSERT_EQ(rec.transferitemcontext().transferitemnodelist_size(), 2);
    const auto& fileNode = rec.transferitemcontext().transferitemnodelist(0);
    EXPECT_EQ(fileNode.transferitemnodetype(), entity::TRANSFER_ITEM_NODE_TYPE_FILE);
    EXPECT_EQ(fileNode.filenode().filename(), "photo.png");
    EXPECT_EQ(fileNode.filenode().filesize(), 10u);
    const auto& dirNode = rec.transferitemcontext().transferitemnodelist(1);
    EXPECT_EQ(dirNode.transferitemnodetype(), entity::TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    EXPECT_EQ(dirNode.dirnode().dirname(), "album");
    // The folder's count of 3 includes the zero-byte file but not the empty folder; 12 = 5 + 7 +
    // 0.
    EXPECT_EQ(dirNode.dirnode().filecount(), 3u);
    EXPECT_EQ(dirNode.dirnode().totalfilesize(), 12u);
    std::set<std::string> sources;
    // Each map key must equal the id inside its entry. The collected paths cover all four files,
    // the empty one included, and no folders.
    for (const auto& [fileId, info] : rec.senderfilecontext().fileinfomap()) {
        EXPECT_EQ(fileId, info.fileid());
        sources.insert(info.localfilepath());
    }
    EXPECT_EQ(sources,
              (std::set<std::string>{photo, srcPath("album/a.txt"), srcPath("album/sub/b.txt"),
                                     srcPath("album/sub/empty.txt")}));

    // Item pages by category, echoing what they page.
    const auto all =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_UNKNOWN)).pagetransferitems();
    // Asking for the UNKNOWN category returns the top-level list, and the page reports itself as
    // DIRECTORY_CHILD. It pages the root, not a filtered category.
    EXPECT_EQ(names(all), (std::vector<std::string>{"photo.png", "album"}));
    EXPECT_EQ(all.category(), core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD);
    EXPECT_EQ(all.direction(), core2app::TRANSFER_DETAIL_DIRECTION_SEND);
    EXPECT_EQ(all.transferstatus(), entity::TRANSFER_STATUS_PENDING);
    EXPECT_EQ(all.totalitemcount(), 2u);
    EXPECT_EQ(all.filecount(), 1u);
    EXPECT_EQ(all.directorycount(), 1u);
    EXPECT_FALSE(all.hasmore());
    EXPECT_EQ(all.items(0).localpath(), photo);
    EXPECT_EQ(all.items(1).relativepath(), "album");
    EXPECT_EQ(all.items(1).directoryfilecount(), 3u);
    EXPECT_EQ(all.items(1).localpath(), srcPath("album"));

    // Each case pairs a category filter with the names it should return. MEDIA returns nothing
    // because this send has no media items.
    struct CategoryCase {
        core2app::TransferContentCategory category;
        std::vector<std::string> names;
    };
    for (const auto& each :
         std::vector<CategoryCase>{{core2app::TRANSFER_CONTENT_CATEGORY_FILE, {"photo.png"}},
                                   {core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY, {"album"}},
                                   {core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {}}}) {
        // The page must echo back the category it was asked for, unlike the UNKNOWN request above.
        const auto page = ok(req::items(id, each.category)).pagetransferitems();
        EXPECT_EQ(names(page), each.names);
        EXPECT_EQ(page.category(), each.category);
    }

    const auto album =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "album"))
            .pagetransferitems();
    // Inside a folder, subfolders come before files, each group in name order: emptydir, sub, then
    // a.txt.
    EXPECT_EQ(names(album), (std::vector<std::string>{"emptydir", "sub", "a.txt"}));
    EXPECT_EQ(album.items(1).relativepath(), "album/sub");
    // sub holds b.txt and empty.txt, hence 2.
    EXPECT_EQ(album.items(1).directoryfilecount(), 2u);
    EXPECT_EQ(album.items(1).localpath(), srcPath("album/sub"));
    const auto sub =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "album/sub"))
            .pagetransferitems();
    EXPECT_EQ(names(sub), (std::vector<std::string>{"b.txt", "empty.txt"}));

    // Paging inside a folder.
    const auto first =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "album", 0, 2))
            .pagetransferitems();
    EXPECT_EQ(first.items_size(), 2);
    EXPECT_TRUE(first.hasmore());
    EXPECT_EQ(first.nextoffset(), 2u);
    const auto rest = ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD,
                                    "album", first.nextoffset(), 2))
                          .pagetransferitems();
    EXPECT_EQ(names(rest), (std::vector<std::string>{"a.txt"}));
    EXPECT_FALSE(rest.hasmore());

    // The raw call is used here instead of ok because an error reply is expected. A folder path
    // the transfer does not contain is a parameter error, and the message names that path.
    const auto missing = core_.call(
        req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "album/nope"));
    EXPECT_EQ(missing.metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_NE(errInfo(missing).find("album/nope"), std::string::npos);
}

// A record's size follows its top-level items, not the files inside its
// folders: a folder of 100,000 files reads as fast as one of ten.
TEST_F(SendTest, ARecordNamesOnlyTheFirstFilesOfAFolder) {
    connectPeer();
    // The files are named f100 to f159 so their name order matches their numeric order, which the
    // last-item check below relies on.
    constexpr int kLargeFolder = 60;
    for (int n = 0; n < kLargeFolder; ++n) {
        writeFile("large/sub/f" + std::to_string(100 + n) + ".txt", 1);
    }
    writeFile("small/a.txt", 1);
    writeFile("small/b.txt", 1);
    const std::string top = writeFile("top.txt", 1);
    const uint64_t id = ok(req::sendItems(kDevice, {top}, {srcPath("large"), srcPath("small")}))
                            .sendfile()
                            .transferid();

    std::vector<std::string> inLarge;
    std::set<std::string> others;
    const entity::SendRecord rec = record(id);
    for (const auto& [fileId, info] : rec.senderfilecontext().fileinfomap()) {
        const std::string& path = info.localfilepath();
        // rfind with a start position of 0 matches only at the start of the string, so this is a
        // prefix test for files under large/.
        if (path.rfind(srcPath("large/"), 0) == 0) {
            inLarge.push_back(path);
        } else {
            others.insert(path);
        }
    }
    // The large folder is represented in the file map by at least one and at most eight files.
    // small's two files and top.txt are all present.
    EXPECT_GE(inLarge.size(), 1u);  // the card finds the folder's place from one
    EXPECT_LE(inLarge.size(), 8u);
    EXPECT_EQ(others, (std::set<std::string>{top, srcPath("small/a.txt"), srcPath("small/b.txt")}));

    // The folder's files are all in its item pages.
    const auto page =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "large/sub", 0, 500))
            .pagetransferitems();
    // A page size of 500 is larger than the folder, so one page holds all 60 files. Index 59 is
    // the last name in order, f159.txt.
    EXPECT_EQ(page.items_size(), kLargeFolder);
    EXPECT_EQ(page.items(kLargeFolder - 1).localpath(), srcPath("large/sub/f159.txt"));
}

TEST_F(SendTest, BoundPreviewIsCopiedIntoTheCore) {
    connectPeer();
    const std::string photo = writeFile("photo.jpg", 50);
    const auto sent = ok(req::sendItems(kDevice, {photo})).sendfile();
    ASSERT_EQ(sent.previewtargets_size(), 1);
    const std::string temporary = writeFile("thumb.png", 30);

    // Builds and sends a bindTransferPreview request for this transfer, returning the full reply
    // so both success and error cases can be checked.
    auto bind = [&](uint64_t fileId, const std::string& path) {
        FFIRequest request;
        auto* payload = request.mutable_bindtransferpreview();
        payload->set_transferid(sent.transferid());
        payload->set_fileid(fileId);
        payload->set_previewpath(path);
        return core_.call(request);
    };
    const uint64_t fileId = sent.previewtargets(0).fileid();
    EXPECT_EQ(bind(fileId, temporary).metadata().errcode(), core2app::OK);
    // Deleting the temporary file right after binding shows that the core keeps its own copy. The
    // stored path differs from the temporary one and still holds all 30 bytes.
    fs::remove(temporary);  // the caller deletes its temporary file

    const auto rec = record(sent.transferid());
    const std::string stored =
        rec.transferitemcontext().transferitemnodelist(0).filenode().previewpath();
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(stored, temporary);
    EXPECT_EQ(fs::file_size(stored), 30u);
    // The item page reports the same stored preview path as the record.
    EXPECT_EQ(ok(req::items(sent.transferid(), core2app::TRANSFER_CONTENT_CATEGORY_FILE))
                  .pagetransferitems()
                  .items(0)
                  .previewpath(),
              stored);

    struct Bad {
        uint64_t fileId;
        std::string path;
        const char* infoPart;
    };
    // The three refusals are a file id the transfer does not contain, a preview file that does not
    // exist, and an empty path. Each is a PARAM_ERROR whose message contains the listed text.
    for (const auto& each : std::vector<Bad>{{fileId + 100, photo, "has no file"},
                                             {fileId, srcPath("gone.png"), "does not exist"},
                                             {fileId, "", "previewPath is required"}}) {
        const auto reply = bind(each.fileId, each.path);
        EXPECT_EQ(reply.metadata().errcode(), core2app::PARAM_ERROR);
        EXPECT_NE(errInfo(reply).find(each.infoPart), std::string::npos) << errInfo(reply);
    }

    // The core cannot store it (its previews folder is unusable, as on a full
    // disk): not the caller's fault.
    const fs::path previews = fs::path(dirs_.db) / "previews";
    fs::remove_all(previews);
    std::ofstream(previews) << "in the way";
    const auto unstored = bind(fileId, writeFile("thumb2.png", 30));
    EXPECT_EQ(unstored.metadata().errcode(), core2app::SYSTEM_ERROR);
    EXPECT_NE(errInfo(unstored).find("cannot store the preview"), std::string::npos)
        << errInfo(unstored);
}

TEST_F(SendTest, MediaItemsCarryTheirResourcesAndCovers) {
    connectPeer();
    // Starts from a send with no plain files and appends media items directly to the request, so
    // each item's kind, cover bytes and resources can be set.
    FFIRequest request = req::sendItems(kDevice, {});
    auto* send = request.mutable_sendfile();
    send->set_dynamicphotodeliveryprofile(entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_ORIGINAL_BUNDLE);
    struct Media {
        const char* file;
        entity::TransferMediaKind kind;
        entity::TransferMediaResourceRole role;
        const char* cover;
    };
    for (const auto& media : std::vector<Media>{
             {"clip.mp4", entity::TRANSFER_MEDIA_KIND_VIDEO,
              entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO, "\xff\xd8jpeg-cover"},
             {"shot.heic", entity::TRANSFER_MEDIA_KIND_IMAGE,
              entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE, ""}}) {
        auto* item = send->add_waitsenditems();
        item->set_itemtype(entity::WAIT_SEND_ITEM_TYPE_MEDIA);
        // The video carries non-empty cover bytes and the image carries none; the preview-target
        // check below depends on this difference.
        item->set_cardpreviewbytes(media.cover);
        auto* payload = item->mutable_media();
        payload->set_mediakind(media.kind);
        payload->set_displayname(media.file);
        auto* resource = payload->add_resources();
        resource->set_absolutefilepath(writeFile(media.file, 20));
        resource->set_role(media.role);
        resource->set_mimetype("application/x-test");
    }
    const auto sent = ok(request).sendfile();
    // The covered video needs no preview; the image does.
    ASSERT_EQ(sent.previewtargets_size(), 1);
    EXPECT_EQ(sent.previewtargets(0).sourcepath(), srcPath("shot.heic"));

    const auto rec = record(sent.transferid());
    EXPECT_EQ(rec.mediacount(), 2u);
    EXPECT_EQ(rec.transferitemcontext().dynamicphotodeliveryprofile(),
              entity::DYNAMIC_PHOTO_DELIVERY_PROFILE_ORIGINAL_BUNDLE);
    const auto& video = rec.transferitemcontext().transferitemnodelist(0).mediabundle();
    EXPECT_EQ(video.mediakind(), entity::TRANSFER_MEDIA_KIND_VIDEO);
    ASSERT_EQ(video.resources_size(), 1);
    EXPECT_EQ(video.resources(0).role(), entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO);
    EXPECT_EQ(video.resources(0).mimetype(), "application/x-test");
    // The video's cover bytes were stored as a preview file with a .jpg extension, and the media
    // page below reports a non-empty preview path for it.
    EXPECT_EQ(fs::path(video.resources(0).filenode().previewpath()).extension(), ".jpg");

    const auto page = ok(req::items(sent.transferid(), core2app::TRANSFER_CONTENT_CATEGORY_MEDIA))
                          .pagetransferitems();
    ASSERT_EQ(page.items_size(), 2);
    EXPECT_EQ(page.mediacount(), 2u);
    EXPECT_EQ(page.items(0).mediatype(), core2app::TRANSFER_MEDIA_TYPE_VIDEO);
    // Media items keep their send order: the video first, then the image.
    EXPECT_EQ(page.items(1).mediatype(), core2app::TRANSFER_MEDIA_TYPE_IMAGE);
    EXPECT_EQ(page.items(0).localpath(), srcPath("clip.mp4"));
    ASSERT_EQ(page.items(0).mediaresources_size(), 1);
    EXPECT_EQ(page.items(0).mediaresources(0).localpath(), srcPath("clip.mp4"));
    // The item's only resource has the same file id as the item itself.
    EXPECT_EQ(page.items(0).resourcefileids(0), page.items(0).fileid());
    EXPECT_FALSE(page.items(0).previewpath().empty());
}

TEST_F(SendTest, RefusedSendsLeaveNoRecord) {
    connectPeer();
    // device-b is connected and then disconnected, so it is known but offline. device-z is never
    // connected, so it is unknown.
    connectPeer("peer-b", "device-b", "Phone");
    net_.peerDisconnected("peer-b");
    const std::string file = writeFile("f.txt", 3);
    // The folder odd holds a file whose name is not valid UTF-8, used by the last case below.
    writeFile("odd/bad\xff name.txt", 1);

    // A valid send whose single item has its type reset to UNKNOWN, for the untyped-item case.
    FFIRequest untyped = req::sendItems(kDevice, {file});
    untyped.mutable_sendfile()->mutable_waitsenditems(0)->set_itemtype(
        entity::WAIT_SEND_ITEM_TYPE_UNKNOWN);
    // By default a case expects no refusal reason and an empty entry. Only refusals about a
    // particular entry or the connection set them.
    struct Bad {
        const char* name;
        FFIRequest request;
        core2app::FFIErrorCode code;
        std::string infoPart;
        // What the application is told to say, and about which entry.
        core2app::RefusalReason refusal = core2app::REFUSAL_REASON_UNKNOWN;
        std::string entry = {};
    };
    // An empty infoPart always matches, because find of an empty string returns 0. The "folder
    // sent as file" case therefore checks only the code, the reason, and the entry, which is the
    // folder's last path component.
    const std::vector<Bad> cases = {
        {"missing folder", req::sendItems(kDevice, {}, {srcPath("no-such-folder")}),
         core2app::PARAM_ERROR, "no-such-folder", core2app::REFUSAL_REASON_ENTRY_MISSING,
         "no-such-folder"},
        {"missing file", req::sendItems(kDevice, {srcPath("nope.txt")}), core2app::PARAM_ERROR,
         "nope.txt", core2app::REFUSAL_REASON_ENTRY_MISSING, "nope.txt"},
        {"folder sent as file", req::sendItems(kDevice, {dirs_.root}), core2app::PARAM_ERROR, "",
         core2app::REFUSAL_REASON_ENTRY_UNREADABLE, fs::path(dirs_.root).filename().string()},
        {"unknown device", req::sendItems("device-z", {file}), core2app::PARAM_ERROR,
         "unknown device device-z"},
        {"offline device", req::sendItems("device-b", {file}), core2app::SYSTEM_ERROR,
         "not connected", core2app::REFUSAL_REASON_NOT_CONNECTED},
        {"no items", req::sendItems(kDevice, {}), core2app::PARAM_ERROR, "waitSendItems is empty"},
        {"untyped item", untyped, core2app::PARAM_ERROR, "itemType"},
        // The reply must stay parsable: the name comes back escaped.
        {"name that is not UTF-8 in a folder", req::sendItems(kDevice, {}, {srcPath("odd")}),
         core2app::PARAM_ERROR, "not valid UTF-8 and cannot be sent: odd/bad\\xFF name.txt",
         core2app::REFUSAL_REASON_NAME_NOT_UTF8, "odd/bad\\xFF name.txt"},
    };
    // SCOPED_TRACE labels any failure with the case name. Each reply must match its error code,
    // message fragment, refusal reason and entry.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto reply = core_.call(each.request);
        EXPECT_EQ(reply.metadata().errcode(), each.code) << errInfo(reply);
        EXPECT_NE(errInfo(reply).find(each.infoPart), std::string::npos) << errInfo(reply);
        EXPECT_EQ(reply.metadata().refusal().reason(), each.refusal);
        EXPECT_EQ(reply.metadata().refusal().entry(), each.entry);
    }
    FFIRequest page;
    page.mutable_pagepullsentrecords()->set_pagesize(20);
    // Listing sent records afterwards returns none, so no refused send left a record behind.
    EXPECT_EQ(ok(page).pagepullsentrecords().sendrecords_size(), 0);
}

// A record the store refuses fails the send, and no offer of it stays open:
// one that went out is cancelled.
TEST_F(SendTest, ARecordTheStoreRefusesLeavesNoOpenOffer) {
    connectPeer();
    sqlite3* db = nullptr;
    // Opens the core's own database directly to install a trigger that aborts every insert into
    // transfer_files. The record for the send below therefore cannot be stored.
    ASSERT_EQ(sqlite3_open((fs::path(dirs_.db) / "plimo-core.db").c_str(), &db), SQLITE_OK);
    // The 10000 ms busy timeout makes this connection wait for the core's locks instead of failing
    // at once.
    sqlite3_busy_timeout(db, 10000);  // the core may be writing the peer it met
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_files BEFORE INSERT ON transfer_files "
                           "BEGIN SELECT RAISE(ABORT, 'no room for files'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    const auto reply = core_.call(req::sendItems(kDevice, {writeFile("one.bin", 100)}));
    // The send fails with SYSTEM_ERROR, and the trigger's message is passed through to the caller.
    EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
    EXPECT_NE(errInfo(reply).find("no room for files"), std::string::npos) << errInfo(reply);
    settle();
    // Replays the network's command log: an "offer <id>" line opens an offer and a "cancel <id>"
    // line closes it. An empty set at the end means every offer that went out was cancelled.
    std::istringstream lines(net_.commands());
    std::set<std::string> open;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string verb;
        std::string id;
        words >> verb >> id;
        if (verb == "offer") {
            open.insert(id);
        } else if (verb == "cancel") {
            open.erase(id);
        }
    }
    EXPECT_TRUE(open.empty()) << net_.commands();
    FFIRequest page;
    page.mutable_pagepullsentrecords()->set_pagesize(20);
    EXPECT_EQ(ok(page).pagepullsentrecords().sendrecords_size(), 0);
}

TEST_F(SendTest, RecordFollowsPauseResumeAndCancelByEitherSide) {
    const uint64_t id = sendOneFile();
    // The network reports the transfer as started with 0 of 100 bytes sent, and the record follows
    // to TRANSFERRING.
    net_.state(id, kSend, entity::TRANSFER_STATUS_TRANSFERRING, 0, 0, 0, 100);
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_TRANSFERRING);

    // Progress moves: sentRecordChanged at most 4 times a second.
    const auto before = core_.ports().events().size();
    const auto started = std::chrono::steady_clock::now();
    // Forty progress reports arrive back to back, from 1 to 40 of 100 bytes.
    for (uint64_t done = 1; done <= 40; ++done) {
        net_.progress(id, kSend, done, 100);
    }
    settle();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    size_t progressEvents = 0;
    const auto events = core_.ports().events();
    for (size_t i = before; i < events.size(); ++i) {
        const auto& changed = events[i].sentrecordchanged();
        if (changed.transferid() != id) {
            continue;
        }
        ++progressEvents;
        // Each carries the progress, so a list need not read the record again.
        EXPECT_TRUE(changed.has_runtimeprogress());
        EXPECT_EQ(changed.runtimeprogress().totalsize(), 100u);
        EXPECT_GE(changed.runtimeprogress().transferredsize(), 1u);
    }
    EXPECT_GE(progressEvents, 1u);
    // At most 4 events a second allows one event plus one per 250 ms elapsed. For example, if the
    // loop and settle take 600 ms, at most 1 + 2 = 3 events may appear.
    EXPECT_LE(progressEvents, 1u + static_cast<size_t>(elapsedMs / 250));
    // The stored byte count is the last report, 40, even when fewer events were raised.
    EXPECT_EQ(record(id).transferringcontext().transferredsize(), 40u);

    // setter picks which command submessage to fill. The helper sets this transfer's id on it and
    // calls the core.
    auto command = [&](auto setter) {
        FFIRequest request;
        setter(request)->set_transferid(id);
        return core_.call(request);
    };
    auto pause = [&] { return command([](FFIRequest& r) { return r.mutable_pausesendfile(); }); };
    auto resume = [&] { return command([](FFIRequest& r) { return r.mutable_resumesendfile(); }); };
    auto cancel = [&] { return command([](FFIRequest& r) { return r.mutable_cancelsendfile(); }); };

    ASSERT_EQ(pause().metadata().errcode(), core2app::OK);
    auto paused = record(id);
    EXPECT_EQ(paused.status(), entity::TRANSFER_STATUS_PAUSED);
    EXPECT_EQ(paused.pausedcontext().transferpausedreason(), entity::TRANSFER_PAUSED_REASON_MANUAL);
    EXPECT_EQ(paused.pausedcontext().pausedby(), "TRANSFER_PAUSED_BY_SENDER");
    // Pausing an already paused transfer is a parameter error, and the message names the current
    // status.
    const auto twice = pause();
    EXPECT_EQ(twice.metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_NE(errInfo(twice).find("TRANSFER_STATUS_PAUSED"), std::string::npos);

    ASSERT_EQ(resume().metadata().errcode(), core2app::OK);
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_TRANSFERRING);
    // Resuming clears the paused context, not just the status.
    EXPECT_FALSE(record(id).has_pausedcontext());

    // The receiver pauses.
    net_.state(id, kSend, entity::TRANSFER_STATUS_PAUSED, 2, entity::TRANSFER_PAUSED_REASON_MANUAL,
               50, 100);
    // A pause reported by the network for this send is put down to the receiver.
    EXPECT_EQ(record(id).pausedcontext().pausedby(), "TRANSFER_PAUSED_BY_RECEIVER");

    // The file is reported complete before the cancel; the item page at the end shows this
    // completion survives the cancel.
    net_.fileCompleted(id, kSend, 1, "/ignored");
    ASSERT_EQ(cancel().metadata().errcode(), core2app::OK);
    const auto cancelled = record(id);
    EXPECT_EQ(cancelled.status(), entity::TRANSFER_STATUS_CANCELLED);
    EXPECT_EQ(cancelled.cancelledcontext().transfercancelledreason(),
              entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER);
    // Cancelling a record that is already cancelled is a parameter error.
    EXPECT_EQ(cancel().metadata().errcode(), core2app::PARAM_ERROR);

    // A late report never brings a finished record back.
    net_.state(id, kSend, entity::TRANSFER_STATUS_TRANSFERRING, 0, 0, 0, 100);
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_CANCELLED);
    const auto item =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_FILE)).pagetransferitems();
    // The item keeps its completed flag while the page reports the record as CANCELLED.
    EXPECT_TRUE(item.items(0).transfercompleted());
    EXPECT_EQ(item.transferstatus(), entity::TRANSFER_STATUS_CANCELLED);
}

// Data on its way when a transfer paused lands later: the paused record takes
// the count the two sides settle on, without live progress.
TEST_F(SendTest, APausedRecordTakesTheBytesThatLandAfterThePause) {
    const uint64_t id = sendOneFile();
    net_.state(id, kSend, entity::TRANSFER_STATUS_TRANSFERRING, 0, 0, 0, 100);
    // Paused by the network at 50 of 100 bytes. Events are counted only from the settle below.
    net_.state(id, kSend, entity::TRANSFER_STATUS_PAUSED, 2, entity::TRANSFER_PAUSED_REASON_MANUAL,
               50, 100);
    settle();
    const size_t before = core_.ports().events().size();

    // Two reports of 60 bytes arrive after the pause.
    net_.progress(id, kSend, 60, 100);
    net_.progress(id, kSend, 60, 100);  // the same count again tells nothing new
    settle();
    const auto paused = record(id);
    EXPECT_EQ(paused.status(), entity::TRANSFER_STATUS_PAUSED);
    // The paused record takes 60 bytes while staying PAUSED, with speed 0.
    EXPECT_EQ(paused.transferringcontext().transferredsize(), 60u);
    EXPECT_EQ(paused.transferringcontext().totalsize(), 100u);
    EXPECT_EQ(paused.transferringcontext().transferspeed(), 0u);
    size_t changes = 0;
    const auto events = core_.ports().events();
    for (size_t i = before; i < events.size(); ++i) {
        const auto& changed = events[i].sentrecordchanged();
        if (changed.transferid() == id) {
            ++changes;
            // Events raised while paused carry no runtime progress.
            EXPECT_FALSE(changed.has_runtimeprogress());
        }
    }
    // Exactly one change: the first report of 60 raises it, and the repeated 60 raises none.
    EXPECT_EQ(changes, 1u);
}

TEST_F(SendTest, NetworkRefusalIsReportedAndLeavesTheRecordAsItWas) {
    const uint64_t id = sendOneFile();
    net_.state(id, kSend, entity::TRANSFER_STATUS_TRANSFERRING, 0, 0, 0, 100);
    // The network fails the next command it is given, so the pause below never reaches the
    // transfer.
    net_.failNext(4);  // NotConnected
    FFIRequest pause;
    pause.mutable_pausesendfile()->set_transferid(id);
    const auto reply = core_.call(pause);
    // The network's failure comes back as SYSTEM_ERROR, and the record keeps its TRANSFERRING
    // status.
    EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
    EXPECT_NE(errInfo(reply).find("cannot pause"), std::string::npos);
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_TRANSFERRING);
}

}  // namespace
}  // namespace plimo::tests
