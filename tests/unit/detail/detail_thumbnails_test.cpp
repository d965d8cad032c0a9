// The detail page's thumbnails: the scheduler's limit of three builds and its memo, the media
// tiles' answers, and real thumbnails from the preview facade.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "detail/detail_thumbnail_provider.h"
#include "media/preview/preview_facade.h"
#include "support/fake_clock.h"
#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;

namespace {

// Media items m0.jpg, m1.jpg, … with local paths <folder>/m<i>.jpg; the viewport test reads the
// index back out of that path.
QList<Item> numberedMedia(int count, const QString& folder = u"/dl"_s) {
    QList<Item> items;
    for (int i = 0; i < count; ++i) {
        items.append(mediaItem(u"m"_s + QString::number(i) + u".jpg"_s,
                               folder + u"/m"_s + QString::number(i) + u".jpg"_s));
    }
    return items;
}

// A 320×200 single-colour PNG; the real thumbnail test checks its result's longer side against
// this 320.
void writeImage(const QString& path, QColor color = Qt::darkCyan) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG"));
}

}  // namespace

// Each test owns a manual builder that records every build and answers only when told; TearDown
// answers all that remain and drains events, so no request is still waiting when the fixture goes.
class SchedulerTest : public ::testing::Test {
protected:
    void TearDown() override {
        thumbnails.finishAll();
        task_runner::drainEvents();
    }

    ManualThumbnails thumbnails;
    // The session id for 42 is transfer_detail_42, as the first test checks on the first build.
    DetailPreviewScheduler scheduler{DetailPreviewScheduler::sessionIdFor(42),
                                     thumbnails.builder()};
};

TEST_F(SchedulerTest, RunsAtMostThreeBuildsAndStartsTheNextWhenOneEnds) {
    const auto items = numberedMedia(10);
    std::vector<std::shared_ptr<task_runner::Outcome<QString>>> answers;
    for (const auto& item : items) {
        answers.push_back(task_runner::start(scheduler.resolve(pageItem(item))));
    }
    // The builder's open builds and the scheduler's own counts agree: three running and seven
    // queued out of ten different items.
    EXPECT_EQ(thumbnails.running, 3);
    EXPECT_EQ(scheduler.runningCount(), 3);
    EXPECT_EQ(scheduler.queuedCount(), 7);
    ASSERT_EQ(thumbnails.builds.size(), 3u);
    EXPECT_EQ(thumbnails.builds[0].sessionId, u"transfer_detail_42"_s);
    EXPECT_EQ(thumbnails.builds[0].entry.localPath, u"/dl/m0.jpg"_s);

    // Ending the second build answers its own request and starts the fourth item's, m3, so waiting
    // builds start in request order.
    thumbnails.finish(1, u"/cache/m1.png"_s);
    task_runner::drainEvents();
    EXPECT_EQ(answers[1]->value, u"/cache/m1.png"_s);
    EXPECT_EQ(thumbnails.builds.size(), 4u) << "the fourth starts when one ends";
    EXPECT_EQ(thumbnails.builds[3].entry.localPath, u"/dl/m3.jpg"_s) << "in request order";
    EXPECT_EQ(scheduler.runningCount(), 3);

    // However the builds end, never more than three at once.
    for (size_t i = 0; i < 10; ++i) {
        if (!thumbnails.builds[i].done->done) {
            thumbnails.finish(i, i % 2 == 0 ? QString() : u"/cache/x"_s + QString::number(i));
        }
        task_runner::drainEvents();
        EXPECT_LE(thumbnails.running, 3);
        EXPECT_LE(scheduler.runningCount(), 3);
    }
    EXPECT_EQ(thumbnails.builds.size(), 10u);
    for (const auto& answer : answers) {
        EXPECT_TRUE(answer->value.has_value());
    }
}

