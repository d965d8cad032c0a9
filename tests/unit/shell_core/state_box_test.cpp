/*
 * Checks how StateBox keeps keyed JSON objects in a single file under a directory. Each test opens
 * a box on a temporary directory, and some open it again to see what reached the file. The first
 * tests cover writes, removes and background writes. The later ones cover files the box cannot
 * use. Such a file is renamed aside under a name built from the injected clock, and the box starts
 * with defaults. If the rename fails, the box stays read-only so the original bytes survive.
 */
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/storage/state_box.h"
#include "support/fake_clock.h"

namespace {

// Fixed instant for FakeClock; the expected set-aside names below are built from it down to the
// millisecond, so its 6 ms show up as "006".
QDateTime fixedTime() {
    return QDateTime(QDate(2026, 12, 14), QTime(15, 4, 5, 6));
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open does not stop the
// calling test by itself.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing file and an empty one both read back as an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A box with no file behind it reads every key as absent. Reopening shows that each write and each
// remove reached the file on its own.
TEST(StateBoxTest, StartsEmptyWithoutAFileAndKeepsWhatItWrites) {
    QTemporaryDir dir;
    auto box = StateBox::open(dir.path());
    EXPECT_FALSE(box->read(QStringLiteral("theme_preference")));
    // Opening alone creates no file; only the first write does.
    EXPECT_FALSE(QFile::exists(box->filePath()));

    const QJsonObject value{{QStringLiteral("preference"), QStringLiteral("dark")}};
    ASSERT_TRUE(box->write(QStringLiteral("theme_preference"), value));
    ASSERT_TRUE(box->write(QStringLiteral("AdPolicyModel"), QJsonObject{{QStringLiteral("n"), 3}}));

    auto reopened = StateBox::open(dir.path());
    EXPECT_EQ(reopened->read(QStringLiteral("theme_preference")), value);
    EXPECT_EQ(reopened->read(QStringLiteral("AdPolicyModel"))->value(QStringLiteral("n")).toInt(),
              3);
    // An empty set-aside path means the file that was opened was usable and nothing was moved.
    EXPECT_TRUE(reopened->setAsidePath().isEmpty());

    ASSERT_TRUE(reopened->remove(QStringLiteral("AdPolicyModel")));
    EXPECT_FALSE(StateBox::open(dir.path())->read(QStringLiteral("AdPolicyModel")));
}

// Background writes are read back at once, reach the file in order, and a write made after them is
// not overwritten by them.
TEST(StateBoxTest, BackgroundWritesReachTheFileInOrderBeforeLaterWrites) {
    QTemporaryDir dir;
    auto box = StateBox::open(dir.path());
    // Each background write must be visible to read on the same box at once, before it can have
    // reached the disk.
    for (int n = 1; n <= 50; ++n) {
        ASSERT_TRUE(box->writeInBackground(QStringLiteral("AdPolicyModel"),
                                           QJsonObject{{QStringLiteral("n"), n}}));
        EXPECT_EQ(box->read(QStringLiteral("AdPolicyModel"))->value(QStringLiteral("n")).toInt(),
                  n);
    }
    const QJsonObject dark{{QStringLiteral("preference"), QStringLiteral("dark")}};
    // A plain write made after 50 queued background writes; the reopened box must hold both this
    // entry and n = 50.
    ASSERT_TRUE(box->write(QStringLiteral("theme_preference"), dark));
    auto reopened = StateBox::open(dir.path());
    EXPECT_EQ(reopened->read(QStringLiteral("theme_preference")), dark);
    EXPECT_EQ(reopened->read(QStringLiteral("AdPolicyModel"))->value(QStringLiteral("n")).toInt(),
              50);

    ASSERT_TRUE(box->writeInBackground(QStringLiteral("AdPolicyModel"),
                                       QJsonObject{{QStringLiteral("n"), 51}}));
    // Dropping the box right after a background write must still leave that write on disk, as the
    // reopen reading 51 shows.
    box.reset();
    EXPECT_EQ(StateBox::open(dir.path())
                  ->read(QStringLiteral("AdPolicyModel"))
                  ->value(QStringLiteral("n"))
                  .toInt(),
              51);
}

// The file itself is valid and only one entry is a string, not an object, so that entry reads as
// absent and the file is not set aside.
TEST(StateBoxTest, AnEntryThatIsNotAnObjectReadsAsAbsent) {
    QTemporaryDir dir;
    writeFile(QDir(dir.path()).filePath(StateBox::fileName()),
              R"({"version": 1, "entries": {"theme_preference": "dark"}})");
    auto box = StateBox::open(dir.path());
    EXPECT_FALSE(box->read(QStringLiteral("theme_preference")));
    EXPECT_TRUE(box->setAsidePath().isEmpty());
}

// A file the box cannot use: it starts with defaults, and the file is kept aside untouched.
TEST(StateBoxTest, UnusableFilesAreKeptAsideAndNeverOverwritten) {
    // Empty and blank text, cut-off JSON, a top-level array, a missing or string version, entries
    // as an array, an unknown version and bytes that are not text all count as unusable.
    const std::vector<QByteArray> unusable = {
        "",
        "  \n",
        "{\"version\": 1, \"entries\": {\"theme_pref",
        "[1, 2, 3]",
        R"({"entries": {"theme_preference": {"preference": "dark"}}})",
        R"({"version": "1", "entries": {}})",
        R"({"version": 1, "entries": []})",
        R"({"version": 2, "entries": {"theme_preference": {"preference": "dark"}}})",
        "\xff\xfe\x00garbage",
    };
    // Each case gets its own directory and a clock at the same instant, so every case expects the
    // same set-aside name.
    for (const QByteArray& content : unusable) {
        SCOPED_TRACE(content.toStdString());
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(StateBox::fileName());
        writeFile(path, content);

        FakeClock clock(fixedTime());
        auto box = StateBox::open(dir.path(), clock);
        EXPECT_FALSE(box->read(QStringLiteral("theme_preference")));
        EXPECT_TRUE(box->isWritable());
        // The suffix is ".unusable-" followed by the clock's date, time and three-digit
        // milliseconds.
        EXPECT_EQ(box->setAsidePath(), path + QStringLiteral(".unusable-20261214-150405-006"));
        EXPECT_EQ(readFile(box->setAsidePath()), content);
        // The original path is left free by the move, so the next write starts a new file there.
        EXPECT_FALSE(QFile::exists(path));

        // A write after the move creates a fresh file and leaves the set-aside copy byte for byte
        // as it was.
        ASSERT_TRUE(
            box->write(QStringLiteral("theme_preference"),
                       QJsonObject{{QStringLiteral("preference"), QStringLiteral("light")}}));
        EXPECT_EQ(readFile(box->setAsidePath()), content);
        EXPECT_TRUE(StateBox::open(dir.path())->read(QStringLiteral("theme_preference")));
    }
}

// When the unusable file cannot be moved aside, nothing written later may replace it.
TEST(StateBoxTest, AFileThatCannotBeMovedAsideIsNeverOverwritten) {
    // Here the rename target already exists, so the box cannot move the unusable file aside.
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(StateBox::fileName());
    const QByteArray content = "{\"version\": 1, \"entries\": {\"theme_pref";
    writeFile(path, content);
    const QString aside = path + QStringLiteral(".unusable-20261214-150405-006");
    // A non-empty directory at the exact name the clock will produce blocks the rename at that
    // instant.
    ASSERT_TRUE(QDir().mkpath(aside + QStringLiteral("/occupied")));

    FakeClock clock(fixedTime());
    auto box = StateBox::open(dir.path(), clock);
    // Read-only box: it reports no set-aside path, refuses writes and removes alike, and leaves
    // the file's bytes as they were.
    EXPECT_FALSE(box->isWritable());
    EXPECT_TRUE(box->setAsidePath().isEmpty());
    const QJsonObject light{{QStringLiteral("preference"), QStringLiteral("light")}};
    EXPECT_FALSE(box->write(QStringLiteral("theme_preference"), light));
    EXPECT_FALSE(box->remove(QStringLiteral("theme_preference")));
    EXPECT_FALSE(box->write(QStringLiteral("AdPolicyModel"), QJsonObject{}));
    EXPECT_EQ(readFile(path), content);

    // A second box on the same file, while the first is still in use, is read-only too.
    auto again = StateBox::open(dir.path(), clock);
    // A box opened at the same clock time meets the same blocked name and is read-only as well.
    EXPECT_FALSE(again->write(QStringLiteral("theme_preference"), light));
    EXPECT_FALSE(box->write(QStringLiteral("theme_preference"), light));
    EXPECT_EQ(readFile(path), content);

    // Once it can be moved aside it is, intact, and only then is a new file written.
    clock.advance(std::chrono::seconds(1));
    // One second later the suffix differs, so the rename goes through and this box becomes
    // writable.
    auto freed = StateBox::open(dir.path(), clock);
    ASSERT_TRUE(freed->isWritable());
    EXPECT_EQ(readFile(freed->setAsidePath()), content);
    ASSERT_TRUE(freed->write(QStringLiteral("theme_preference"), light));
    EXPECT_EQ(readFile(freed->setAsidePath()), content);
    // The first box stays read-only for its whole life, even after another box has replaced the
    // file.
    EXPECT_FALSE(box->write(QStringLiteral("theme_preference"), QJsonObject{}));
    EXPECT_EQ(StateBox::open(dir.path())->read(QStringLiteral("theme_preference")), light);
}

}  // namespace
