/*
 * Tests transferPreviewLayout, which turns preview data into a preview section. The data holds
 * entries, each with a kind, size and optional thumbnail path, plus total media, file and
 * directory counts. The section has a row of media tiles, file and folder lists with counts of
 * what the preview leaves out, and gap flags between parts. The entry and media helpers build the
 * inputs. A final table checks TransferExpandPolicy::compute against fixed expected results.
 */
#include "transfer_preview_layout.h"

#include <gtest/gtest.h>

namespace {

// Size defaults to 10 bytes, and an empty previewPath means the entry has no thumbnail.
PreviewEntry entry(int64_t id, PreviewEntryKind kind, const QString& name, int64_t size = 10,
                   const QString& previewPath = {}) {
    PreviewEntry e;
    e.fileId = id;
    e.kind = kind;
    e.name = name;
    e.size = size;
    e.previewPath = previewPath;
    return e;
}

// Thumbnailed entries take ids from 0, alternate image (even) and video (odd), and point at
// /thumbs/<i>.png. Entries without thumbnails are images with ids from 100.
PreviewData media(int withThumbnails, int withoutThumbnails, int64_t mediaCount) {
    PreviewData data;
    for (int i = 0; i < withThumbnails; ++i) {
        data.entries.push_back(entry(i, i % 2 ? PreviewEntryKind::video : PreviewEntryKind::image,
                                     QStringLiteral("m%1.jpg").arg(i), 10,
                                     QStringLiteral("/thumbs/%1.png").arg(i)));
    }
    for (int i = 0; i < withoutThumbnails; ++i) {
        data.entries.push_back(entry(100 + i, PreviewEntryKind::image, QStringLiteral("n.jpg")));
    }
    data.mediaCount = mediaCount;
    return data;
}

TEST(TransferPreviewLayoutTest, MediaRowShowsFourTilesAndCountsTheRestOnTheFourth) {
    struct Case {
        int withThumbnails, withoutThumbnails;
        int64_t mediaCount;
        int tiles;
        int64_t overlay;
    };
    // With ten media and four tiles the overlay is 10 - 4 = 6. With only two tiles there is no
    // fourth tile, so there is no overlay. In {1, 3, 4} the three thumbnail-less images are
    // dropped because one entry has a thumbnail.
    const std::vector<Case> cases = {
        {10, 0, 10, 4, 6},                   // four tiles, the fourth covered by +6
        {2, 0, 10, 2, 0},                    // two tiles, no overlay: only the fourth tile counts
        {4, 0, 4, 4, 0},   {1, 3, 4, 1, 0},  // media without a thumbnail are not shown
        {0, 3, 3, 3, 0},                     // unless none has one: then each shows its icon
    };
    for (const Case& c : cases) {
        const auto layout =
            transferPreviewLayout(media(c.withThumbnails, c.withoutThumbnails, c.mediaCount));
        EXPECT_EQ(layout.tiles.size(), c.tiles);
        EXPECT_EQ(layout.overlayCount, c.overlay);
    }
    const auto layout = transferPreviewLayout(media(3, 0, 3));
    // A tile's path is its file id as text, so entry 1 gives "1"; odd entries from the media
    // helper are videos.
    EXPECT_EQ(layout.tiles[1].path, QStringLiteral("1"));
    EXPECT_EQ(layout.tiles[1].previewPath, QStringLiteral("/thumbs/1.png"));
    EXPECT_TRUE(layout.tiles[1].video);
    EXPECT_FALSE(layout.tiles[0].video);
}

TEST(TransferPreviewLayoutTest, ListsEveryEntryAndAMoreRowForWhatThePreviewLacks) {
    PreviewData data;
    for (int i = 0; i < 5; ++i) {
        data.entries.push_back(entry(i, PreviewEntryKind::file, QStringLiteral("f%1.txt").arg(i)));
    }
    data.fileCount = 12;
    auto layout = transferPreviewLayout(data);
    EXPECT_EQ(layout.files.size(), 5);
    // The more row counts the file total beyond the listed entries: 12 - 5 = 7.
    EXPECT_EQ(layout.moreFiles, 7);
    EXPECT_TRUE(layout.folders.isEmpty());
    EXPECT_FALSE(layout.mediaGap());
    EXPECT_FALSE(layout.folderGap());

    // A total below the listed count is clamped: 3 - 5 gives no more row, and all five entries
    // stay listed.
    data.fileCount = 3;  // fewer than listed: everything, no more row
    layout = transferPreviewLayout(data);
    EXPECT_EQ(layout.files.size(), 5);
    EXPECT_EQ(layout.moreFiles, 0);
}

TEST(TransferPreviewLayoutTest, RowsCarryIdentitySizeAndIcon) {
    PreviewData data;
    // Entries are split by kind: two files and one folder. directoryCount 3 leaves 3 - 1 = 2 more
    // folders.
    data.entries = {entry(9, PreviewEntryKind::file, QStringLiteral("big.mov"), 1610612736),
                    entry(4, PreviewEntryKind::directory, QStringLiteral("Photos"), 0),
                    entry(5, PreviewEntryKind::file, QStringLiteral("notes.xyz"), 1)};
    data.fileCount = 2;
    data.directoryCount = 3;
    const auto layout = transferPreviewLayout(data);
    ASSERT_EQ(layout.files.size(), 2);
    // The key joins id, name, size and whether the entry is a directory, separated by colons.
    EXPECT_EQ(layout.files[0].key, QStringLiteral("9:big.mov:1610612736:false"));
    EXPECT_EQ(layout.files[0].sizeText, QStringLiteral("1.50 GB"));
    ASSERT_EQ(layout.folders.size(), 1);
    EXPECT_EQ(layout.folders[0].key, QStringLiteral("4:Photos:0:true"));
    EXPECT_TRUE(layout.folders[0].directory);
    EXPECT_EQ(layout.moreFolders, 2);
    EXPECT_TRUE(layout.folderGap());
    EXPECT_FALSE(layout.mediaGap());
}

// A video whose still frame could not be made keeps its place as a tile with its icon, name and
// size; an image without a thumbnail stays out.
TEST(TransferPreviewLayoutTest, AVideoWithoutAStillFrameShowsItsIconNameAndSize) {
    PreviewData data;
    // 2 << 20 is 2097152 bytes, shown as "2.0 MB". The video without a still frame keeps its tile,
    // while b.heic is dropped because other media have thumbnails, so three tiles remain.
    data.entries = {entry(1, PreviewEntryKind::image, QStringLiteral("a.jpg"), 10, u"/t/a.png"_qs),
                    entry(2, PreviewEntryKind::video, QStringLiteral("clip.mkv"), 2 << 20),
                    entry(3, PreviewEntryKind::image, QStringLiteral("b.heic")),
                    entry(4, PreviewEntryKind::video, QStringLiteral("c.mp4"), 10, u"/t/c.jpg"_qs)};
    data.mediaCount = 4;
    const auto layout = transferPreviewLayout(data);
    ASSERT_EQ(layout.tiles.size(), 3);
    EXPECT_EQ(layout.tiles[1].path, QStringLiteral("1"));
    EXPECT_TRUE(layout.tiles[1].previewPath.isEmpty());
    EXPECT_TRUE(layout.tiles[1].video);
    EXPECT_EQ(layout.tiles[1].icon, QStringLiteral("file-video"));
    EXPECT_EQ(layout.tiles[1].name, QStringLiteral("clip.mkv"));
    EXPECT_EQ(layout.tiles[1].sizeText, QStringLiteral("2.0 MB"));
    EXPECT_EQ(layout.tiles[2].previewPath, QStringLiteral("/t/c.jpg"));
    EXPECT_EQ(layout.overlayCount, 0);
}

TEST(TransferPreviewLayoutTest, EmptyPreviewHasNoSection) {
    EXPECT_TRUE(transferPreviewLayout(PreviewData{}).isEmpty());
}

// A photo offered and rejected keeps no thumbnail: its card still shows it, by its icon, name and
// size.
TEST(TransferPreviewLayoutTest, MediaWithoutAnyThumbnailShowTheirIconsNamesAndSizes) {
    PreviewData rejected;
    // 3 << 20 bytes is shown as "3.0 MB". As the only media entry and without a thumbnail, it
    // still gets a tile with the generic image icon.
    rejected.entries = {entry(1, PreviewEntryKind::image, QStringLiteral("beach.jpg"), 3 << 20)};
    rejected.mediaCount = 1;
    const auto layout = transferPreviewLayout(rejected);
    ASSERT_EQ(layout.tiles.size(), 1);
    EXPECT_TRUE(layout.tiles[0].previewPath.isEmpty());
    EXPECT_EQ(layout.tiles[0].icon, QStringLiteral("image"));
    EXPECT_EQ(layout.tiles[0].name, QStringLiteral("beach.jpg"));
    EXPECT_EQ(layout.tiles[0].sizeText, QStringLiteral("3.0 MB"));
}

TEST(TransferPreviewLayoutTest, ExpandPolicy) {
    const TransferExpandPolicy policy;
    struct Case {
        int64_t total;
        bool expanded;
        int64_t media;
        bool includeFileHidden;
        TransferExpandComputed expected;
    };
    // Only the collapsed row with total 5 and 10 media yields a split result; expanded, smaller or
    // media-free rows return the total with zeros.
    const std::vector<Case> cases = {
        {5, false, 10, true, {3, 6, 2}},
        {5, true, 10, true, {5, 0, 0}},
        {2, false, 3, true, {2, 0, 0}},
        {7, false, 0, false, {7, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(policy.compute(c.total, c.expanded, c.media, c.includeFileHidden), c.expected);
    }
}

}  // namespace