// A preview file already on disk is returned as it is; an item with no local path, a non-media
// item, and a non-media item whose preview file is gone all give an empty answer.
TEST_F(SchedulerTest, AnExistingPreviewOrAnItemWithoutSourceNeedsNoBuild) {
    QTemporaryDir dir;
    const QString preview = dir.filePath(u"p.png"_s);
    writeImage(preview);
    Item withPreview = mediaItem(u"a.jpg"_s, u"/dl/a.jpg"_s);
    withPreview.set_previewpath(preview.toStdString());
    Item noLocal = mediaItem(u"b.jpg"_s);
    Item notMedia = fileItem(u"c.txt"_s, u"/dl/c.txt"_s);
    Item gonePreview = fileItem(u"d.txt"_s, u"/dl/d.txt"_s);
    gonePreview.set_previewpath("/gone/p.png");

    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(withPreview))), preview);
    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(noLocal))), u""_s);
    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(notMedia))), u""_s);
    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(gonePreview))), u""_s);
    // None of these cases reaches the builder or enters the memo.
    EXPECT_TRUE(thumbnails.builds.empty());
    EXPECT_EQ(scheduler.memoSize(), 0);
}

// Two requests for the same item share one build, and its empty answer reaches both.
TEST_F(SchedulerTest, EqualItemsShareOneBuildAndAFinishedAnswerIsKeptEvenWhenEmpty) {
    const Item item = numberedMedia(1)[0];
    auto first = task_runner::start(scheduler.resolve(pageItem(item)));
    auto second = task_runner::start(scheduler.resolve(pageItem(item)));
    ASSERT_EQ(thumbnails.builds.size(), 1u);
    thumbnails.finish(0, QString());
    task_runner::drainEvents();
    EXPECT_EQ(first->value, u""_s);
    EXPECT_EQ(second->value, u""_s);
    // A third request is answered from the memo, even though the remembered answer is empty.
    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(item))), u""_s);
    EXPECT_EQ(thumbnails.builds.size(), 1u) << "a failed thumbnail is not tried again";
    // The memo is keyed by the job key of the page item.
    EXPECT_TRUE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(item))));
}

// Ten requests leave builds 0..2 running and 3..9 waiting; cancelling answers the waiting ones
// with an empty path and drops them from the memo, while the running ones finish, are answered and
// stay in the memo.
TEST_F(SchedulerTest, CancellingEndsTheWaitingBuildsAndForgetsThemWhileRunningOnesFinish) {
    const auto items = numberedMedia(10);
    std::vector<std::shared_ptr<task_runner::Outcome<QString>>> answers;
    for (const auto& item : items) {
        answers.push_back(task_runner::start(scheduler.resolve(pageItem(item))));
    }
    scheduler.cancelPending();
    task_runner::drainEvents();
    for (int i = 3; i < 10; ++i) {
        EXPECT_EQ(answers[static_cast<size_t>(i)]->value, u""_s) << i;
        EXPECT_FALSE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(items[i]))))
            << i;
    }
    EXPECT_EQ(scheduler.queuedCount(), 0);
    for (size_t i = 0; i < 3; ++i) {
        thumbnails.finish(i, u"/cache/"_s + QString::number(i));
    }
    task_runner::drainEvents();
    EXPECT_EQ(thumbnails.builds.size(), 3u) << "cancelled builds never start";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[static_cast<size_t>(i)]->value, u"/cache/"_s + QString::number(i));
        EXPECT_TRUE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(items[i]))));
    }
    // A cancelled item asked again builds anew.
    task_runner::start(scheduler.resolve(pageItem(items[5])));
    EXPECT_EQ(thumbnails.builds.size(), 4u);
}

// Keys enter the memo when asked for, not when built, so 257 requests overflow it while only three
// build: the oldest key, item 0's, is dropped and items 1 to 256 remain. The cancel at the end
// answers the waiting requests before TearDown.
TEST_F(SchedulerTest, TheMemoKeepsTheLatest256Keys) {
    const auto items = numberedMedia(257);
    for (const auto& item : items) {
        task_runner::start(scheduler.resolve(pageItem(item)));
    }
    EXPECT_EQ(scheduler.memoSize(), 256);
    EXPECT_FALSE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(items[0]))));
    EXPECT_TRUE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(items[1]))));
    EXPECT_TRUE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(items[256]))));
    scheduler.cancelPending();
    task_runner::drainEvents();
}

