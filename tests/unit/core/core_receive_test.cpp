// Receiving through the core: offers become pending records, answers,
// progress events, completion with file locations, failures, clipboard text.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "scripted_fixture.h"

namespace plimo::tests {
namespace {

namespace fs = std::filesystem;
namespace entity = core2app_entity;
using core2app::FFIRequest;

class ReceiveTest : public ScriptedCoreTest {
protected:
    // Two files of 4 and 6 bytes give the offer a total size of 10 with one subfolder, d; the
    // offer must be taken, which the network reports as 1.
    uint64_t offerFolder(uint64_t id) {
        writeFile("incoming/x.txt", 4);
        writeFile("incoming/d/y.txt", 6);
        EXPECT_EQ(net_.incomingOffer(kPeer, id, srcPath("incoming").c_str(), "\x89PNG-cover"), 1);
        return id;
    }
    // Fetches the stored record through a getReceive request and unwraps it.
    entity::ReceiveRecord record(uint64_t id) {
        return ok(req::getReceive(id)).getreceiverecord().receiverecord();
    }
    // Any request case other than reject, cancel or pause falls through to resume.
    core2app::FFIResponse command(uint64_t id, core2app::FFIRequest::RequestCase which) {
        FFIRequest request;
        switch (which) {
            case FFIRequest::kRejectReceiveFile:
                request.mutable_rejectreceivefile()->set_transferid(id);
                break;
            case FFIRequest::kCancelReceiveFile:
                request.mutable_cancelreceivefile()->set_transferid(id);
                break;
            case FFIRequest::kPauseReceiveFile:
                request.mutable_pausereceivefile()->set_transferid(id);
                break;
            default:
                request.mutable_resumereceivefile()->set_transferid(id);
                break;
        }
        return core_.call(request);
    }
};

TEST_F(ReceiveTest, OfferIsPendingUntilAcceptedThenCompletesWithFileLocations) {
    connectPeer();
    const uint64_t id = offerFolder(777);
    // The record is read only after the new-record event, so the offer has been stored.
    awaitEvent([&](const auto& e) { return e.newreceivedrecord().transferid() == id; });

    auto pending = record(id);
    EXPECT_EQ(pending.status(), entity::TRANSFER_STATUS_PENDING);
    EXPECT_EQ(pending.senderdeviceid(), kDevice);
    EXPECT_EQ(pending.pendingcontext().sendersendtimestamp(), 1700000000000u);
    EXPECT_EQ(pending.directorycount(), 1u);
    EXPECT_EQ(pending.totalitemcount(), 1u);
    EXPECT_EQ(pending.totalsize(), 10u);
    // A pending record names no landed files.
    EXPECT_EQ(pending.receiverfilecontext().fileinfomap_size(), 0);
    // The same id is not offered twice.
    EXPECT_EQ(net_.incomingOffer(kPeer, id, srcPath("incoming").c_str(), ""), 0);

    ASSERT_EQ(ok(req::accept(id)).response_case(), core2app::FFIResponse::kAcceptReceiveFile);
    // The network's command log shows that accepting was passed on with the transfer id.
    EXPECT_NE(net_.commands().find("accept 777"), std::string::npos);
    // The wait is for a change without progress, meaning the state change made by the accept.
    const auto changed = awaitEvent([&](const auto& e) {
        return e.receivedrecordchanged().transferid() == id &&
               !e.receivedrecordchanged().has_runtimeprogress();
    });
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_TRANSFERRING);
    // A second accept is refused as a parameter error because the record is no longer pending.
    const auto again = core_.call(req::accept(id));
    EXPECT_EQ(again.metadata().errcode(), core2app::PARAM_ERROR);
    EXPECT_NE(errInfo(again).find(
                  "cannot accept receive transfer 777: it is TRANSFER_STATUS_TRANSFERRING"),
              std::string::npos)
        << errInfo(again);

