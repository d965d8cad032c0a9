/*
 * Tests PreviewFacade: building PreviewData from receive and send records, cutting a folder's
 * local path out of its files' paths, rechecking which files still exist, warming up selection
 * previews and building detail thumbnails, plus PathExistenceCache. Helpers build protobuf
 * transfer nodes for files, folders and live-photo bundles, and addNode appends each one to a
 * record's item list. The file tests run in a fresh temporary directory whose cache subfolder
 * holds thumbnails.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core2app/entity/record.pb.h"
#include "media/preview/path_existence_cache.h"
#include "media/preview/preview_facade.h"
#include "support/fake_clock.h"
#include "unit/media/media_fixtures.h"

using namespace core2app_entity;
using media_fixtures::await;

namespace {

TransferItemNode fileNode(uint64_t id, const std::string& name, uint64_t size,
                          const std::string& preview = {}) {
    TransferItemNode node;
    node.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
    auto* file = node.mutable_filenode();
    file->set_fileid(id);
    file->set_filename(name);
    file->set_filesize(size);
    file->set_previewpath(preview);
    return node;
}

TransferItemNode dirNode(const std::string& name, uint64_t total) {
    TransferItemNode node;
    node.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_DIRECTORY);
    node.mutable_dirnode()->set_dirname(name);
    node.mutable_dirnode()->set_totalfilesize(total);
    return node;
}

// The video resource comes first and the image second, so the builder must pick the primary image
// by role, not by position; sizes 300 and 200 let tests check that the entry's size is their sum.
TransferItemNode livePhotoNode(uint64_t photoId, uint64_t videoId) {
    TransferItemNode node;
    node.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    auto* bundle = node.mutable_mediabundle();
    bundle->set_mediakind(TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO);
    bundle->set_displayname("IMG_1.HEIC");
    auto* video = bundle->add_resources();
    video->set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO);
    video->mutable_filenode()->set_fileid(videoId);
    video->mutable_filenode()->set_filesize(300);
    auto* photo = bundle->add_resources();
    photo->set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
    photo->mutable_filenode()->set_fileid(photoId);
    photo->mutable_filenode()->set_filesize(200);
    photo->mutable_filenode()->set_previewpath("/p/thumb.jpg");
    return node;
}

void addNode(ReceiveRecord& record, const TransferItemNode& node) {
    *record.mutable_transferitemcontext()->add_transferitemnodelist() = node;
}

TEST(PreviewFacadeBuild, EntriesFollowTheNodesAndMissingCountsAreCounted) {
    ReceiveRecord record;
    // a.txt's preview path is dropped: the expected entry has an empty previewPath and kind file.
    addNode(record, fileNode(1, "a.txt", 10, "/p/ignored.png"));
    addNode(record, fileNode(2, "photo.PNG", 20, "/p/photo.png"));
    addNode(record, dirNode("Trip", 100));
    addNode(record, livePhotoNode(7, 8));
    // A media bundle without a primary image and a file-typed node without its file member both
    // produce no entry, which leaves four.
    TransferItemNode bundleWithoutPrimary;
    bundleWithoutPrimary.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    bundleWithoutPrimary.mutable_mediabundle()->add_resources()->set_role(
        TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO);
    addNode(record, bundleWithoutPrimary);
    TransferItemNode typeWithoutMember;
    typeWithoutMember.set_transferitemnodetype(TRANSFER_ITEM_NODE_TYPE_FILE);
    addNode(record, typeWithoutMember);

    const PreviewData data = PreviewFacade::buildForReceive(record);
    ASSERT_EQ(data.entries.size(), 4);
    EXPECT_EQ(data.entries[0].kind, PreviewEntryKind::file);
    EXPECT_EQ(data.entries[0].previewPath, u"");
    EXPECT_EQ(data.entries[1].kind, PreviewEntryKind::image);
    EXPECT_EQ(data.entries[1].previewPath, u"/p/photo.png");
    EXPECT_EQ(data.entries[2].kind, PreviewEntryKind::directory);
    EXPECT_EQ(data.entries[2].size, 100);
    EXPECT_EQ(data.entries[2].localPath, u"");  // no receiver file context
    const PreviewEntry& live = data.entries[3];
    EXPECT_TRUE(live.isLivePhoto);
    EXPECT_EQ(live.kind, PreviewEntryKind::image);
    EXPECT_EQ(live.fileId, 7);
    // 200 + 300: the live photo entry sums the sizes of both resources.
    EXPECT_EQ(live.size, 500);
    EXPECT_FALSE(live.isLocalFileAvailable);
    EXPECT_FALSE(live.pairedVideoPath.has_value());

    // Counted: nodes with a file or folder member (the bundle is not counted).
    EXPECT_EQ(data.totalCount, 3);
    EXPECT_EQ(data.mediaCount, 2);
    EXPECT_EQ(data.fileCount, 1);
    EXPECT_EQ(data.directoryCount, 1);

    // Counts stored on the record win over computed ones; fileCount, not stored, stays computed.
    record.set_totalitemcount(9);
    record.set_mediacount(5);
    const PreviewData carried = PreviewFacade::buildForReceive(record);
    EXPECT_EQ(carried.totalCount, 9);
    EXPECT_EQ(carried.mediaCount, 5);
    EXPECT_EQ(carried.fileCount, 1);
}

TEST(PreviewFacadeBuild, LocalPathsComeFromTheFileContext) {
    SendRecord record;
    auto* items = record.mutable_transferitemcontext();
    *items->add_transferitemnodelist() = fileNode(1, "x.jpg", 1);
    *items->add_transferitemnodelist() = dirNode("Trip", 5);
    *items->add_transferitemnodelist() = livePhotoNode(7, 8);
    // Entries look up local paths by file id; the folder's path is cut from these file paths, and
    // id 8 supplies the paired video.
    auto& map = *record.mutable_senderfilecontext()->mutable_fileinfomap();
    map[1].set_localfilepath("/Users/a/Downloads/Trip/x.jpg");
    map[2].set_localfilepath("/Users/a/Downloads/Trip/sub/y.jpg");
    map[7].set_localfilepath("/m/IMG_1.HEIC");
    map[8].set_localfilepath("/m/IMG_1.MOV");

    const PreviewData data = PreviewFacade::buildForSend(record);
    ASSERT_EQ(data.entries.size(), 3);
    EXPECT_EQ(data.entries[0].localPath, u"/Users/a/Downloads/Trip/x.jpg");
    EXPECT_TRUE(data.entries[0].isLocalFileAvailable);
    EXPECT_EQ(data.entries[1].localPath, u"/Users/a/Downloads/Trip");
    EXPECT_FALSE(data.entries[1].isLocalFileAvailable);
    EXPECT_EQ(data.entries[2].pairedVideoPath, u"/m/IMG_1.MOV");
}

TEST(PreviewFacadeBuild, FolderPathIsCutFromTheFirstFittingPath) {
    const auto resolve = PreviewFacade::resolveDirectoryLocalPathFromFilePaths;
    // /Trip/x.jpg does not fit, so the second path is used, and it is cut after its first Trip
    // component, not its last.
    EXPECT_EQ(resolve(QStringLiteral("Trip"),
                      {QStringLiteral("/Trip/x.jpg"), QStringLiteral("/a/Trip/Trip/y.jpg")}),
              u"/a/Trip");
    // Backslash separators work too.
    EXPECT_EQ(resolve(QStringLiteral("Trip"), {QStringLiteral("C:\\u\\Trip\\x.jpg")}),
              u"C:\\u\\Trip");
    // An empty name, or one that appears in no path, gives an empty string.
    EXPECT_EQ(resolve(QString(), {QStringLiteral("/a/b/c")}), u"");
    EXPECT_EQ(resolve(QStringLiteral("Nope"), {QStringLiteral("/a/b/c")}), u"");
}

class PreviewFacadeFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::unique_ptr<PreviewFacade> makeFacade() {
        return std::make_unique<PreviewFacade>(
            PreviewThumbnailService::Options{dir_.path() + u"/cache", {}});
    }
    // With image true the file is an 80×60 PNG; otherwise it holds one byte.
    QString file(const QString& name, bool image = false) {
        const QString path = dir_.path() + u'/' + name;
        if (image) {
            media_fixtures::writeImage(path, {80, 60}, "png");
        } else {
            media_fixtures::writeBytes(path, "x");
        }
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PreviewFacadeFiles, RehydrateAnswersTheSameObjectWhenNothingChanged) {
    auto facade = makeFacade();
    PreviewData data;
    // The fifth and sixth fields are the local and preview paths, the seventh is availability.
    data.entries.append({1, QStringLiteral("a.png"), PreviewEntryKind::image, 1,
                         file(QStringLiteral("a.png")), file(QStringLiteral("t.png")), true, false,
                         std::nullopt});
    data.entries.append({2, QStringLiteral("b.txt"), PreviewEntryKind::file, 1,
                         file(QStringLiteral("b.txt")), QString(), true, false, std::nullopt});
    const PreviewDataPtr original = std::make_shared<const PreviewData>(data);
    // When every path checks out, the same pointer comes back, so pointer equality shows that
    // nothing changed.
    EXPECT_EQ(await(facade->rehydrateAvailability(original)), original);

    data.entries[1].localPath = dir_.path() + u"/missing.txt";
    data.entries[0].previewPath = dir_.path() + u"/missing.png";
    const PreviewDataPtr stale = std::make_shared<const PreviewData>(data);
    // Any change yields a new object: a missing preview path is cleared, a missing local file is
    // marked unavailable, and the counts carry over.
    const PreviewDataPtr fresh = await(facade->rehydrateAvailability(stale));
    ASSERT_NE(fresh, stale);
    EXPECT_EQ(fresh->entries[0].previewPath, u"");
    EXPECT_TRUE(fresh->entries[0].isLocalFileAvailable);
    EXPECT_FALSE(fresh->entries[1].isLocalFileAvailable);
    EXPECT_EQ(fresh->totalCount, stale->totalCount);
}

TEST_F(PreviewFacadeFiles, WarmupReportsAllMediaItemsLoadingAtOnceThenEachOutcome) {
    auto facade = makeFacade();
    QList<WarmupItem> items;
    for (int i = 0; i < 4; ++i) {
        // Four real PNGs, then a missing PNG and a non-media text file.
        items.append({file(u"p" + QString::number(i) + u".png", true), true});
    }
    items.append({dir_.path() + u"/gone.png", true});
    items.append({file(QStringLiteral("doc.txt")), false});

    struct Report {
        QString path;
        bool loading, failed;
        QString preview;
    };
    QList<QStringList> starts;
    QList<Report> reports;
    await(facade->warmupSelectionPreviews(
        items,
        [&](const QStringList& paths) {
            // The start callback must fire before any outcome.
            EXPECT_TRUE(reports.isEmpty());
            starts.append(paths);
        },
        [&](const QString& path, bool loading, bool failed, const QString& preview) {
            reports.append({path, loading, failed, preview});
        },
        QStringLiteral("selection")));

    ASSERT_EQ(starts.size(), 1);
    QStringList media;
    for (int i = 0; i < 5; ++i) {
        media.append(items[i].path);
    }
    // The start lists the five media items in order, the missing one included; the text file is
    // left out.
    EXPECT_EQ(starts[0], media);
    // One outcome per media item, none still loading; only the missing file fails, with an empty
    // preview.
    ASSERT_EQ(reports.size(), 5);
    int failed = 0;
    for (const Report& report : reports) {
        EXPECT_FALSE(report.loading);
        if (report.failed) {
            ++failed;
            EXPECT_EQ(report.path, items[4].path);
            EXPECT_EQ(report.preview, u"");
        } else {
            EXPECT_TRUE(QFile::exists(report.preview));
        }
    }
    EXPECT_EQ(failed, 1);
}

TEST_F(PreviewFacadeFiles, LocalMediaThumbnailOnlyForAvailableMedia) {
    auto facade = makeFacade();
    const QString image = file(QStringLiteral("a.png"), true);
    PreviewEntry entry{
        1,           QStringLiteral("a.png"), PreviewEntryKind::image, 1, image, {}, true, false,
        std::nullopt};
    // An available image yields a non-empty thumbnail path.
    EXPECT_FALSE(
        await(facade->buildPreviewForLocalMedia(entry, QStringLiteral("detail_1"))).isEmpty());

    PreviewEntry asFile = entry;
    asFile.kind = PreviewEntryKind::file;
    PreviewEntry unavailable = entry;
    unavailable.isLocalFileAvailable = false;
    PreviewEntry gone = entry;
    gone.localPath = dir_.path() + u"/gone.png";
    // A file kind, an unavailable flag, or a file missing on disk: each answers empty.
    for (const PreviewEntry& e : {asFile, unavailable, gone}) {
        EXPECT_EQ(await(facade->buildPreviewForLocalMedia(e, QStringLiteral("detail_2"))), u"");
    }
    // decodeCount 1: none of the three cases reached the decoder.
    EXPECT_EQ(facade->thumbnails().decodeCount(), 1);
}

TEST(PathExistenceCache, RemembersOnlyPositiveAnswersForTheTimeToLive) {
    QTemporaryDir dir;
    const QString path = dir.path() + u"/f";
    FakeClock clock;
    // Twenty-second time to live, measured on the fake clock.
    PathExistenceCache cache(std::chrono::seconds(20), clock);

    EXPECT_FALSE(await(cache.exists(QString())));
    EXPECT_FALSE(await(cache.exists(path)));
    media_fixtures::writeBytes(path, "x");
    EXPECT_TRUE(await(cache.exists(path)));  // a negative answer was not kept
    QFile::remove(path);
    // After 19 s the deleted file still counts as present; at 20 s the entry has expired and the
    // disk is checked again.
    clock.advance(std::chrono::seconds(19));
    EXPECT_TRUE(await(cache.exists(path)));  // still remembered
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(await(cache.exists(path)));
    EXPECT_TRUE(await(cache.exists(dir.path())));  // a folder exists too
}

}  // namespace