TEST_F(DetailTest, TilesShowTheirPreviewFirstAndKeepAPictureAgainstEmptyOrOlderAnswers) {
    QTemporaryDir dir;
    const QString ownPreview = dir.filePath(u"own.png"_s);
    Item item = mediaItem(u"a.jpg"_s, u"/dl/a.jpg"_s);
    // The DetailTest fixture serves items through a fake server with manual thumbnail builds; this
    // item's preview path names a file that does not exist.
    item.set_previewpath("/gone/own.png");  // not on disk: the scheduler builds
    server->setCounts(2, 0, 0);
    server->setItems(
        core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {},
        {item, mediaItem(u"v.mp4"_s, u"/dl/v.mp4"_s, core2app::TRANSFER_MEDIA_TYPE_VIDEO)});
    auto& c = open(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
    server->serveAll();
    auto* media = c.mediaModel();
    ASSERT_EQ(media->rowCount(), 2);
    EXPECT_TRUE(c.showMediaGrid());
    // The tile shows the item's own preview path before any build, even though that file is
    // missing.
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::ThumbnailRole), u"/gone/own.png"_s);
    EXPECT_TRUE(media->index(1).data(TransferDetailMediaModel::IsVideoRole).toBool());
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::TileKeyRole),
              u"transfer-detail-media-item-a.jpg"_s);

    media->requestThumbnail(0);
    // Asking for row 0 twice starts one build; two builds in all, one per row.
    media->requestThumbnail(0);  // the tile made again asks nothing new
    media->requestThumbnail(1);
    ASSERT_EQ(thumbnails.builds.size(), 2u);
    // Row 0's build answers empty and row 1's answers a path; the empty answer leaves row 0's
    // picture in place, and row 1 also gives its path as a file URL.
    thumbnails.finish(0, QString());
    thumbnails.finish(1, u"/cache/v.jpg"_s);
    task_runner::drainEvents();
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::ThumbnailRole), u"/gone/own.png"_s)
        << "an empty answer never replaces a picture";
    EXPECT_EQ(media->index(1).data(TransferDetailMediaModel::ThumbnailRole), u"/cache/v.jpg"_s);
    EXPECT_EQ(media->index(1).data(TransferDetailMediaModel::ThumbnailUrlRole).toUrl(),
              QUrl::fromLocalFile(u"/cache/v.jpg"_s));

    // A newer request wins over an older answer that comes later.
    Item moved = item;
    moved.set_localpath("/dl/moved.jpg");
    moved.set_previewpath("");
    Item movedAgain = moved;
    movedAgain.set_localpath("/dl/again.jpg");
    // Two replacements in a row start builds 2 and 3 for the two new local paths; build 3, for the
    // newer item, ends first and build 2 later, yet the tile keeps the newer picture.
    media->replaceItem(0, pageItem(moved));
    media->replaceItem(0, pageItem(movedAgain));
    ASSERT_EQ(thumbnails.builds.size(), 4u);
    thumbnails.finish(3, u"/cache/again.png"_s);
    thumbnails.finish(2, u"/cache/moved.png"_s);
    task_runner::drainEvents();
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::ThumbnailRole), u"/cache/again.png"_s);
}

// Ten thumbnail requests run three and queue seven; ending build 0 starts a fourth, leaving six
// queued. Switching to files empties the queue but keeps four memo keys: the finished build and
// the three running ones.
TEST_F(DetailTest, ChangingCategoryDropsWaitingThumbnailsButKeepsFinishedOnes) {
    server->setCounts(10, 1, 0);
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {}, numberedMedia(10));
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_FILE, {}, {fileItem(u"a.txt"_s)});
    auto& c = open(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
    server->serveAll();
    for (int row = 0; row < 10; ++row) {
        c.mediaModel()->requestThumbnail(row);
    }
    thumbnails.finish(0, u"/cache/0.png"_s);
    task_runner::drainEvents();
    EXPECT_EQ(c.scheduler().queuedCount(), 6);
    c.selectCategory(core2app::TRANSFER_CONTENT_CATEGORY_FILE);
    EXPECT_EQ(c.scheduler().queuedCount(), 0);
    EXPECT_EQ(c.scheduler().memoSize(), 4) << "the finished build and the three running ones";
    // Ending builds after the switch starts no queued one, so the build count stays at 4, and the
    // media model then holds only the file category's single item.
    thumbnails.finish(1, u"/cache/1.png"_s);
    thumbnails.finish(2, u"/cache/2.png"_s);
    server->serveAll();
    EXPECT_EQ(thumbnails.builds.size(), 4u);
    ASSERT_EQ(c.mediaModel()->rowCount(), 1) << "only the new category's items";
    EXPECT_EQ(c.mediaModel()->index(0).data(TransferDetailMediaModel::NameRole), u"a.txt"_s);
}