    // Live progress: at most 10 events a second, with speed and time left.
    const auto started = std::chrono::steady_clock::now();
    // Ten counts sent back to back, 1 through 10 of 10, all faster than the throttle interval.
    for (uint64_t done = 1; done <= 10; ++done) {
        net_.progress(id, kReceive, done, 10);
    }
    settle();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - started)
                               .count();
    size_t progressEvents = 0;
    for (const auto& event : core_.ports().events()) {
        if (event.receivedrecordchanged().has_runtimeprogress()) {
            ++progressEvents;
            EXPECT_EQ(event.receivedrecordchanged().runtimeprogress().totalsize(), 10u);
        }
    }
    EXPECT_GE(progressEvents, 1u);
    // At most one event plus one per 100 ms elapsed: a 250 ms burst allows 3.
    EXPECT_LE(progressEvents, 1u + static_cast<size_t>(elapsedMs / 100));
    // The stored count is the last one sent even when its event was held back.
    EXPECT_EQ(record(id).transferringcontext().transferredsize(), 10u);

    // Where the files went.
    const std::string landed = dirs_.downloads + "/incoming (2)";
    // With no parent given, the listing holds only the offered folder itself.
    const auto root =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD)).pagetransferitems();
    ASSERT_EQ(root.items_size(), 1);
    EXPECT_EQ(root.direction(), core2app::TRANSFER_DETAIL_DIRECTION_RECEIVE);
    EXPECT_FALSE(root.items(0).transfercompleted());
    const auto children =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming/d"))
            .pagetransferitems();
    ASSERT_EQ(children.items_size(), 1);
    const uint64_t yId = children.items(0).fileid();
    EXPECT_TRUE(children.items(0).localpath().empty());  // not there yet

    // Folder d is reported first, so its file lands in a folder the record knows.
    net_.directoryCreated(id, "incoming/d", (landed + "/d").c_str());
    for (const auto& [fileId, relative] :
         std::vector<std::pair<uint64_t, std::string>>{{yId, "/d/y.txt"}}) {
        net_.fileCompleted(id, kReceive, fileId, (landed + relative).c_str());
    }
    const auto partly =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD)).pagetransferitems();
    // The root's location is reported nowhere directly; the record derives it from the completed
    // file under it.
    EXPECT_EQ(partly.items(0).localpath(), landed);  // derived from a completed file
    EXPECT_FALSE(partly.items(0).transfercompleted());

    const auto top =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming"))
            .pagetransferitems();
    uint64_t xId = 0;
    for (const auto& item : top.items()) {
        if (item.name() == "x.txt") {
            xId = item.fileid();
        }
        // d holds only y.txt, which is done, so d itself counts as completed while the root does
        // not.
        if (item.name() == "d") {
            EXPECT_EQ(item.localpath(), landed + "/d");
            EXPECT_TRUE(item.transfercompleted());
        }
    }
    ASSERT_NE(xId, 0u);
    net_.fileCompleted(id, kReceive, xId, (landed + "/x.txt").c_str());
    // Completion is reported with 10 of 10 bytes, after both files.
    net_.state(id, kReceive, entity::TRANSFER_STATUS_COMPLETED, 0, 0, 10, 10);

    const auto done = record(id);
    EXPECT_EQ(done.status(), entity::TRANSFER_STATUS_COMPLETED);
    EXPECT_EQ(done.completedcontext().totalsize(), 10u);
    // Both files are named in the record's file map once all have landed.
    ASSERT_EQ(done.receiverfilecontext().fileinfomap_size(), 2);
    EXPECT_EQ(done.receiverfilecontext().fileinfomap().at(xId).localfilepath(), landed + "/x.txt");
    const auto finished =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY)).pagetransferitems();
    EXPECT_TRUE(finished.items(0).transfercompleted());
    EXPECT_EQ(finished.transferstatus(), entity::TRANSFER_STATUS_COMPLETED);
}

