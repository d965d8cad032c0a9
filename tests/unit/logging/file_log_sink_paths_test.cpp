/*
 * Tests FileLogSink's static path helpers: naming and parsing rolled files and day folders,
 * joining paths, choosing the file to write against the 50 MiB limit, and removing day folders
 * older than seven days. Each case works in a temporary folder that makeFile fills with files of
 * given sizes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "common/logger/file_log_sink.h"
#include "unit/logging/log_test_support.h"

using namespace Qt::StringLiterals;

namespace {

// 50 MiB, written out: a changed constant must fail these tests.
constexpr qint64 kLimit = 52'428'800;

TEST(FileLogSinkPaths, ParseIndexAcceptsOnlyAppLogAndPositiveNumbers) {
    // "app.log" is index 0, and app.N.log is index N only for N of 1 or more written in digits;
    // any other name, including a different letter case, gives none.
    const std::vector<std::pair<QString, std::optional<qint64>>> cases = {
        {u"app.log"_s, 0},     {u"app.1.log"_s, 1},    {u"app.12.log"_s, 12}, {u"app.0.log"_s, {}},
        {u"app.-2.log"_s, {}}, {u"app.x.log"_s, {}},   {u"app..log"_s, {}},   {u"app.1.txt"_s, {}},
        {u"core.1.log"_s, {}}, {u"app.1.5.log"_s, {}}, {u"APP.LOG"_s, {}},    {u"app.log.1"_s, {}},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(FileLogSink::parseIndex(name), expected) << name.toStdString();
    }
}

TEST(FileLogSinkPaths, DayNamesArePaddedAndParsedAsLocalMidnight) {
    EXPECT_EQ(FileLogSink::dayString(QDate(2026, 3, 7)), u"2026-03-07"_s);
    // Years below 1000 are zero-padded to four digits.
    EXPECT_EQ(FileLogSink::dayString(QDate(987, 12, 31)), u"0987-12-31"_s);

    // Unpadded fields are accepted, and February 2026 has 28 days, so day 30 becomes 2 March;
    // partial dates and trailing text give none.
    const std::vector<std::pair<QString, std::optional<QDate>>> cases = {
        {u"2026-03-08"_s, QDate(2026, 3, 8)},
        {u"2026-3-1"_s, QDate(2026, 3, 1)},
        {u"2026-02-30"_s, QDate(2026, 3, 2)},  // rolls over like a calendar
        {u"2026-03"_s, {}},
        {u"archive"_s, {}},
        {u"2026-03-08-x"_s, {}},
        {u"2026-03-x"_s, {}},
        {u"2026--08"_s, {}},
    };
    for (const auto& [name, date] : cases) {
        const std::optional<QDateTime> parsed = FileLogSink::tryParseDay(name);
        ASSERT_EQ(parsed.has_value(), date.has_value()) << name.toStdString();
        if (date) {
            // A parsed day is local midnight, not UTC.
            EXPECT_EQ(*parsed, QDateTime(*date, QTime(0, 0), Qt::LocalTime)) << name.toStdString();
        }
    }
}

TEST(FileLogSinkPaths, JoinAndBaseName) {
    EXPECT_EQ(FileLogSink::joinPath(u"/a"_s, {u"logs", u"app"}), u"/a/logs/app"_s);
    // A trailing slash on the root is not doubled, and baseName splits on both slash and
    // backslash.
    EXPECT_EQ(FileLogSink::joinPath(u"/a/"_s, {u"logs"}), u"/a/logs"_s);
    EXPECT_EQ(FileLogSink::baseName(u"x\\y/app.log"_s), u"app.log"_s);
    EXPECT_EQ(FileLogSink::baseName(u"app.2.log"_s), u"app.2.log"_s);
}

struct TargetCase {
    const char* label;
    std::vector<std::pair<QString, qint64>> files;
    QString expected;
};

TEST(FileLogSinkPaths, TargetFileRollsOverAtTheSizeLimit) {
    // A file of exactly kLimit bytes counts as full, so the next index is taken. The highest valid
    // index is the target even when app.log is full, and the odd names do not count.
    const std::vector<TargetCase> cases = {
        {"empty folder", {}, u"app.log"_s},
        {"one byte below", {{u"app.log"_s, kLimit - 1}}, u"app.log"_s},
        {"exactly at limit", {{u"app.log"_s, kLimit}}, u"app.1.log"_s},
        {"highest index wins", {{u"app.log"_s, kLimit}, {u"app.3.log"_s, 10}}, u"app.3.log"_s},
        {"only app.3.log", {{u"app.3.log"_s, 0}}, u"app.3.log"_s},
        {"full app.3.log", {{u"app.3.log"_s, kLimit}}, u"app.4.log"_s},
        {"odd names ignored",
         {{u"app.log"_s, 10},
          {u"app.0.log"_s, kLimit},
          {u"app.-2.log"_s, kLimit},
          {u"app.x.log"_s, kLimit},
          {u"app..log"_s, kLimit}},
         u"app.log"_s},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto& [name, size] : c.files) {
            makeFile(dir.filePath(name), size);
        }
        EXPECT_EQ(FileLogSink::resolveTargetFile(dir.path()), dir.path() + u'/' + c.expected);
    }
}

TEST(FileLogSinkPaths, TargetFileIgnoresFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"app.7.log"_s));
    // A folder named app.7.log is not a log file, so app.log is chosen.
    EXPECT_EQ(FileLogSink::resolveTargetFile(dir.path()), dir.path() + u"/app.log");
}

TEST(FileLogSinkCleanup, DeletesDayFoldersOlderThanSevenDays) {
    QTemporaryDir root;
    QTemporaryDir outside;
    ASSERT_TRUE(root.isValid() && outside.isValid());
    QDir rootDir(root.path());
    for (const QString& name : {u"2026-03-01"_s, u"2026-03-07"_s, u"2026-3-1"_s, u"2026-03-08"_s,
                                u"2026-03-15"_s, u"archive"_s, u"2026-03"_s}) {
        ASSERT_TRUE(rootDir.mkdir(name));
        makeFile(rootDir.filePath(name + u"/app.log"), 3);
    }
    makeFile(rootDir.filePath(u"2026-01-01"_s), 3);  // a file, not a day folder
    // A link to a folder elsewhere is never followed or removed.
    makeFile(QDir(outside.path()).filePath(u"keep.txt"_s), 3);
    ASSERT_TRUE(QFile::link(outside.path(), rootDir.filePath(u"2026-02-01"_s)));

    // With now at 09:00 local on the 15th, the folder for the 8th stays and the one for the 7th
    // goes, along with the unpadded "2026-3-1"; names that do not parse, plain files and the link
    // are left in place.
    FileLogSink::cleanupOldDays(root.path(), localTime(2026, 3, 15, 9));

    QStringList left = rootDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    left.sort();
    EXPECT_EQ(left, (QStringList{u"2026-01-01"_s, u"2026-02-01"_s, u"2026-03"_s, u"2026-03-08"_s,
                                 u"2026-03-15"_s, u"archive"_s}));
    // The folder the link points to keeps its file, so cleanup did not delete through the link.
    EXPECT_TRUE(QFile::exists(QDir(outside.path()).filePath(u"keep.txt"_s)));
}

TEST(FileLogSinkCleanup, MissingRootIsNotAnError) {
    QTemporaryDir root;
    // Cleanup of a missing root returns without creating it.
    FileLogSink::cleanupOldDays(root.filePath(u"absent"_s), localTime(2026, 3, 15));
    EXPECT_FALSE(QFile::exists(root.filePath(u"absent"_s)));
}

}  // namespace