// The grid reports what it shows; the tiles there are asked for first, then those in the
// margin below (where the view scrolls to) and last those above, each tile once.
TEST_F(DetailTest, TheGridAsksForTheTilesItShowsThenThoseBelowThenThoseAbove) {
    // A view: top edge and height of the visible area, the margin beside it, the cell height and
    // the column count.
    struct View {
        qreal top, height, margin, cellHeight;
        int columns;
    };
    struct Case {
        const char* name;
        int items;
        QList<View> views;
        QList<int> asked;
    };
    // Inclusive run of indexes from first to last.
    const auto span = [](int first, int last) {
        QList<int> rows;
        for (int row = first; row <= last; ++row) {
            rows.append(row);
        }
        return rows;
    };
    // Four columns of 100 px cells.
    const Case cases[] = {
        {"the first rows", 40, {{0, 250, 0, 100, 4}}, span(0, 11)},
        {"a margin below at the top", 40, {{0, 250, 150, 100, 4}}, span(0, 15)},
        {"the middle", 40, {{450, 200, 100, 100, 4}}, span(16, 27) + span(28, 31) + span(12, 15)},
        {"past the end", 38, {{900, 300, 300, 100, 4}}, span(36, 37) + span(24, 35)},
        {"scrolled on: only new tiles",
         40,
         {{0, 200, 0, 100, 4}, {150, 200, 0, 100, 4}},
         span(0, 7) + span(8, 15)},
        {"no size or no columns",
         40,
         {{0, 0, 100, 100, 4}, {0, 200, 100, 0, 4}, {0, 200, 100, 100, 0}},
         {}},
    };
    // Worked through "the middle": the view covers 450..650, rows 4 to 6, tiles 16..27; the margin
    // below reaches 750, adding row 7, tiles 28..31; the margin above starts at 350, adding row 3,
    // tiles 12..15. Past the end with 38 items, view rows 9..11 hold only tiles 36 and 37, and the
    // margin above adds rows 6..8, tiles 24..35.
    for (const auto& tc : cases) {
        server->setCounts(static_cast<uint32_t>(tc.items), 0, 0);
        server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {}, numberedMedia(tc.items));
        auto& c = open(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA);
        server->serveAll();
        ASSERT_EQ(c.mediaModel()->rowCount(), tc.items) << tc.name;
        // Builds from earlier cases stay in the list, so only those after this mark belong to this
        // case.
        const size_t before = thumbnails.builds.size();
        // Each view is reported in turn; a later view asks only for tiles not asked for before, as
        // the scrolled case shows with tiles 8..15.
        for (const auto& view : tc.views) {
            c.mediaModel()->requestViewport(view.top, view.height, view.margin, view.cellHeight,
                                            view.columns);
        }
        // Builds start in request order, three at a time: end them until none is left.
        for (size_t seen = 0; seen != thumbnails.builds.size();) {
            seen = thumbnails.builds.size();
            thumbnails.finishAll();
            task_runner::drainEvents();
        }
        QList<int> asked;
        for (size_t i = before; i < thumbnails.builds.size(); ++i) {
            const QString path = thumbnails.builds[i].entry.localPath;
            // Cuts "/dl/m" (5 characters) and ".jpg" (4): "/dl/m12.jpg" has 11 characters, so
            // mid(5, 2) gives 12.
            asked.append(path.mid(5, path.size() - 9).toInt());  // "/dl/m<n>.jpg"
        }
        EXPECT_EQ(asked, tc.asked) << tc.name;
    }
}