// The folders made once transfers are accepted arrive in one burst, those of
// several transfers mixed; each record lists every one of its own folders
// where it was made.
TEST_F(ReceiveTest, FoldersMadeInOneBurstAreEachRecordedInTheirOwnTransfer) {
    connectPeer();
    // Four one-byte files: transfer 41 has folders a, a/b and c; transfer 42 has only a.
    for (const char* file : {"one/a/x.txt", "one/a/b/y.txt", "one/c/z.txt", "two/a/w.txt"}) {
        writeFile(file, 1);
    }
    ASSERT_EQ(net_.incomingOffer(kPeer, 41, srcPath("one").c_str(), ""), 1);
    ASSERT_EQ(net_.incomingOffer(kPeer, 42, srcPath("two").c_str(), ""), 1);
    ok(req::accept(41));
    ok(req::accept(42));
    struct Folder {
        uint64_t transferId;
        const char* parent;
        const char* name;
        std::string madeAt;
    };
    // Folders of both transfers are reported interleaved; the second top folder landed as "two
    // (2)", so the local path cannot be derived from the offer name.
    const std::vector<Folder> folders{
        {41, "one", "a", dirs_.downloads + "/one/a"},
        {42, "two", "a", dirs_.downloads + "/two (2)/a"},
        {41, "one/a", "b", dirs_.downloads + "/one/a/b"},
        {41, "one", "c", dirs_.downloads + "/one/c"},
    };
    for (const auto& f : folders) {
        // A folder is identified within its transfer by its relative path, parent plus name.
        net_.directoryCreated(f.transferId, (std::string(f.parent) + "/" + f.name).c_str(),
                              f.madeAt.c_str());
    }
    for (const auto& f : folders) {
        SCOPED_TRACE(f.madeAt);
        // Each folder is looked up in its parent's listing within its own transfer, so a folder a
        // of 41 and one of 42 must not be confused.
        const auto page =
            ok(req::items(f.transferId, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD,
                          f.parent))
                .pagetransferitems();
        bool listed = false;
        for (const auto& item : page.items()) {
            if (item.name() == f.name) {
                listed = true;
                EXPECT_EQ(item.localpath(), f.madeAt);
            }
        }
        EXPECT_TRUE(listed);
    }
}

TEST_F(ReceiveTest, ARecordNamesOnlyTheFirstCompletedFilesOfAFolder) {
    connectPeer();
    constexpr int kFiles = 60;
    for (int n = 0; n < kFiles; ++n) {
        // Names f100 to f159 keep a fixed width, so name order matches creation order.
        writeFile("many/f" + std::to_string(100 + n) + ".txt", 1);
    }
    const uint64_t id = 31;
    ASSERT_EQ(net_.incomingOffer(kPeer, id, srcPath("many").c_str(), ""), 1);
    ok(req::accept(id));
    // A page of 500 fits all 60 items at once.
    const auto page =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "many", 0, 500))
            .pagetransferitems();
    ASSERT_EQ(page.items_size(), kFiles);
    const std::string landed = dirs_.downloads + "/many";
    // Only the last file has landed: it is the one the record names.
    const auto& last = page.items(kFiles - 1);
    net_.fileCompleted(id, kReceive, last.fileid(), (landed + "/" + last.name()).c_str());
    const auto partly = record(id).receiverfilecontext().fileinfomap();
    ASSERT_EQ(partly.size(), 1u);
    EXPECT_EQ(partly.at(last.fileid()).localfilepath(), landed + "/f159.txt");

    // Every file completes, f159 a second time; the record names at least one and no more than
    // eight of them.
    for (const auto& item : page.items()) {
        net_.fileCompleted(id, kReceive, item.fileid(), (landed + "/" + item.name()).c_str());
    }
    const auto done = record(id).receiverfilecontext().fileinfomap();
    EXPECT_GE(done.size(), 1u);
    EXPECT_LE(done.size(), 8u);
    for (const auto& [fileId, info] : done) {
        // Each named path must still lie under the landed folder.
        EXPECT_EQ(info.localfilepath().rfind(landed + "/f", 0), 0u) << info.localfilepath();
    }
}

