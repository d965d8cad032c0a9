// The media grid's rows: tiles added to the media model fill the last row and add rows without
// starting the list over (a list starting over makes every row again), and a row's tile
// objects follow the tiles' data.
#include <QPointer>
#include <QSignalSpy>

#include "detail/detail_thumbnail_provider.h"
#include "detail/transfer_detail_media_rows.h"
#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;

namespace {

// Makes media-only page items named p<first>.jpg onward, with the relative path equal to the name;
// photos(2, 1) gives one item, p2.jpg.
QList<transfer_detail::Item> photos(int first, int count) {
    QList<transfer_detail::Item> items;
    for (int i = first; i < first + count; ++i) {
        transfer_detail::Item item;
        item.name = u"p"_s + QString::number(i) + u".jpg"_s;
        item.relativePath = item.name;
        item.media = true;
        items.append(item);
    }
    return items;
}

// "<first>+<tileCount>" per row.
QStringList rowsOf(const TransferDetailMediaRows& rows) {
    // One entry per row, read through the row model's own roles, so the checks see what a view
    // would see.
    QStringList out;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QModelIndex at = rows.index(row);
        out.append(at.data(TransferDetailMediaRows::FirstRole).toString() + u'+' +
                   at.data(TransferDetailMediaRows::TileCountRole).toString());
    }
    return out;
}

struct MediaRowsTest : ::testing::Test {
    // The scheduler's builder answers an empty path at once, so these tests never wait on real
    // thumbnails.
    DetailPreviewScheduler scheduler{
        u"rows"_s, [](PreviewEntry, QString) -> QCoro::Task<QString> { co_return QString(); }};
    TransferDetailMediaModel media{scheduler};
    TransferDetailMediaRows rows;
    // The tester watches every change of the row model and fails the test at the first
    // inconsistent signal or count.
    QAbstractItemModelTester tester{&rows, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

}  // namespace

TEST_F(MediaRowsTest, PagesFillTheLastRowThenAddRowsWithoutStartingOver) {
    struct Case {
        const char* name;
        int columns;
        QList<int> pages;  // tiles per page, appended in turn
        QStringList expected;
        int changedRows;  // last rows that took more tiles
    };
    // Worked through the first case: with three columns a page of 4 gives rows 0+3 and 3+1; the
    // next 4 grow row 1 to 3 (one change) and add 6+2; the last 1 grows row 2 to 3 (a second
    // change), hence 2. Pages that end on a row edge change no row.
    const Case cases[] = {
        {"pages that end inside a row", 3, {4, 4, 1}, {u"0+3"_s, u"3+3"_s, u"6+3"_s}, 2},
        {"pages that end with a row", 2, {2, 4}, {u"0+2"_s, u"2+2"_s, u"4+2"_s}, 0},
        {"a page within the last row", 4, {1, 2}, {u"0+3"_s}, 1},
        {"one column", 1, {2, 1}, {u"0+1"_s, u"1+1"_s, u"2+1"_s}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty model and sets its spies after attaching, so signals from
        // earlier cases are not counted.
        media.clear();
        rows.setSource(&media);
        rows.setColumns(c.columns);
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        int added = 0;
        for (int count : c.pages) {
            media.append(photos(added, count));
            added += count;
        }
        EXPECT_EQ(rowsOf(rows), c.expected);
        EXPECT_EQ(rows.tileCount(), added);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(changed.count(), c.changedRows);
        // The next case clears the media model while no source is attached, then attaches it
        // again.
        rows.setSource(nullptr);
    }
}

TEST_F(MediaRowsTest, NewColumnsOrClearedTilesStartOver) {
    rows.setSource(&media);
    rows.setColumns(4);
    media.append(photos(0, 10));
    EXPECT_EQ(rowsOf(rows), (QStringList{u"0+4"_s, u"4+4"_s, u"8+2"_s}));
    // Ten tiles in one column give ten rows.
    rows.setColumns(0);  // taken as one
    EXPECT_EQ(rows.columns(), 1);
    EXPECT_EQ(rows.rowCount(), 10);
    rows.setColumns(5);
    EXPECT_EQ(rowsOf(rows), (QStringList{u"0+5"_s, u"5+5"_s}));
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    // Clearing the tiles is the one change here that resets the rows, and it drops every tile
    // object.
    media.clear();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.tileCount(), 0);
    EXPECT_EQ(rows.tileAt(0), nullptr);
    media.append(photos(0, 3));
    EXPECT_EQ(rowsOf(rows), (QStringList{u"0+3"_s}));
}

TEST_F(MediaRowsTest, TileObjectsFollowTheirTilesData) {
    rows.setSource(&media);
    rows.setColumns(2);
    media.append(photos(0, 3));
    // Indexes outside 0..tileCount-1, on either side, give null.
    EXPECT_EQ(rows.tileAt(3), nullptr);
    EXPECT_EQ(rows.tileAt(-1), nullptr);
    TransferDetailMediaTile* tile = rows.tileAt(2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->name(), u"p2.jpg"_s);
    EXPECT_EQ(tile->tileKey(), u"transfer-detail-media-item-p2.jpg"_s);
    EXPECT_EQ(tile->thumbnail(), QString());
    EXPECT_EQ(tile->thumbnailId(), QString());

    QSignalSpy changed(tile, &TransferDetailMediaTile::changed);
    // The replacement keeps the name p2.jpg but turns the tile into a video with a preview path.
    transfer_detail::Item moved = photos(2, 1).front();
    moved.video = true;
    moved.previewPath = u"/cache/p2.png"_s;
    media.replaceItem(2, moved);
    // Events are drained before the tile is read.
    task_runner::drainEvents();
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(tile->isVideo());
    EXPECT_EQ(tile->thumbnail(), u"/cache/p2.png"_s);
    EXPECT_EQ(tile->thumbnailId(), DetailThumbnailProvider::thumbnailId(u"/cache/p2.png"_s));
    // The neighbouring tile's object must be left untouched.
    EXPECT_EQ(rows.tileAt(1)->thumbnail(), QString()) << "only its own tile changed";

    QPointer<TransferDetailMediaTile> gone(tile);
    media.clear();
    task_runner::drainEvents();
    // Deferred deletes are sent explicitly; a QPointer turns null only once its object is
    // destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull()) << "a cleared model's tiles go";
}