// The real preview facade behind the tiles: a deleted file keeps the placeholder, a present
// one gets a real thumbnail.
TEST_F(DetailTest, RealThumbnailsAndTheIconOfADeletedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeClock clock(QDateTime::currentDateTime());
    // The facade caches under a subdirectory and reads time from the fake clock.
    auto facade = std::make_shared<PreviewFacade>(
        PreviewThumbnailService::Options{dir.filePath(u"cache"_s), &clock});
    auto s = services();
    // A copy of the fixture's services with thumbnails built by the real facade instead of by
    // hand.
    s.thumbnails = [facade](PreviewEntry entry, QString session) -> QCoro::Task<QString> {
        co_return co_await facade->buildPreviewForLocalMedia(std::move(entry), std::move(session));
    };
    const QString present = dir.filePath(u"present.png"_s);
    const QString deleted = dir.filePath(u"deleted.png"_s);
    writeImage(present);
    writeImage(deleted, Qt::red);
    // The second file is written and then removed, so its item names a path that no longer exists.
    QFile::remove(deleted);
    clock.advance(std::chrono::seconds(30));
    server->setCounts(2, 0, 0);
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {},
                     {mediaItem(u"present.png"_s, present), mediaItem(u"deleted.png"_s, deleted)});
    // Opened with transfer id 42 and these services, so the thumbnail names carry
    // transfer_detail_42.
    auto& c = open(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, 42, s);
    server->serveAll();
    auto* media = c.mediaModel();
    media->requestThumbnail(0);
    media->requestThumbnail(1);
    ASSERT_TRUE(task_runner::runUntil(
        [&] {
            return !media->index(0)
                        .data(TransferDetailMediaModel::ThumbnailRole)
                        .toString()
                        .isEmpty();
        },
        std::chrono::seconds(20)));
    const QString thumbnail =
        media->index(0).data(TransferDetailMediaModel::ThumbnailRole).toString();
    EXPECT_TRUE(thumbnail.contains(u"transfer_detail_42"_s)) << thumbnail.toStdString();
    QImageReader reader(thumbnail);
    EXPECT_TRUE(reader.canRead()) << thumbnail.toStdString();
    // The source is 320×200, so the thumbnail's longer side stays at most 320.
    EXPECT_LE(std::max(reader.size().width(), reader.size().height()), 320);

    // Waits until no build runs, so the deleted file's build has ended before its tile is checked.
    ASSERT_TRUE(task_runner::runUntil([&] { return c.scheduler().runningCount() == 0; },
                                      std::chrono::seconds(20)));
    EXPECT_EQ(media->index(1).data(TransferDetailMediaModel::ThumbnailRole), u""_s)
        << "the tile of a deleted file shows the placeholder icon";
}