// A pending record names none of a folder's files (none has landed); once
// accepted, the files landed so far are named whatever the transfer's state.
TEST_F(ReceiveTest, ARecordNamesAFoldersLandedFilesOnlyOnceAccepted) {
    connectPeer();
    struct Case {
        const char* name;
        uint64_t id;
        std::function<void(uint64_t)> then;
        entity::TransferStatus status;
    };
    // Each case ends the transfer differently after x.txt has landed; the transferring case leaves
    // it running.
    const std::vector<Case> cases = {
        {"transferring", 71, [](uint64_t) {}, entity::TRANSFER_STATUS_TRANSFERRING},
        {"completed", 72,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_COMPLETED, 0, 0, 10, 10);
         },
         entity::TRANSFER_STATUS_COMPLETED},
        {"cancelled by the sender", 73,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_CANCELLED, 0,
                        entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER, 0, 0);
         },
         entity::TRANSFER_STATUS_CANCELLED},
        {"failed at the sender", 74,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_FAILED, 0,
                        entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND, 0, 0);
         },
         entity::TRANSFER_STATUS_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case offers the same source folder under its own transfer id.
        const uint64_t id = offerFolder(c.id);
        awaitEvent([&](const auto& e) { return e.newreceivedrecord().transferid() == id; });
        const auto pending = record(id);
        EXPECT_EQ(pending.status(), entity::TRANSFER_STATUS_PENDING);
        EXPECT_EQ(pending.receiverfilecontext().fileinfomap_size(), 0);

        ok(req::accept(id));
        awaitEvent([&](const auto& e) {
            return e.receivedrecordchanged().transferid() == id &&
                   !e.receivedrecordchanged().has_runtimeprogress();
        });
        const auto top =
            ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming"))
                .pagetransferitems();
        uint64_t xId = 0;
        for (const auto& item : top.items()) {
            if (item.name() == "x.txt") {
                xId = item.fileid();
            }
        }
        ASSERT_NE(xId, 0u);
        // A per-id landing path keeps one case's file location distinct from another's.
        const std::string landed = dirs_.downloads + "/incoming-" + std::to_string(id) + "/x.txt";
        net_.fileCompleted(id, kReceive, xId, landed.c_str());
        // The case's ending comes after the file completed, so the named file must survive it.
        c.then(id);

        const auto after = record(id);
        EXPECT_EQ(after.status(), c.status);
        // Exactly one file, x.txt, is named whatever the final state.
        ASSERT_EQ(after.receiverfilecontext().fileinfomap_size(), 1);
        EXPECT_EQ(after.receiverfilecontext().fileinfomap().at(xId).localfilepath(), landed);
    }
}

TEST_F(ReceiveTest, CoverOfAnOfferBecomesThePreviewOfItsFile) {
    connectPeer();
    const std::string file = writeFile("pic.png", 12);
    ASSERT_EQ(net_.incomingOffer(kPeer, 91, file.c_str(), "\x89PNG-bytes"), 1);
    const auto node = record(91).transferitemcontext().transferitemnodelist(0);
    ASSERT_FALSE(node.filenode().previewpath().empty());
    // The preview holds the ten cover bytes handed over with the offer, not the twelve bytes of
    // the file.
    EXPECT_EQ(fs::file_size(node.filenode().previewpath()), 10u);
}

// An offer that ends without an accept keeps none of its covers on disk; one
// that was accepted keeps them with its record.
TEST_F(ReceiveTest, CoversOfAnOfferEndedWithoutAnAcceptAreRemoved) {
    connectPeer();
    struct Case {
        const char* name;
        uint64_t id;
        std::function<void(uint64_t)> end;
        bool kept;
    };
    // Only the case that was accepted keeps its cover; the other three end while the offer is
    // still pending.
    const std::vector<Case> cases = {
        {"cancelled by the sender", 61,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_CANCELLED, 0,
                        entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER, 0, 0);
         },
         false},
        {"failed at the sender", 62,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_FAILED, 0,
                        entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND, 0, 0);
         },
         false},
        {"rejected", 63,
         [&](uint64_t id) {
             // A failed assertion inside the lambda leaves only the lambda; the loop goes on to
             // its checks.
             ASSERT_EQ(command(id, FFIRequest::kRejectReceiveFile).metadata().errcode(),
                       core2app::OK);
         },
         false},
        {"accepted, then cancelled", 64,
         [&](uint64_t id) {
             ok(req::accept(id));
             ASSERT_EQ(command(id, FFIRequest::kCancelReceiveFile).metadata().errcode(),
                       core2app::OK);
         },
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string file = writeFile("pic" + std::to_string(each.id) + ".png", 12);
        ASSERT_EQ(net_.incomingOffer(kPeer, each.id, file.c_str(), "\x89PNG-bytes"), 1);
        // The preview path is taken while pending, so it can be checked after the record drops it.
        const std::string preview =
            record(each.id).transferitemcontext().transferitemnodelist(0).filenode().previewpath();
        ASSERT_TRUE(fs::exists(preview));
        each.end(each.id);
        // The request is answered after the report before it was handled.
        EXPECT_EQ(record(each.id)
                      .transferitemcontext()
                      .transferitemnodelist(0)
                      .filenode()
                      .previewpath()
                      .empty(),
                  !each.kept);
        // The preview file on disk matches what the record says: gone unless kept.
        EXPECT_EQ(fs::exists(preview), each.kept);
    }
}

