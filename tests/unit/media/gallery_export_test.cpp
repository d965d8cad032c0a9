/*
 * Tests for saving received media to the gallery. The tests cover an item's JSON form, the
 * repository that keeps items as one JSON object in settings, and the default permission and write
 * actions backed by an unavailable photo library. They also cover the outcome counts of a save,
 * the manifest loader that pages media from the core, and the controller tying these together.
 * FakePages answers the loader's page requests in order, and await runs each coroutine to
 * completion.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/storage/settings_store.h"
#include "core2app/ffi.pb.h"
#include "media/gallery_export/gallery_export_coordinator.h"
#include "media/gallery_export/gallery_write_actions.h"
#include "media/gallery_export/receive_gallery_export_controller.h"
#include "media/preview/receive_record_helper.h"
#include "unit/media/media_fixtures.h"

using media_fixtures::await;
using namespace core2app_entity;

namespace {

ReceiveGalleryExportItem savedItem(const QString& transfer, const QString& file,
                                   ReceiveGalleryExportStatus status, int64_t updatedAt) {
    ReceiveGalleryExportItem item;
    item.transferId = transfer;
    item.fileId = file;
    item.localPath = u"/r/" + file + u".jpg";
    item.fileName = file + u".jpg";
    item.kind = PreviewEntryKind::image;
    item.status = status;
    item.updatedAt = updatedAt;
    return item;
}

// Writes items the way the repository reads them: one compact JSON object keyed by each item's
// key, stored under kItems. Items with the same key overwrite each other.
void store(SettingsStore& settings, const QList<ReceiveGalleryExportItem>& items) {
    QJsonObject all;
    for (const auto& item : items) {
        all.insert(item.key(), item.toJson());
    }
    settings.setValue(ReceiveGalleryExportRepository::kItems,
                      QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
}

TEST(GalleryExportItem, JsonRoundTripAndLenientReading) {
    ReceiveGalleryExportItem item = savedItem(QStringLiteral("7"), QStringLiteral("3"),
                                              ReceiveGalleryExportStatus::savedDynamic, 42);
    item.isLivePhoto = true;
    item.pairedVideoPath = QStringLiteral("/r/3.mov");
    // The round trip must give back an equal item, live-photo fields included. An item with no
    // error writes no "error" key.
    EXPECT_EQ(ReceiveGalleryExportItem::fromJson(item.toJson()), item);
    EXPECT_FALSE(item.toJson().contains(QStringLiteral("error")));

    // Loose values are tolerated: an unknown kind becomes file, the string "true" is not a bool,
    // non-numeric updatedAt reads as 0, and a numeric fileId becomes the string "3".
    QJsonObject loose = item.toJson();
    loose.insert(QStringLiteral("kind"), QStringLiteral("hologram"));
    loose.insert(QStringLiteral("isLivePhoto"), QStringLiteral("true"));
    loose.insert(QStringLiteral("updatedAt"), QStringLiteral("soon"));
    loose.insert(QStringLiteral("fileId"), 3);
    const auto read = ReceiveGalleryExportItem::fromJson(loose);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->kind, PreviewEntryKind::file);
    EXPECT_FALSE(read->isLivePhoto);
    EXPECT_EQ(read->updatedAt, 0);
    EXPECT_EQ(read->fileId, u"3");

    // An unknown status or a missing localPath makes the whole item unreadable.
    QJsonObject badStatus = item.toJson();
    badStatus.insert(QStringLiteral("status"), QStringLiteral("teleported"));
    EXPECT_FALSE(ReceiveGalleryExportItem::fromJson(badStatus).has_value());
    QJsonObject missing = item.toJson();
    missing.remove(QStringLiteral("localPath"));
    EXPECT_FALSE(ReceiveGalleryExportItem::fromJson(missing).has_value());
}

TEST(GalleryExportRepository, LoadsOnceDropsLegacyEntriesAndTheOldKey) {
    QTemporaryDir dir;
    const auto settings = SettingsStore::openFile(dir.path() + u"/prefs.ini");
    // A value under the old key, plus an item whose file id is "legacy", both present before the
    // first load.
    settings->setValue(ReceiveGalleryExportRepository::kLegacy, QStringLiteral("1,2"));
    store(*settings, {savedItem(QStringLiteral("1"), QStringLiteral("10"),
                                ReceiveGalleryExportStatus::saved, 1),
                      savedItem(QStringLiteral("1"), QStringLiteral("legacy"),
                                ReceiveGalleryExportStatus::saved, 1)});
    ReceiveGalleryExportRepository repository(settings.get());
    repository.load();
    // Only the item with file id "10" survives the load, and the old key is removed from the
    // settings.
    ASSERT_EQ(repository.all().size(), 1);
    EXPECT_EQ(repository.all()[0].fileId, u"10");
    EXPECT_FALSE(settings->find(ReceiveGalleryExportRepository::kLegacy).has_value());

    settings->setValue(ReceiveGalleryExportRepository::kItems, QStringLiteral("{not json"));
    // load() keeps its cached list until invalidate(). After that, unparsable JSON loads as an
    // empty list rather than failing.
    repository.load();  // already loaded: unchanged
    EXPECT_EQ(repository.all().size(), 1);
    repository.invalidate();
    repository.load();
    EXPECT_TRUE(repository.all().isEmpty());
}

TEST(GalleryExport, DesktopStandInsGrantAndSaveNothing) {
    UnavailablePhotoLibraryAccess library;
    GalleryWritePermission none(GalleryWritePermissionRequirement::none, &library);
    // With no permission requirement, inspect reports other yet isGranted is true. With the iOS
    // requirement and an unavailable library, the request is denied.
    EXPECT_EQ(await(none.inspect()), GalleryWriteAccess::other);
    EXPECT_TRUE(await(none.isGranted()));
    GalleryWritePermission ios(GalleryWritePermissionRequirement::iosPhotoLibrary, &library);
    EXPECT_EQ(await(ios.requestIfNeeded()), GalleryWriteAccess::denied);
    EXPECT_FALSE(canWrite(GalleryWriteAccess::restricted));
    EXPECT_EQ(toString(GalleryWriteAccess::iosLimited), u"GalleryWriteAccess.iosLimited");

    auto photos = GalleryWriteActions::photoManager();
    // Saving gives no asset id, and deleting answers with an error message naming the asset.
    EXPECT_FALSE(await(photos->saveImage(QStringLiteral("/a.jpg"), std::nullopt)).has_value());
    EXPECT_EQ(await(photos->deleteAsset(QStringLiteral("A1"))),
              u"gallery asset was not deleted: A1");

    int hooked = 0;
    // The hook counts calls. Across an empty save and a one-item save it runs once, and nothing is
    // saved.
    GalleryExportCoordinator coordinator([&hooked] { ++hooked; });
    EXPECT_TRUE(await(coordinator.save({})).outcomes.isEmpty());
    const auto result = await(coordinator.save({savedItem(
        QStringLiteral("1"), QStringLiteral("2"), ReceiveGalleryExportStatus::pending, 0)}));
    EXPECT_EQ(result.savedTotal(), 0);
    EXPECT_EQ(hooked, 1);
}

TEST(GallerySaveResult, CountsByOutcome) {
    using O = GallerySaveOutcome;
    const GallerySaveResult result{{O::savedImage, O::savedDynamic, O::savedStaticFallback,
                                    O::savedVideo, O::missing, O::failed}};
    // savedImage, savedDynamic and savedStaticFallback count as images (3). With one video that
    // makes 4 saved, and missing plus failed make 2 failures.
    EXPECT_EQ(result.savedImageCount(), 3);
    EXPECT_EQ(result.savedVideoCount(), 1);
    EXPECT_EQ(result.savedTotal(), 4);
    EXPECT_EQ(result.failedCount(), 2);
    EXPECT_FALSE(result.permissionDenied());
    EXPECT_TRUE((GallerySaveResult{{O::permissionDenied}}.permissionDenied()));
}

// Pages of a transfer's media, as the core would answer them.
struct FakePages {
    QList<core2app::Response_PageTransferItems> pages;
    QList<uint32_t> offsetsAsked;
    bool fail = false;

    // The lambda captures this, so the FakePages must outlive the loader. Each call records the
    // offset and checks that the loader asks for media in pages of 100. It answers with the next
    // page in call order, whatever the offset, and with a call failure when fail is set or the
    // pages run out.
    ReceiveRecordManifestLoader::PageTransferItems function() {
        return [this](core2app::Request_PageTransferItems request)
                   -> QCoro::Task<ReceiveRecordManifestLoader::PageResult> {
            offsetsAsked.append(request.offset());
            EXPECT_EQ(request.category(), core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
            EXPECT_EQ(request.pagesize(), 100u);
            if (fail || offsetsAsked.size() > pages.size()) {
                co_return CoreError(CoreErrorCode::callFailure);
            }
            co_return pages[offsetsAsked.size() - 1];
        };
    }
};

// One media node with a primary image resource and a paired video resource, whose file id is the
// primary's plus one and whose path uses backslashes.
core2app::TransferItemDetail mediaDetail(uint64_t mediaId, uint64_t primaryId,
                                         core2app::TransferMediaType type) {
    core2app::TransferItemDetail item;
    item.set_nodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    item.set_mediaid(mediaId);
    item.set_name("IMG_" + std::to_string(mediaId) + ".HEIC");
    item.set_size(500);
    item.set_mediatype(type);
    auto* primary = item.add_mediaresources();
    primary->set_fileid(primaryId);
    primary->set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
    primary->set_localpath("/r/primary.heic");
    auto* paired = item.add_mediaresources();
    paired->set_fileid(primaryId + 1);
    paired->set_role(TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO);
    paired->set_localpath("C:\\r\\paired.mov");
    return item;
}

TEST(ReceiveRecordManifestLoader, BuildsARecordFromEveryMediaPage) {
    FakePages fake;
    core2app::Response_PageTransferItems first;
    *first.add_items() = mediaDetail(1, 10, core2app::TRANSFER_MEDIA_TYPE_DYNAMIC_PHOTO);
    core2app::TransferItemDetail noPrimary;
    noPrimary.set_nodetype(TRANSFER_ITEM_NODE_TYPE_MEDIA);
    *first.add_items() = noPrimary;
    first.set_hasmore(true);
    first.set_nextoffset(2);
    first.set_mediacount(3);
    core2app::Response_PageTransferItems second;
    *second.add_items() = mediaDetail(2, 20, core2app::TRANSFER_MEDIA_TYPE_VIDEO);
    second.set_mediacount(2);
    fake.pages = {first, second};

    ReceiveRecordManifestLoader loader(fake.function());
    const auto record = await(loader.load(77));
    ASSERT_TRUE(record.has_value());
    // The second request uses the first page's next offset.
    EXPECT_EQ(fake.offsetsAsked, (QList<uint32_t>{0, 2}));
    EXPECT_EQ(record->transferid(), 77u);
    EXPECT_EQ(record->mediacount(), 3u);
    const auto& nodes = record->transferitemcontext().transferitemnodelist();
    // Three items give two nodes: the item without resources produces none.
    ASSERT_EQ(nodes.size(), 2);
    const auto& bundle = nodes[0].mediabundle();
    // The dynamic photo media type maps to the Android motion photo kind.
    EXPECT_EQ(bundle.mediakind(), TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO);
    EXPECT_EQ(bundle.resources(0).filenode().filename(), "IMG_1.HEIC");
    EXPECT_EQ(bundle.resources(0).filenode().filesize(), 500u);
    // The file name is the last component of the backslash path, while the primary resource takes
    // the item's name and size.
    EXPECT_EQ(bundle.resources(1).filenode().filename(), "paired.mov");
    EXPECT_EQ(nodes[1].mediabundle().mediakind(), TRANSFER_MEDIA_KIND_VIDEO);
    // Two resources per kept node give four file entries.
    EXPECT_EQ(record->receiverfilecontext().fileinfomap().size(), 4u);

    const PreviewData preview = ReceiveRecordHelper::getPreviewData(*record);
    EXPECT_EQ(preview.entries[0].localPath, u"/r/primary.heic");
    // Preview entries keep the resources' local paths as given.
    EXPECT_EQ(preview.entries[0].pairedVideoPath, u"C:\\r\\paired.mov");
}

TEST(ReceiveRecordManifestLoader, FailedOrStuckPagingGivesNone) {
    FakePages failing;
    failing.fail = true;
    EXPECT_FALSE(await(ReceiveRecordManifestLoader(failing.function()).load(1)).has_value());

    FakePages stuck;
    core2app::Response_PageTransferItems page;
    page.set_hasmore(true);
    // A page that claims more but points back to offset 0 would repeat forever. The loader stops
    // after the first request and returns nothing.
    page.set_nextoffset(0);
    stuck.pages = {page, page, page};
    EXPECT_FALSE(await(ReceiveRecordManifestLoader(stuck.function()).load(1)).has_value());
    EXPECT_EQ(stuck.offsetsAsked.size(), 1);
}

TEST(ReceiveGalleryExportController, RetrySavesNothingOnTheDesktopAndRefreshNotifiesChanges) {
    QTemporaryDir dir;
    const auto settings = SettingsStore::openFile(dir.path() + u"/prefs.ini");
    UnavailablePhotoLibraryAccess library;
    FakePages fake;
    core2app::Response_PageTransferItems page;
    *page.add_items() = mediaDetail(1, 10, core2app::TRANSFER_MEDIA_TYPE_IMAGE);
    page.set_mediacount(1);
    fake.pages = {page};
    // Settings, the photo library and the page function feed the controller, with the last field
    // left default.
    ReceiveGalleryExportController controller({settings.get(), &library, fake.function(), {}});

    QSignalSpy notices(&controller, &ReceiveGalleryExportController::notice);
    ReceiveRecord record;
    record.set_transferid(5);
    // Retry loads the manifest once but saves nothing on this library, reports false, emits no
    // notice and leaves nothing marked as saving.
    EXPECT_FALSE(await(controller.retryRecord(record)));
    EXPECT_EQ(fake.offsetsAsked.size(), 1);
    EXPECT_EQ(notices.size(), 0);
    EXPECT_FALSE(controller.isSavingTransfer(QStringLiteral("5")));
    EXPECT_FALSE(controller.isSaving());

    // One notifier per transfer id. Only the notifier of the transfer whose stored items changed
    // emits on refresh.
    auto* notifier = controller.listenableForTransfer(QStringLiteral("5"));
    auto* other = controller.listenableForTransfer(QStringLiteral("6"));
    QSignalSpy changed(notifier, &ReceiveGalleryTransferNotifier::changed);
    QSignalSpy otherChanged(other, &ReceiveGalleryTransferNotifier::changed);
    store(*settings, {savedItem(QStringLiteral("5"), QStringLiteral("10"),
                                ReceiveGalleryExportStatus::saved, 9)});
    controller.refresh();
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(otherChanged.size(), 0);
    EXPECT_TRUE(controller.isItemSaved(QStringLiteral("5"), QStringLiteral("10")));
    EXPECT_FALSE(controller.isItemSaved(QStringLiteral("5"), QStringLiteral("11")));
    // A second refresh over unchanged items emits nothing.
    controller.refresh();
    EXPECT_EQ(changed.size(), 1);  // same signature
}

}  // namespace
