// The detail page's thumbnails: the scheduler's limit of three builds and its memo, the media
// tiles' answers, and real thumbnails from the preview facade.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include "common/utils/helper/preview_facade.h"
#include "support/fake_clock.h"
#include "unit/detail/detail_fixture.h"

using namespace detail_test;
using namespace Qt::StringLiterals;

namespace {

QList<Item> numberedMedia(int count, const QString& folder = u"/dl"_s) {
    QList<Item> items;
    for (int i = 0; i < count; ++i) {
        items.append(mediaItem(u"m"_s + QString::number(i) + u".jpg"_s,
                               folder + u"/m"_s + QString::number(i) + u".jpg"_s));
    }
    return items;
}

void writeImage(const QString& path, QColor color = Qt::darkCyan) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path, "PNG"));
}

}  // namespace

class SchedulerTest : public ::testing::Test {
protected:
    void TearDown() override {
        thumbnails.finishAll();
        task_runner::drainEvents();
    }

    ManualThumbnails thumbnails;
    DetailPreviewScheduler scheduler{DetailPreviewScheduler::sessionIdFor(42),
                                     thumbnails.builder()};
};

TEST_F(SchedulerTest, RunsAtMostThreeBuildsAndStartsTheNextWhenOneEnds) {
    const auto items = numberedMedia(10);
    std::vector<std::shared_ptr<task_runner::Outcome<QString>>> answers;
    for (const auto& item : items) {
        answers.push_back(task_runner::start(scheduler.resolve(pageItem(item))));
    }
    EXPECT_EQ(thumbnails.running, 3);
    EXPECT_EQ(scheduler.runningCount(), 3);
    EXPECT_EQ(scheduler.queuedCount(), 7);
    ASSERT_EQ(thumbnails.builds.size(), 3u);
    EXPECT_EQ(thumbnails.builds[0].sessionId, u"transfer_detail_42"_s);
    EXPECT_EQ(thumbnails.builds[0].entry.localPath, u"/dl/m0.jpg"_s);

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
    EXPECT_TRUE(thumbnails.builds.empty());
    EXPECT_EQ(scheduler.memoSize(), 0);
}

TEST_F(SchedulerTest, EqualItemsShareOneBuildAndAFinishedAnswerIsKeptEvenWhenEmpty) {
    const Item item = numberedMedia(1)[0];
    auto first = task_runner::start(scheduler.resolve(pageItem(item)));
    auto second = task_runner::start(scheduler.resolve(pageItem(item)));
    ASSERT_EQ(thumbnails.builds.size(), 1u);
    thumbnails.finish(0, QString());
    task_runner::drainEvents();
    EXPECT_EQ(first->value, u""_s);
    EXPECT_EQ(second->value, u""_s);
    EXPECT_EQ(task_runner::run(scheduler.resolve(pageItem(item))), u""_s);
    EXPECT_EQ(thumbnails.builds.size(), 1u) << "a failed thumbnail is not tried again";
    EXPECT_TRUE(scheduler.memoContains(DetailPreviewScheduler::jobKey(pageItem(item))));
}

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
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::ThumbnailRole), u"/gone/own.png"_s);
    EXPECT_TRUE(media->index(1).data(TransferDetailMediaModel::IsVideoRole).toBool());
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::TileKeyRole),
              u"transfer-detail-media-item-a.jpg"_s);

    media->requestThumbnail(0);
    media->requestThumbnail(0);  // the tile made again asks nothing new
    media->requestThumbnail(1);
    ASSERT_EQ(thumbnails.builds.size(), 2u);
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
    media->replaceItem(0, pageItem(moved));
    media->replaceItem(0, pageItem(movedAgain));
    ASSERT_EQ(thumbnails.builds.size(), 4u);
    thumbnails.finish(3, u"/cache/again.png"_s);
    thumbnails.finish(2, u"/cache/moved.png"_s);
    task_runner::drainEvents();
    EXPECT_EQ(media->index(0).data(TransferDetailMediaModel::ThumbnailRole), u"/cache/again.png"_s);
}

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
    thumbnails.finish(1, u"/cache/1.png"_s);
    thumbnails.finish(2, u"/cache/2.png"_s);
    server->serveAll();
    EXPECT_EQ(thumbnails.builds.size(), 4u);
    ASSERT_EQ(c.mediaModel()->rowCount(), 1) << "only the new category's items";
    EXPECT_EQ(c.mediaModel()->index(0).data(TransferDetailMediaModel::NameRole), u"a.txt"_s);
}

// The real preview facade behind the tiles: a deleted file keeps the placeholder, a present
// one gets a real thumbnail.
TEST_F(DetailTest, RealThumbnailsAndTheIconOfADeletedFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeClock clock(QDateTime::currentDateTime());
    auto facade = std::make_shared<PreviewFacade>(
        PreviewThumbnailService::Options{dir.filePath(u"cache"_s), &clock});
    auto s = services();
    s.thumbnails = [facade](PreviewEntry entry, QString session) -> QCoro::Task<QString> {
        co_return co_await facade->buildPreviewForLocalMedia(std::move(entry), std::move(session));
    };
    const QString present = dir.filePath(u"present.png"_s);
    const QString deleted = dir.filePath(u"deleted.png"_s);
    writeImage(present);
    writeImage(deleted, Qt::red);
    QFile::remove(deleted);
    clock.advance(std::chrono::seconds(30));
    server->setCounts(2, 0, 0);
    server->setItems(core2app::TRANSFER_CONTENT_CATEGORY_MEDIA, {},
                     {mediaItem(u"present.png"_s, present), mediaItem(u"deleted.png"_s, deleted)});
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
    EXPECT_LE(std::max(reader.size().width(), reader.size().height()), 320);

    ASSERT_TRUE(task_runner::runUntil([&] { return c.scheduler().runningCount() == 0; },
                                      std::chrono::seconds(20)));
    EXPECT_EQ(media->index(1).data(TransferDetailMediaModel::ThumbnailRole), u""_s)
        << "the tile of a deleted file shows the placeholder icon";
}