TEST_F(ReceiveTest, RejectCancelAndFailureKeepTheirReasons) {
    connectPeer();
    struct Case {
        const char* name;
        uint64_t id;
        std::function<void(uint64_t)> act;
        entity::TransferStatus status;
        int reason;
        // Cases marked not accepted ended while pending, so their listings are empty.
        bool accepted = true;  // else its listed items are gone with it
    };
    const std::vector<Case> cases = {
        {"rejected", 1,
         [&](uint64_t id) {
             ASSERT_EQ(command(id, FFIRequest::kRejectReceiveFile).metadata().errcode(),
                       core2app::OK);
         },
         entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_CANCELLED_REASON_RECEIVER_REJECTED,
         false},
        {"cancelled here", 2,
         [&](uint64_t id) {
             ok(req::accept(id));
             ASSERT_EQ(command(id, FFIRequest::kCancelReceiveFile).metadata().errcode(),
                       core2app::OK);
         },
         entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_RECEIVER},
        {"cancelled by sender", 3,
         [&](uint64_t id) {
             net_.state(id, kReceive, entity::TRANSFER_STATUS_CANCELLED, 0,
                        entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER, 0, 0);
         },
         entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER,
         false},
        {"corrupted", 4,
         [&](uint64_t id) {
             ok(req::accept(id));
             net_.state(id, kReceive, entity::TRANSFER_STATUS_FAILED, 0,
                        entity::TRANSFER_FAILED_REASON_DATA_CORRUPTED, 3, 10);
         },
         entity::TRANSFER_STATUS_FAILED, entity::TRANSFER_FAILED_REASON_DATA_CORRUPTED},
        {"paused here", 5,
         [&](uint64_t id) {
             ok(req::accept(id));
             ASSERT_EQ(command(id, FFIRequest::kPauseReceiveFile).metadata().errcode(),
                       core2app::OK);
         },
         entity::TRANSFER_STATUS_PAUSED, entity::TRANSFER_PAUSED_REASON_MANUAL},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        offerFolder(each.id);
        each.act(each.id);
        const auto rec = record(each.id);
        EXPECT_EQ(rec.status(), each.status);
        switch (each.status) {
            case entity::TRANSFER_STATUS_CANCELLED:
                EXPECT_EQ(rec.cancelledcontext().transfercancelledreason(), each.reason);
                // Cancelling a cancelled record is refused as a parameter error.
                EXPECT_EQ(command(each.id, FFIRequest::kCancelReceiveFile).metadata().errcode(),
                          core2app::PARAM_ERROR);
                break;
            case entity::TRANSFER_STATUS_FAILED:
                EXPECT_EQ(rec.failedcontext().transferfailedreason(), each.reason);
                break;
            // Only the paused case reaches this branch.
            default:
                EXPECT_EQ(rec.pausedcontext().transferpausedreason(), each.reason);
                EXPECT_EQ(rec.pausedcontext().pausedby(), "TRANSFER_PAUSED_BY_RECEIVER");
                // A manual pause is undone by resume, which puts the record back to transferring.
                EXPECT_EQ(command(each.id, FFIRequest::kResumeReceiveFile).metadata().errcode(),
                          core2app::OK);
                EXPECT_EQ(record(each.id).status(), entity::TRANSFER_STATUS_TRANSFERRING);
                break;
        }
        const auto items = ok(req::items(each.id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY))
                               .pagetransferitems();
        // Accepted transfers list their one folder, not completed since nothing landed.
        ASSERT_EQ(items.items_size(), each.accepted ? 1 : 0);
        if (each.accepted) {
            EXPECT_FALSE(items.items(0).transfercompleted());
        }
    }
}