// The tile pictures: decoded at the tile's size, cut to cover it around its middle, opaque
// unless the source has see-through pixels, and every failure reported.
TEST(DetailThumbnailProvider, PicturesCoverTheTileAroundTheirMiddle) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three bands across the longer side: red, green, blue.
    const auto banded = [&](const QString& name, QSize size, QImage::Format format) {
        QImage image(size, format);
        const bool wide = size.width() >= size.height();
        const int length = wide ? size.width() : size.height();
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const int at = (wide ? x : y) * 3 / length;
                image.setPixelColor(x, y, at == 0 ? Qt::red : at == 1 ? Qt::green : Qt::blue);
            }
        }
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    // One see-through pixel at (3, 3) in an otherwise solid image.
    QImage holed(40, 40, QImage::Format_ARGB32);
    holed.fill(Qt::darkCyan);
    holed.setPixelColor(3, 3, Qt::transparent);
    const QString holedPath = dir.filePath(u"holed.png"_s);
    ASSERT_TRUE(holed.save(holedPath, "PNG"));

    struct Case {
        const char* name;
        QString path;
        QSize asked;
        QSize size;
        // Pixels at the left (top for a tall source) edge, the middle, the other edge.
        QList<QColor> edgesAndMiddle;
        bool opaque;
    };
    const QString wide = banded(u"wide.png"_s, {300, 150}, QImage::Format_RGB32);
    const QString tall = banded(u"tall.png"_s, {150, 300}, QImage::Format_ARGB32);
    // Wide 300×150 asked 100×100: covering needs height 100, so width 200, and the middle 100
    // columns, 50..149, are kept; at that scale red reaches x 66 and blue starts at 134, so the
    // left edge is red, the middle green and the right edge blue.
    const Case cases[] = {
        {"wide, cut at both sides",
         wide,
         {100, 100},
         {100, 100},
         {Qt::red, Qt::green, Qt::blue},
         true},
        {"tall, opaque though stored with alpha",
         tall,
         {60, 60},
         {60, 60},
         {Qt::red, Qt::green, Qt::blue},
         true},
        {"no size asked: the source's own",
         wide,
         {},
         {300, 150},
         {Qt::red, Qt::green, Qt::blue},
         true},
        {"see-through pixels stay", holedPath, {40, 40}, {40, 40}, {}, false},
    };
    for (const auto& tc : cases) {
        // The path goes through thumbnailId and back, as a view would ask for it, with the asked
        // size.
        const auto picture = DetailThumbnailProvider::render(
            DetailThumbnailProvider::thumbnailId(tc.path), tc.asked);
        // A null image fails the case and prints the provider's error.
        ASSERT_FALSE(picture.image.isNull()) << tc.name << ": " << picture.error.toStdString();
        EXPECT_EQ(picture.image.size(), tc.size) << tc.name;
        // The picture has an alpha channel only when the source has see-through pixels; the tall
        // source is stored with alpha but fully opaque.
        EXPECT_EQ(!picture.image.hasAlphaChannel(), tc.opaque) << tc.name;
        if (tc.edgesAndMiddle.isEmpty()) {
            continue;
        }
        const QImage& image = picture.image;
        // Only the tall source has its bands top to bottom, so its pixels are read down the middle
        // column instead of across the middle row.
        const bool wideCut = tc.path != tall;
        // last is the final index along the bands and across the middle of the other side: 100×100
        // gives last 99 and across 50, read at 0, 49 and 99.
        const int last = (wideCut ? image.width() : image.height()) - 1;
        const int across = (wideCut ? image.height() : image.width()) / 2;
        const auto at = [&](int along) {
            return wideCut ? image.pixelColor(along, across) : image.pixelColor(across, along);
        };
        EXPECT_EQ(at(0), tc.edgesAndMiddle[0]) << tc.name;
        EXPECT_EQ(at(last / 2), tc.edgesAndMiddle[1]) << tc.name;
        EXPECT_EQ(at(last), tc.edgesAndMiddle[2]) << tc.name;
    }

    // A path with characters that mean something in a URL comes back as it was.
    const QString odd = dir.filePath(u"a b%2F#?&é.png"_s);
    ASSERT_TRUE(QFile::copy(wide, odd));
    const QString oddId = DetailThumbnailProvider::thumbnailId(odd);
    // The id carries none of '/', '%' or '#', and rendering from it at 30×30 works, so it maps
    // back to exactly this path.
    EXPECT_FALSE(oddId.contains(u'/') || oddId.contains(u'%') || oddId.contains(u'#'));
    EXPECT_EQ(DetailThumbnailProvider::render(oddId, {30, 30}).image.size(), QSize(30, 30));

    // A missing file, a string that is not a valid id and an empty id each give a null image and a
    // non-empty error.
    for (const QString& bad : {DetailThumbnailProvider::thumbnailId(dir.filePath(u"gone.png"_s)),
                               u"!!not base64!!"_s, QString()}) {
        const auto picture = DetailThumbnailProvider::render(bad, {30, 30});
        EXPECT_TRUE(picture.image.isNull()) << bad.toStdString();
        EXPECT_FALSE(picture.error.isEmpty()) << bad.toStdString();
    }
}
