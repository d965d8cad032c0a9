/*
 * Exercises enforceThumbnailDiskBudget on a temporary cache tree, and the throttle that
 * PreviewThumbnailService puts on its runs. The fixture plants sparse files whose modification
 * times are set back from one captured now_, and passes that same now_ to the cleanup, so each
 * file's age is exact. The tests pin the rules the cleanup keeps: files past the age limit go, the
 * oldest go while the total is over the budget, and each run deletes at most 64 files. They also
 * pin that symlinks are neither followed nor removed, and that a root which is itself a link is
 * left alone.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utime.h>

#include "media/thumbnails/preview_thumbnail_service.h"
#include "media/thumbnails/thumbnail_cache_cleanup.h"
#include "support/fake_clock.h"
#include "unit/media/media_fixtures.h"

namespace {

constexpr qint64 kMiB = 1048576;

class ThumbnailCleanupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + u"/plimo_transfer_preview_cache";
        ASSERT_TRUE(QDir().mkpath(root_ + u"/s"));
        // The root is set to owner-only access before any test plants files in it.
        QFile::setPermissions(root_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A sparse file of `size` bytes whose modification time is `ageSeconds` before now_.
    QString plant(const QString& relative, qint64 size, qint64 ageSeconds) {
        const QString path = root_ + u'/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Resizing a newly created file extends it with zeros without writing data, which keeps
        // even the 10 MiB plants cheap.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        // The age is measured from now_, not from the wall clock, so it matches the time the
        // cleanup is given.
        const time_t when = time_t(now_.toSecsSinceEpoch() - ageSeconds);
        struct utimbuf times {
            when, when
        };
        // Both the access and the modification time get the same backdated value.
        EXPECT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        return path;
    }

    int countFiles(const QString& folder) const {
        // Hidden is included so that dot-files left behind would also be counted.
        return int(QDir(folder).entryList(QDir::Files | QDir::Hidden).size());
    }

    QTemporaryDir dir_;
    QString root_;
    // Captured once per test, so planting and cleaning agree on "now" even if the test runs
    // slowly.
    QDateTime now_ = QDateTime::currentDateTimeUtc();
    // A per-test copy of the default cache settings, so a test can lower maxDiskMb without
    // affecting the others.
    PreviewCacheConfig config_ = PreviewConfigProvider::instance().config().cacheConfig;
};

// 100 files aged 73 hours plus one fresh file. The first run stops at 64 deletions, leaving 36 old
// files plus the fresh one, which is 37. The second run takes the other 36 and leaves only
// fresh.png.
TEST_F(ThumbnailCleanupTest, OldFilesGoSixtyFourPerRun) {
    for (int i = 0; i < 100; ++i) {
        plant(u"s/old" + QString::number(i) + u".png", 10, 73 * 3600);
    }
    plant(QStringLiteral("s/fresh.png"), 10, 60);
    EXPECT_EQ(enforceThumbnailDiskBudget(root_, config_, now_).deleted, 64);
    EXPECT_EQ(countFiles(root_ + u"/s"), 37);
    EXPECT_EQ(enforceThumbnailDiskBudget(root_, config_, now_).deleted, 36);
    EXPECT_EQ(countFiles(root_ + u"/s"), 1);
    EXPECT_TRUE(QFileInfo::exists(root_ + u"/s/fresh.png"));
    EXPECT_TRUE(QFileInfo(root_ + u"/s").isDir());
}

// 71 hours is kept and 73 hours is deleted, so the default limit falls between the two, at the
// seventy-two hours the test name gives.
TEST_F(ThumbnailCleanupTest, TheAgeLimitIsSeventyTwoHours) {
    const std::vector<std::pair<const char*, qint64>> keptByAge = {
        {"s/two-hours.png", 2 * 3600}, {"s/seventy-one-hours.png", 71 * 3600}};
    for (const auto& [name, age] : keptByAge) {
        plant(QString::fromLatin1(name), 10, age);
    }
    plant(QStringLiteral("s/seventy-three-hours.png"), 10, 73 * 3600);
    EXPECT_EQ(enforceThumbnailDiskBudget(root_, config_, now_).deleted, 1);
    EXPECT_FALSE(QFileInfo::exists(root_ + u"/s/seventy-three-hours.png"));
    for (const auto& [name, age] : keptByAge) {
        EXPECT_TRUE(QFileInfo::exists(root_ + u'/' + QString::fromLatin1(name))) << name;
    }
}

// No file here is past the age limit, so only the budget applies. The five oldest are i = 20 to
// 24, which are split across a/ and b/, so age is compared across sessions. The default budget
// admits 200 MiB but not 210.
TEST_F(ThumbnailCleanupTest, OverBudgetTheOldestGoUntilItFits) {
    // 25 x 10 MiB = 250 MiB of fresh files across two sessions; file i is i minutes old.
    for (int i = 0; i < 25; ++i) {
        plant((i % 2 ? u"a/" : u"b/") + QString::number(i) + u".png", 10 * kMiB, i * 60);
    }
    const ThumbnailCleanupReport report = enforceThumbnailDiskBudget(root_, config_, now_);
    EXPECT_EQ(report.deleted, 5);
    EXPECT_EQ(report.remainingBytes, 200 * kMiB);
    for (int i = 20; i < 25; ++i) {
        EXPECT_FALSE(
            QFileInfo::exists(root_ + (i % 2 ? u"/a/" : u"/b/") + QString::number(i) + u".png"));
    }
    EXPECT_TRUE(QFileInfo::exists(root_ + u"/a/19.png"));
}

// A 20 MiB budget over 100 files of 1 MiB each would need 80 deletions. The 64-per-run cap applies
// here as well, leaving 36.
TEST_F(ThumbnailCleanupTest, OverBudgetDeletionsAreCappedPerRun) {
    config_.maxDiskMb = 20;
    for (int i = 0; i < 100; ++i) {
        plant(u"s/" + QString::number(i) + u".png", kMiB, i);
    }
    EXPECT_EQ(enforceThumbnailDiskBudget(root_, config_, now_).deleted, 64);
    EXPECT_EQ(countFiles(root_ + u"/s"), 36);
}

// Both the linked folder and the linked file lead to files far past the age limit. Only the real
// s/old.png counts as deleted, and both links survive.
TEST_F(ThumbnailCleanupTest, SymlinksAreNeitherFollowedNorDeleted) {
    const QString outside = dir_.path() + u"/outside";
    QDir().mkpath(outside + u"/deep");
    for (const QString& name : {QStringLiteral("a.png"), QStringLiteral("deep/b.png")}) {
        const QString path = outside + u'/' + name;
        media_fixtures::writeBytes(path, "keep");
        // These times are 1000 seconds after the epoch, so these files would be deleted if the
        // cleanup followed either link.
        struct utimbuf old {
            1000, 1000
        };
        ::utime(QFile::encodeName(path).constData(), &old);
    }
    ASSERT_TRUE(QFile::link(outside, root_ + u"/s/dirlink"));
    ASSERT_TRUE(QFile::link(outside + u"/a.png", root_ + u"/s/filelink.png"));
    plant(QStringLiteral("s/old.png"), 10, 100 * 3600);

    EXPECT_EQ(enforceThumbnailDiskBudget(root_, config_, now_).deleted, 1);
    EXPECT_TRUE(QFileInfo::exists(outside + u"/a.png"));
    EXPECT_TRUE(QFileInfo::exists(outside + u"/deep/b.png"));
    EXPECT_TRUE(QFileInfo(root_ + u"/s/dirlink").isSymLink());
    EXPECT_TRUE(QFileInfo(root_ + u"/s/filelink.png").isSymLink());
}

// The file behind the linked root is old enough to delete, yet the run deletes nothing when the
// root path is a symlink.
TEST_F(ThumbnailCleanupTest, ARootThatIsASymlinkIsNotCleaned) {
    const QString real = dir_.path() + u"/real";
    QDir().mkpath(real);
    media_fixtures::writeBytes(real + u"/old.png", "x");
    struct utimbuf old {
        1000, 1000
    };
    ::utime(QFile::encodeName(real + u"/old.png").constData(), &old);
    const QString linkedRoot = dir_.path() + u"/linked_root";
    ASSERT_TRUE(QFile::link(real, linkedRoot));
    EXPECT_EQ(enforceThumbnailDiskBudget(linkedRoot, config_, now_).deleted, 0);
    EXPECT_TRUE(QFileInfo::exists(real + u"/old.png"));
}

// The service reads time from the FakeClock. A run 29 seconds after the first is skipped, and one
// at 30 seconds runs. The future is awaited even when the run is skipped.
TEST_F(ThumbnailCleanupTest, RunsAreThrottledToOneEveryThirtySeconds) {
    FakeClock clock(now_);
    // The options give the cache root and the clock the service reads.
    PreviewThumbnailService service(PreviewConfigProvider::instance().config().normalize(),
                                    {root_, &clock});
    plant(QStringLiteral("s/first.png"), 10, 80 * 3600);
    service.scheduleDiskBudgetCleanup().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(root_ + u"/s/first.png"));

    plant(QStringLiteral("s/second.png"), 10, 80 * 3600);
    clock.advance(std::chrono::seconds(29));
    service.scheduleDiskBudgetCleanup().waitForFinished();
    EXPECT_TRUE(QFileInfo::exists(root_ + u"/s/second.png"));

    clock.advance(std::chrono::seconds(1));
    service.scheduleDiskBudgetCleanup().waitForFinished();
    EXPECT_FALSE(QFileInfo::exists(root_ + u"/s/second.png"));
}

}  // namespace