// A received transfer that ends loses its partial files, but for those of
// files its record lists under their names (each about to be renamed to
// it); a file taken back out of the record (its rename failed) is no longer
// listed and its partial file goes with the rest.
// Where the network writes a file before it is named.
std::string partialFileName(uint64_t transferId, uint64_t fileId) {
    // The longest name is 1 + 16 + 1 + 20 + 11 characters, 49, which fits with its terminator.
    char name[64];
    // Transfer id as 16 zero-padded hex digits, file id in decimal: transfer 31, file 2 gives
    // ".000000000000001f-2.plimo-part".
    std::snprintf(name, sizeof name, ".%016llx-%llu.plimo-part",
                  static_cast<unsigned long long>(transferId),
                  static_cast<unsigned long long>(fileId));
    return name;
}

TEST_F(ReceiveTest, AnEndKeepsThePartialFilesOfListedFilesOnly) {
    connectPeer();
    const uint64_t id = offerFolder(31);
    ok(req::accept(id));
    const std::string root = dirs_.downloads + "/incoming";
    // The network reports the folder it saved the transfer under, so partial files are sought
    // there.
    net_.saved(id, dirs_.downloads.c_str(), root.c_str());
    const auto before =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming", 0, 10))
            .pagetransferitems();
    uint64_t xId = 0;
    for (const auto& item : before.items()) {
        if (item.name() == "x.txt") {
            xId = item.fileid();
        }
    }
    ASSERT_NE(xId, 0u);
    // The transfer has two files, which the test expects to be numbered 1 and 2, so y is whichever
    // id x is not.
    const uint64_t yId = xId == 1 ? 2 : 1;  // d/y.txt
    const std::string xPartial = root + "/" + partialFileName(id, xId);
    const std::string yPartial = root + "/d/" + partialFileName(id, yId);
    std::filesystem::create_directories(root + "/d");
    // Each partial file gets one byte so it exists on disk.
    std::ofstream(xPartial).put('x');
    std::ofstream(yPartial).put('y');

    net_.fileNamed(id, xId, (root + "/x.txt").c_str());
    net_.fileNamed(id, yId, (root + "/d/y.txt").c_str());
    // y is first named and then taken back out, as when its rename fails.
    net_.fileUnnamed(id, yId, "cannot rename: No such file or directory");
    net_.state(id, kReceive, entity::TRANSFER_STATUS_FAILED, 0,
               entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND, 0, 10);
    EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_FAILED);

    // Only x's partial file survives, since only x is still listed under its name.
    EXPECT_TRUE(std::filesystem::exists(xPartial));
    EXPECT_FALSE(std::filesystem::exists(yPartial));
    const auto x =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming", 0, 10))
            .pagetransferitems();
    const auto y =
        ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming/d", 0, 10))
            .pagetransferitems();
    for (const auto& item : x.items()) {
        if (item.fileid() == xId) {
            EXPECT_TRUE(item.transfercompleted());
            EXPECT_EQ(item.localpath(), root + "/x.txt");
        }
    }
    ASSERT_EQ(y.items_size(), 1);
    EXPECT_FALSE(y.items(0).transfercompleted());
    // y, taken back out of the record, shows no location and is not completed.
    EXPECT_EQ(y.items(0).localpath(), "");
    std::ifstream log(std::filesystem::path(dirs_.logs) / "plimo-core.log");
    const std::string logged{std::istreambuf_iterator<char>(log), {}};
    // The failed rename leaves a line in the core's log file.
    EXPECT_NE(logged.find("could not be given their names"), std::string::npos);
}

