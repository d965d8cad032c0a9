// What the page keeps of each entry the core sends: kinds, live photos and their paired videos,
// and numbers the schema does not list.
#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;

namespace {

// Builds one media resource with the given role and local path; the live photo case below stacks
// several of these to show which paired video the page picks.
core2app::TransferMediaResourceDetail resource(core2app_entity::TransferMediaResourceRole role,
                                               const std::string& localPath) {
    core2app::TransferMediaResourceDetail detail;
    detail.set_role(role);
    detail.set_localpath(localPath);
    return detail;
}

}  // namespace

TEST(DetailItems, KindsLivePhotosAndPairedVideosAsThePageReadsThem) {
    using namespace core2app_entity;
    struct Case {
        const char* name;
        Item detail;
        bool folder, media, video, live;
        QString pairedVideo;
    };
    // Media type 99 and node type 42 are cast past the listed enum values; the case expects such
    // an item to read as neither folder, media, video nor live.
    Item unlisted = mediaItem(u"odd.bin"_s, u"/dl/odd.bin"_s);
    unlisted.set_mediatype(static_cast<core2app::TransferMediaType>(99));
    unlisted.set_nodetype(static_cast<TransferItemNodeType>(42));
    Item live =
        mediaItem(u"live.heic"_s, u"/dl/live.heic"_s, core2app::TRANSFER_MEDIA_TYPE_DYNAMIC_PHOTO);
    live.set_sourcemediakind(TRANSFER_MEDIA_KIND_IOS_LIVE_PHOTO);
    *live.add_mediaresources() = resource(TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE, "/dl/a.heic");
    *live.add_mediaresources() = resource(TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO, "");
    *live.add_mediaresources() = resource(TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO, "/dl/a.mov");
    *live.add_mediaresources() = resource(TRANSFER_MEDIA_RESOURCE_ROLE_PAIRED_VIDEO, "/dl/b.mov");
    // A motion photo source kind makes an item live even with no paired video resource, so its
    // paired path stays empty.
    Item motion = mediaItem(u"motion.jpg"_s, u"/dl/motion.jpg"_s);
    motion.set_sourcemediakind(TRANSFER_MEDIA_KIND_ANDROID_MOTION_PHOTO);
    Item stillWithVideoKind = mediaItem(u"still.jpg"_s, u"/dl/still.jpg"_s);
    stillWithVideoKind.set_sourcemediakind(TRANSFER_MEDIA_KIND_VIDEO);
    Item unlistedKind = mediaItem(u"k.jpg"_s, u"/dl/k.jpg"_s);
    // A kind value that is not among the listed ones must not count as live, while the item still
    // counts as media.
    unlistedKind.set_sourcemediakind(static_cast<TransferMediaKind>(3 + 64));

    const Case cases[] = {
        {"file", fileItem(u"a.txt"_s), false, false, false, false, {}},
        {"folder", folderItem(u"docs"_s, 3), true, false, false, false, {}},
        {"image", mediaItem(u"p.jpg"_s), false, true, false, false, {}},
        {"video",
         mediaItem(u"v.mp4"_s, {}, core2app::TRANSFER_MEDIA_TYPE_VIDEO),
         false,
         true,
         true,
         false,
         {}},
        {"unlisted numbers read as unknown", unlisted, false, false, false, false, {}},
        {"live photo", live, false, true, false, true, u"/dl/a.mov"_s},
        {"motion photo", motion, false, true, false, true, {}},
        {"a video source is not live", stillWithVideoKind, false, true, false, false, {}},
        {"an unlisted source kind is not live", unlistedKind, false, true, false, false, {}},
    };
    // Each case is checked twice: on the page item made from the core's entry, and on the preview
    // entry built from that page item.
    for (const Case& c : cases) {
        const transfer_detail::Item item = pageItem(c.detail);
        EXPECT_EQ(item.folder, c.folder) << c.name;
        EXPECT_EQ(item.media, c.media) << c.name;
        EXPECT_EQ(item.video, c.video) << c.name;
        EXPECT_EQ(item.live, c.live) << c.name;
        EXPECT_EQ(item.pairedVideoPath, c.pairedVideo) << c.name;

        const PreviewEntry entry = transfer_detail::previewEntryFromTransferItem(item);
        // Only video items give a video preview entry; files, folders and unknown items all map to
        // the image kind.
        EXPECT_EQ(entry.kind, c.video ? PreviewEntryKind::video : PreviewEntryKind::image)
            << c.name;
        EXPECT_EQ(entry.isLivePhoto, c.live) << c.name;
        // An empty paired path must come out as no value at all, never as an empty string.
        EXPECT_EQ(entry.pairedVideoPath,
                  c.pairedVideo.isEmpty() ? std::nullopt : std::optional(c.pairedVideo))
            << c.name;
    }
}

TEST(DetailItems, NamesPathsAndSizesPassThroughUnchanged) {
    // The name mixes accented and CJK letters, and the size 2^40 + 7 = 1099511627783 needs more
    // than 32 bits.
    Item detail = fileItem(u"docs/r\u00e9sum\u00e9 \u6587.pdf"_s,
                           u"/dl/docs/r\u00e9sum\u00e9 \u6587.pdf"_s, (uint64_t{1} << 40) + 7);
    // UINT64_MAX checks that the id keeps every bit, with no narrowing or sign change.
    detail.set_fileid(UINT64_MAX);
    detail.set_previewpath("/cache/p.png");
    detail.set_transfercompleted(false);
    const transfer_detail::Item item = pageItem(detail);
    // The name is the last segment of the relative path "docs/…", while the relative and local
    // paths stay whole.
    EXPECT_EQ(item.name, u"r\u00e9sum\u00e9 \u6587.pdf"_s);
    EXPECT_EQ(item.relativePath, u"docs/r\u00e9sum\u00e9 \u6587.pdf"_s);
    EXPECT_EQ(item.localPath, u"/dl/docs/r\u00e9sum\u00e9 \u6587.pdf"_s);
    EXPECT_EQ(item.previewPath, u"/cache/p.png"_s);
    EXPECT_EQ(item.size, (uint64_t{1} << 40) + 7);
    EXPECT_EQ(item.fileId, UINT64_MAX);
    EXPECT_FALSE(item.transferCompleted);
    EXPECT_EQ(pageItem(folderItem(u"docs"_s, 12)).directoryFileCount, 12u);
}
