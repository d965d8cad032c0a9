/*
 * Checks the sink that appends each written line, UTF-8 with a trailing newline, to
 * logs/app/<local date>/app.log under a documents folder it resolves on demand. The fixture hands
 * the sink a lambda over a FakeLogEnvironment and that environment's clock, so tests can move the
 * date or break the folder between writes. Each write is followed by flush() before the file is
 * read back. Rollover to app.1.log happens when the current file has reached the size limit, and
 * old day folders are cleared on the first line of each local day. When the folder can't be
 * resolved or written, lines are dropped and later lines go through once it recovers.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

#include "common/logger/file_log_sink.h"
#include "unit/logging/log_test_support.h"

using namespace Qt::StringLiterals;

namespace {

class FileLogSinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        env_.setDocuments(temp_.path());
        // The lambda reads env_ on every call, so later setDocuments calls in a test change where
        // the next line goes.
        sink_ = std::make_unique<FileLogSink>([this] { return env_.documents(); }, env_.clock);
    }

    // The sink adds logs/app under the documents path, and every expected file path is built from
    // here.
    QString logRoot() const { return temp_.path() + u"/logs/app"; }
    QString dayDir(const QString& day) const { return logRoot() + u'/' + day; }

    QTemporaryDir temp_;
    // localTime defaults to noon, so small clock moves stay on the same local day.
    FakeLogEnvironment env_{localTime(2026, 3, 15)};
    // Declared last so it is destroyed first, while the env_ it reads and the temporary folder
    // still exist.
    std::unique_ptr<FileLogSink> sink_;
};

TEST_F(FileLogSinkTest, FirstLineCreatesRootDayFolderAndFile) {
    sink_->write(u"first"_s);
    sink_->write(u"second ü"_s);
    sink_->flush();
    // The second line checks UTF-8 output: ü becomes the two bytes C3 BC.
    EXPECT_EQ(readAll(dayDir(u"2026-03-15"_s) + u"/app.log"), "first\nsecond \xc3\xbc\n");
}

TEST_F(FileLogSinkTest, LinesArriveInCallOrder) {
    QByteArray expected;
    // Many lines are queued before one flush, so any reordering between write and disk would show
    // up.
    for (int i = 0; i < 200; ++i) {
        sink_->write(QString::number(i));
        expected += QByteArray::number(i) + '\n';
    }
    sink_->flush();
    EXPECT_EQ(readAll(dayDir(u"2026-03-15"_s) + u"/app.log"), expected);
}

TEST_F(FileLogSinkTest, DestructionFinishesQueuedLines) {
    sink_->write(u"a"_s);
    sink_->write(u"b"_s);
    // Destroying the sink without flush() must still write both queued lines.
    sink_.reset();
    EXPECT_EQ(readAll(dayDir(u"2026-03-15"_s) + u"/app.log"), "a\nb\n");
}

TEST_F(FileLogSinkTest, FullFileMovesTheNextLineToANewFile) {
    // 50 MiB is 50 × 1024 × 1024. The limit is compared with the file size before a line is
    // written.
    constexpr qint64 kFiftyMiB = 52'428'800;
    ASSERT_TRUE(QDir().mkpath(dayDir(u"2026-03-15"_s)));
    const QString current = dayDir(u"2026-03-15"_s) + u"/app.log";
    const QString next = dayDir(u"2026-03-15"_s) + u"/app.1.log";

    // One byte short of the limit: the line still goes into app.log.
    makeFile(current, kFiftyMiB - 6);
    // "four\n" is 5 bytes, so the file grows from limit−6 to limit−1.
    sink_->write(u"four"_s);
    sink_->flush();
    EXPECT_EQ(QFileInfo(current).size(), kFiftyMiB - 1);
    EXPECT_FALSE(QFile::exists(next));

    // "x\n" is 2 bytes. The size before it was limit−1, still under the limit, so it lands in
    // app.log and the file ends at limit+1.
    sink_->write(u"x"_s);
    sink_->flush();
    EXPECT_EQ(QFileInfo(current).size(), kFiftyMiB + 1) << "it had not reached the limit";

    // makeFile truncates the file to exactly the limit. The size has now reached it, so the next
    // line starts app.1.log and app.log stays untouched.
    makeFile(current, kFiftyMiB);
    sink_->write(u"next"_s);
    sink_->flush();
    EXPECT_EQ(QFileInfo(current).size(), kFiftyMiB);
    EXPECT_EQ(readAll(next), "next\n");
}

TEST_F(FileLogSinkTest, DayFolderFollowsTheLocalDate) {
    sink_->write(u"sunday"_s);
    sink_->flush();
    // Hour 0 of the next day: the folder is chosen by the local date of each write, not by the
    // time the sink was created.
    env_.setNow(localTime(2026, 3, 16, 0));
    sink_->write(u"monday"_s);
    sink_->flush();
    EXPECT_EQ(readAll(dayDir(u"2026-03-15"_s) + u"/app.log"), "sunday\n");
    EXPECT_EQ(readAll(dayDir(u"2026-03-16"_s) + u"/app.log"), "monday\n");
}

// A day folder older than the current one, made before the first write, is gone after it.
TEST_F(FileLogSinkTest, CleanupRunsOnFirstLineOfEachDayOnly) {
    ASSERT_TRUE(QDir().mkpath(dayDir(u"2026-03-01"_s)));
    sink_->write(u"first of run"_s);
    sink_->flush();
    EXPECT_FALSE(QFile::exists(dayDir(u"2026-03-01"_s)));

    // Same day: no new clean-up.
    ASSERT_TRUE(QDir().mkpath(dayDir(u"2026-03-02"_s)));
    sink_->write(u"same day"_s);
    sink_->flush();
    EXPECT_TRUE(QFile::exists(dayDir(u"2026-03-02"_s)));

    // A new local day cleans up again.
    env_.setNow(localTime(2026, 3, 16));
    sink_->write(u"next day"_s);
    sink_->flush();
    EXPECT_FALSE(QFile::exists(dayDir(u"2026-03-02"_s)));
    EXPECT_TRUE(QFile::exists(dayDir(u"2026-03-15"_s)));
}

TEST_F(FileLogSinkTest, UnresolvableDocumentsLoseLinesUntilResolved) {
    // With no documents path, the line is dropped and nothing at all is created.
    env_.setDocuments(std::nullopt);
    sink_->write(u"lost"_s);
    sink_->flush();
    EXPECT_FALSE(QFile::exists(logRoot()));

    env_.setDocuments(temp_.path());
    sink_->write(u"kept"_s);
    sink_->flush();
    EXPECT_EQ(readAll(dayDir(u"2026-03-15"_s) + u"/app.log"), "kept\n");
}

TEST_F(FileLogSinkTest, UnwritableDocumentsLoseLinesUntilWritable) {
    // A regular file in the way makes the folder impossible to create, even for root.
    const QString blocker = temp_.filePath(u"blocker"_s);
    // A one-byte regular file sits where a folder of the documents path should be, so the folders
    // can't be created.
    makeFile(blocker, 1);
    env_.setDocuments(blocker + u"/docs");
    sink_->write(u"lost"_s);
    sink_->flush();

    // With the blocker gone, the next write creates the whole path. So the sink retries on each
    // line instead of giving up after the failure.
    ASSERT_TRUE(QFile::remove(blocker));
    sink_->write(u"kept"_s);
    sink_->flush();
    EXPECT_EQ(readAll(blocker + u"/docs/logs/app/2026-03-15/app.log"), "kept\n");
}

TEST_F(FileLogSinkTest, FailedAppendLosesOnlyItsLine) {
    sink_->write(u"one"_s);
    sink_->flush();
    // The day folder turns into a file: the next line cannot be written.
    const QString day = dayDir(u"2026-03-15"_s);
    // Replacing the day folder with a file takes "one" with it and makes the append of "lost"
    // fail.
    ASSERT_TRUE(QDir(day).removeRecursively());
    makeFile(day, 1);
    sink_->write(u"lost"_s);
    sink_->flush();

    ASSERT_TRUE(QFile::remove(day));
    sink_->write(u"three"_s);
    sink_->flush();
    // Only "three" is present: the failure dropped its own line and the following write recreated
    // the folder.
    EXPECT_EQ(readAll(day + u"/app.log"), "three\n");
}

// A sink whose flush interval and size limit the test picks.
class FileLogSinkOptionsTest : public ::testing::Test {
protected:
    // The options are designated-initialized by each test, and fields left out keep their
    // defaults.
    std::unique_ptr<FileLogSink> makeSink(FileLogSinkOptions options) {
        EXPECT_TRUE(temp_.isValid());
        // The documents lambda always resolves, so these tests exercise only timing and size
        // limits.
        return std::make_unique<FileLogSink>([this] { return std::optional(temp_.path()); }, clock_,
                                             options);
    }
    QString file(const QString& name) const {
        return temp_.path() + u"/logs/app/2026-03-15/" + name;
    }

    QTemporaryDir temp_;
    // A bare FakeClock is enough here, since these tests never change the documents folder.
    FakeClock clock_{localTime(2026, 3, 15)};
};

TEST_F(FileLogSinkOptionsTest, WritesThroughOneOpenFileFlushedOnATimer) {
    // A 20 ms interval makes the timer flush quickly enough for the wait below.
    auto sink = makeSink({.flushInterval = std::chrono::milliseconds(20)});
    sink->write(u"one"_s);
    // No flush() call: the timer gets the line to the disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readAll(file(u"app.log"_s)) == "one\n"; }, 5000));
    sink->flush();

    // The file moved away is still the one written to until the next flush lets it go.
    ASSERT_TRUE(QFile::rename(file(u"app.log"_s), file(u"moved.txt"_s)));
    sink->write(u"two"_s);
    sink->flush();
    EXPECT_EQ(readAll(file(u"moved.txt"_s)), "one\ntwo\n");
    EXPECT_FALSE(QFile::exists(file(u"app.log"_s)));

    sink->write(u"three"_s);
    sink->flush();
    EXPECT_EQ(readAll(file(u"app.log"_s)), "three\n");
}

TEST_F(FileLogSinkOptionsTest, OpenFileRollsOverAtTheLimit) {
    // A one-hour interval keeps the timer out of the test. With a 10-byte limit, "12345678\n" is 9
    // bytes and still under it, so "ab\n" joins it for 12 bytes. At 12 bytes "c" starts app.1.log,
    // and "d" follows it there because that file holds only 2 bytes.
    auto sink = makeSink({.flushInterval = std::chrono::hours(1), .maxFileBytes = 10});
    for (const QString& line : {u"12345678"_s, u"ab"_s, u"c"_s, u"d"_s}) {
        sink->write(line);
    }
    sink->flush();
    // The size is tested before each line, so a file may end beyond the limit.
    EXPECT_EQ(readAll(file(u"app.log"_s)), "12345678\nab\n");
    EXPECT_EQ(readAll(file(u"app.1.log"_s)), "c\nd\n");
}

}  // namespace