// A received transfer that ends cancelled or failed takes away the folders it
// made that nothing arrived in, deepest first; a folder that holds a received
// file, or anything else, stays.
TEST_F(ReceiveTest, AnIncompleteEndRemovesOnlyTheEmptyFoldersItMade) {
    connectPeer();
    struct Case {
        const char* name;
        uint64_t id;
        bool xArrived;      // incoming/x.txt received and named before the end
        bool otherFileInD;  // a file of someone else's in incoming/d
        entity::TransferStatus end;
        bool rootStays;
        bool dStays;
    };
    // Each case is one ending, with what must remain: the root stays if any file is in it, and d
    // stays only when another file is in it.
    const Case cases[] = {
        {"failed, nothing arrived", 41, false, false, entity::TRANSFER_STATUS_FAILED, false, false},
        {"cancelled, nothing arrived", 42, false, false, entity::TRANSFER_STATUS_CANCELLED, false,
         false},
        {"failed after x arrived", 43, true, false, entity::TRANSFER_STATUS_FAILED, true, false},
        {"cancelled, another file in d", 44, false, true, entity::TRANSFER_STATUS_CANCELLED, true,
         true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const uint64_t id = offerFolder(each.id);
        ok(req::accept(id));
        const std::string root = dirs_.downloads + "/incoming-" + std::to_string(each.id);
        // The folders exist before the network reports them saved, so the transfer counts them as
        // made by it.
        fs::create_directories(root + "/d");
        net_.saved(id, dirs_.downloads.c_str(), root.c_str());
        if (each.xArrived) {
            // x gets content and is named, so it counts as a received file.
            std::ofstream(root + "/x.txt") << "xxxx";
            const auto items =
                ok(req::items(id, core2app::TRANSFER_CONTENT_CATEGORY_DIRECTORY_CHILD, "incoming",
                              0, 10))
                    .pagetransferitems();
            for (const auto& item : items.items()) {
                if (item.name() == "x.txt") {
                    net_.fileNamed(id, item.fileid(), (root + "/x.txt").c_str());
                }
            }
        }
        if (each.otherFileInD) {
            // A file the transfer never received keeps d, and so the root, in place.
            std::ofstream(root + "/d/notes.txt") << "mine";
        }
        if (each.end == entity::TRANSFER_STATUS_CANCELLED) {
            ASSERT_EQ(command(id, FFIRequest::kCancelReceiveFile).metadata().errcode(),
                      core2app::OK);
        } else {
            net_.state(id, kReceive, entity::TRANSFER_STATUS_FAILED, 0,
                       entity::TRANSFER_FAILED_REASON_ORIGINAL_FILE_NOT_FOUND, 0, 10);
        }
        EXPECT_EQ(record(id).status(), each.end);
        EXPECT_EQ(fs::exists(root), each.rootStays);
        EXPECT_EQ(fs::exists(root + "/d"), each.dStays);
        EXPECT_EQ(fs::exists(root + "/x.txt"), each.xArrived);
    }
    // The download folder itself is never removed.
    EXPECT_TRUE(fs::exists(dirs_.downloads));
}

// Counts within the throttle's interval are held back; the last one is still
// shown when the data then stops (a stalled link, data held on its way).
TEST_F(ReceiveTest, TheLastCountOfABurstIsShownWhenTheDataStops) {
    connectPeer();
    const uint64_t id = 60;
    offerFolder(id);
    ok(req::accept(id));
    // Seven counts in a burst, then nothing more is sent.
    for (uint64_t done = 1; done <= 7; ++done) {
        net_.progress(id, kReceive, done, 10);
    }
    // The held-back last count, 7 of 10, must still arrive as an event.
    const auto last = awaitEvent([&](const auto& e) {
        return e.receivedrecordchanged().transferid() == id &&
               e.receivedrecordchanged().has_runtimeprogress() &&
               e.receivedrecordchanged().runtimeprogress().transferredsize() == 7;
    });
    EXPECT_EQ(last.receivedrecordchanged().runtimeprogress().totalsize(), 10u);
}

TEST_F(ReceiveTest, LateProgressNeverRevivesAFinishedRecord) {
    connectPeer();
    struct End {
        entity::TransferStatus status;
        int reason;
    };
    const End ends[] = {
        {entity::TRANSFER_STATUS_COMPLETED, 0},
        {entity::TRANSFER_STATUS_CANCELLED, entity::TRANSFER_CANCELLED_REASON_CANCEL_BY_SENDER},
        {entity::TRANSFER_STATUS_FAILED, entity::TRANSFER_FAILED_REASON_DATA_CORRUPTED},
    };
    uint64_t id = 40;
    for (const auto& end : ends) {
        SCOPED_TRACE(entity::TransferStatus_Name(end.status));
        // Each round uses a fresh id: 41, 42, 43.
        offerFolder(++id);
        ok(req::accept(id));
        net_.progress(id, kReceive, 2, 10);
        net_.state(id, kReceive, end.status, 0, end.reason, 10, 10);
        settle();
        // The event count after the end; only events after it are checked.
        const size_t seen = core_.ports().events().size();

        // A count arriving after the end must neither change the status nor raise a progress
        // event.
        net_.progress(id, kReceive, 5, 10);
        settle();
        EXPECT_EQ(record(id).status(), end.status);
        const auto events = core_.ports().events();
        for (size_t i = seen; i < events.size(); ++i) {
            EXPECT_FALSE(events[i].receivedrecordchanged().transferid() == id &&
                         events[i].receivedrecordchanged().has_runtimeprogress());
        }
    }
}

TEST_F(ReceiveTest, AcceptingIntoAnUnusableDownloadFolderIsASystemError) {
    connectPeer();
    // A regular file as parent makes the download folder impossible to create.
    const std::string blocker = writeFile("not-a-folder", 1);
    CoreDirs dirs = dirs_;
    dirs.downloads = blocker + "/downloads";
    // The core is started again on the same harness with the altered folders, and the peer
    // connected again.
    core_.start(dirs);
    connectPeer();
    offerFolder(55);
    const auto reply = core_.call(req::accept(55));
    EXPECT_EQ(reply.metadata().errcode(), core2app::SYSTEM_ERROR);
    EXPECT_NE(errInfo(reply).find("download folder"), std::string::npos) << errInfo(reply);
    // A failed accept leaves the record pending.
    EXPECT_EQ(record(55).status(), entity::TRANSFER_STATUS_PENDING);
}

TEST_F(ReceiveTest, EveryNetworkErrorKindHasItsOwnErrorCode) {
    // By number of the network's error kinds: the caller's mistakes are
    // parameter errors, this device's trouble (a full disk above all) is not.
    struct Case {
        int32_t networkError;
        const char* what;
        core2app::FFIErrorCode expected;
    };
    const Case cases[] = {
        {1, "invalid argument", core2app::PARAM_ERROR},
        {2, "unknown transfer", core2app::PARAM_ERROR},
        {3, "invalid state", core2app::PARAM_ERROR},
        {4, "not connected", core2app::SYSTEM_ERROR},
        {5, "no space", core2app::SYSTEM_ERROR},
        {6, "input/output error", core2app::SYSTEM_ERROR},
    };
    connectPeer();
    uint64_t id = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        offerFolder(++id);
        // Only the next network command fails, with the given error kind.
        net_.failNext(c.networkError);
        const auto reply = core_.call(req::accept(id));
        EXPECT_EQ(reply.metadata().errcode(), c.expected);
        EXPECT_NE(errInfo(reply).find("scripted failure"), std::string::npos) << errInfo(reply);
        // The refused accept leaves every record pending.
        EXPECT_EQ(record(id).status(), entity::TRANSFER_STATUS_PENDING);
    }
}

TEST_F(ReceiveTest, ClipboardTextTravelsBothWays) {
    connectPeer();
    // The clipboard text arrives from the peer with its time stamp.
    net_.clipboard(kPeer, "hello there", 1234);
    const auto event = awaitEvent([](const auto& e) { return e.has_clipboardtextreceived(); });
    EXPECT_EQ(event.clipboardtextreceived().sourcedeviceid(), kDevice);
    EXPECT_EQ(event.clipboardtextreceived().sourcedevicename(), "Laptop");
    EXPECT_EQ(event.clipboardtextreceived().text(), "hello there");
    EXPECT_EQ(event.clipboardtextreceived().timestampms(), 1234);

    FFIRequest send;
    send.mutable_sendclipboardtext()->set_destdeviceid(kDevice);
    send.mutable_sendclipboardtext()->set_text("back at you");
    ok(send);
    // The network's command log shows the peer name and the text sent.
    EXPECT_NE(net_.commands().find("clipboard peer-a back at you"), std::string::npos);
}

}  // namespace
}  // namespace plimo::tests
