/*
 * Checks WaitSendItemBuilder on real files in a temporary directory. Its static name helpers drop
 * an image picker prefix, matched in any letter case, from a file name. On disk, a file is moved
 * to the first free cleaned name, with a numbered suffix when that name is taken. buildFileItems
 * turns picked paths into WaitSendItem messages. The builder is made with a cover loader that
 * records each path it is asked for, so the tests can count cover requests and see which items
 * carry card preview bytes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "send/transfer/wait_send_item_builder.h"
#include "send_fixture.h"

namespace {

using core2app_entity::WaitSendItem;

// Gives the file's bytes, or an empty array when it cannot be opened, so a missing file simply
// compares unequal to any non-empty expected content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Wraps each path in a PickedMedia with only its path set, keeping input order; every other field
// keeps its default.
QList<PickedMedia> picked(const QStringList& paths) {
    QList<PickedMedia> media;
    for (const auto& path : paths) {
        PickedMedia one;
        one.path = path;
        media.append(one);
    }
    return media;
}

// The loader appends each path it is handed to the shared list and answers "cover:" plus the file
// name, so a non-empty card preview proves the loader ran. The list is shared so the caller can
// still read it after the temporary builder holding the lambda is gone.
WaitSendItemBuilder coverRecordingBuilder(std::shared_ptr<QStringList> asked) {
    return WaitSendItemBuilder([asked](QString path) -> QCoro::Task<std::optional<QByteArray>> {
        asked->append(path);
        co_return QByteArray("cover:") + QFileInfo(path).fileName().toUtf8();
    });
}

// The prefix is matched in any letter case on the last path segment, with both slash kinds as
// separators in this pure name helper. A name that is only the prefix is kept whole, and a path
// ending in a separator gives an empty name.
TEST(WaitSendItemBuilderNames, SanitizeDropsTheImagePickerPrefixOnly) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/a/IMAGE_PICKER_abc.jpg", "abc.jpg"},
        {"C:\\pics\\image_picker_Abc.PNG", "Abc.PNG"},
        {"/a/image_picker_", "image_picker_"},
        {"/a/plain.txt", "plain.txt"},
        {"/a/dir/", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(WaitSendItemBuilder::sanitizeImagePickerFileName(path), expected)
            << path.toStdString();
    }
}

// Each test gets its own temporary directory, removed with the fixture; file() writes the given
// bytes there and returns the full path.
class WaitSendItemBuilderTest : public ::testing::Test {
protected:
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        writeBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

// Three files that all clean to abc.jpg are normalized one after another. The first takes abc.jpg,
// the second finds it taken and becomes abc_1.jpg, and the third becomes abc_2.jpg. The contents
// 1, 2 and 3 show each file was moved, not overwritten.
TEST_F(WaitSendItemBuilderTest, RenamesImagePickerFilesToTheFirstFreeName) {
    const QString first = file("IMAGE_PICKER_abc.jpg", "1");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(first), dir.filePath("abc.jpg"));
    const QString second = file("image_picker_abc.jpg", "2");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(second), dir.filePath("abc_1.jpg"));
    const QString third = file("Image_Picker_abc.jpg", "3");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(third), dir.filePath("abc_2.jpg"));
    EXPECT_EQ(readAll(dir.filePath("abc.jpg")), "1");
    EXPECT_EQ(readAll(dir.filePath("abc_1.jpg")), "2");
    EXPECT_EQ(readAll(dir.filePath("abc_2.jpg")), "3");

    // No usable extension dot: the counter goes at the very end.
    file("hidden", "taken");
    // With hidden and .hidden both taken, the leading dot of .hidden is not an extension dot, so
    // the counter goes after the whole name, giving .hidden_1.
    file(".hidden", "taken");
    const QString dotFirst = file("image_picker_.hidden", "4");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(dotFirst), dir.filePath(".hidden_1"));
    // A trailing dot is not an extension either: with trail. taken, the result is trail._1.
    file("trail.", "taken");
    const QString dotLast = file("image_picker_trail.", "5");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(dotLast), dir.filePath("trail._1"));

    // A name that is only the prefix, and a path that does not exist, both come back unchanged.
    const QString bare = file("image_picker_", "6");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(bare), bare);
    const QString missing = dir.filePath("image_picker_gone.jpg");
    EXPECT_EQ(WaitSendItemBuilder::normalizePathForSendNow(missing), missing);
}

// A person's own file is never renamed but for the picker prefix: a backslash
// is part of a name on disk, not a folder to drop.
TEST_F(WaitSendItemBuilderTest, BackslashNamesStayOnDisk) {
    const struct {
        const char* name;
        const char* sentAs;  // the name it is sent under, on disk too
    } cases[] = {
        {"Q1\\Q2 report.pdf", "Q1\\Q2 report.pdf"},
        {"a\\image_picker_b.jpg", "a\\image_picker_b.jpg"},
        {"image_picker_Q1\\Q2.jpg", "Q1\\Q2.jpg"},
    };
    // Each case writes its own name as content, checks that the only file in the directory is the
    // expected name with that content, then removes it so the next case starts empty. The second
    // case shows the prefix is only dropped at the start of the whole on-disk name, not after a
    // backslash.
    for (const auto& c : cases) {
        const QString path = file(QString::fromUtf8(c.name), c.name);
        const QString sent = WaitSendItemBuilder::normalizePathForSendNow(path);
        EXPECT_EQ(sent, dir.filePath(QString::fromUtf8(c.sentAs))) << c.name;
        EXPECT_EQ(readAll(sent), QByteArray(c.name)) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QString::fromUtf8(c.sentAs)})
            << c.name;
        QFile::remove(sent);
    }
}

// Two picker files that clean to the same name, prepared at the same time, must both survive
// under their own names (a plain rename would let the second replace the first).
TEST_F(WaitSendItemBuilderTest, TwoFilesRenamedAtOnceNeverShareAName) {
    // Repeated in 25 fresh subdirectories, so an ordering that lets one rename replace the other
    // has many chances to show up.
    for (int round = 0; round < 25; ++round) {
        // The XXXXXX template makes QTemporaryDir pick a unique name inside the fixture's
        // directory.
        QTemporaryDir roundDir(dir.filePath(QStringLiteral("round-XXXXXX")));
        const QString a = roundDir.filePath("IMAGE_PICKER_abc.jpg");
        const QString b = roundDir.filePath("image_picker_abc.jpg");
        writeBytes(a, "first");
        writeBytes(b, "second");
        auto asked = std::make_shared<QStringList>();
        const auto items =
            task_runner::run(coverRecordingBuilder(asked).buildFileItems(picked({a, b})));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->size(), 2);
        QSet<QString> sent;
        QSet<QByteArray> contents;
        for (const WaitSendItem& item : *items) {
            // A media item keeps the path it will send in its first resource's absolute file path.
            const QString path =
                QString::fromStdString(item.media().resources(0).absolutefilepath());
            sent.insert(path);
            contents.insert(readAll(path));
        }
        // Compared as sets because which input ends up as abc.jpg and which as abc_1.jpg is not
        // fixed.
        EXPECT_EQ(sent,
                  (QSet<QString>{roundDir.filePath("abc.jpg"), roundDir.filePath("abc_1.jpg")}));
        EXPECT_EQ(contents, (QSet<QByteArray>{"first", "second"}));
        // Exactly two files remain, so neither was lost and neither was left under its picker
        // name.
        EXPECT_EQ(QDir(roundDir.path()).entryList(QDir::Files).size(), 2);
    }
}

// One text file, six photos and one video. The text file becomes a FILE item with no preview.
// Images and the video become MEDIA items with one primary resource of the matching role. The
// loader runs exactly four times, for the first four photos, and the video gets no cover either.
TEST_F(WaitSendItemBuilderTest, OnlyTheFirstFourMediaCarryCovers) {
    QStringList paths{file("notes.txt", "n")};
    for (int i = 0; i < 6; ++i) {
        paths << file(QStringLiteral("p%1.jpg").arg(i), "img");
    }
    paths << file("movie.mp4", "mov");
    auto asked = std::make_shared<QStringList>();
    const auto items = task_runner::run(coverRecordingBuilder(asked).buildFileItems(picked(paths)));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 8);
    const WaitSendItem& notes = items->at(0);
    EXPECT_EQ(notes.itemtype(), core2app_entity::WAIT_SEND_ITEM_TYPE_FILE);
    EXPECT_EQ(notes.file().absolutefilepath(), paths[0].toStdString());
    EXPECT_TRUE(notes.cardpreviewbytes().empty());
    for (int i = 1; i <= 6; ++i) {
        const WaitSendItem& photo = items->at(i);
        EXPECT_EQ(photo.itemtype(), core2app_entity::WAIT_SEND_ITEM_TYPE_MEDIA);
        EXPECT_EQ(photo.media().mediakind(), core2app_entity::TRANSFER_MEDIA_KIND_IMAGE);
        EXPECT_EQ(photo.media().displayname(), QStringLiteral("p%1.jpg").arg(i - 1).toStdString());
        ASSERT_EQ(photo.media().resources_size(), 1);
        EXPECT_EQ(photo.media().resources(0).mimetype(), "image/jpeg");
        EXPECT_EQ(photo.media().resources(0).role(),
                  core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_IMAGE);
        // True exactly for photos five and six: i counts from 1 at the first photo, so i > 4 marks
        // the fifth media item onward.
        EXPECT_EQ(photo.cardpreviewbytes().empty(), i > 4) << i;
    }
    const WaitSendItem& movie = items->at(7);
    EXPECT_EQ(movie.media().mediakind(), core2app_entity::TRANSFER_MEDIA_KIND_VIDEO);
    EXPECT_EQ(movie.media().resources(0).role(),
              core2app_entity::TRANSFER_MEDIA_RESOURCE_ROLE_PRIMARY_VIDEO);
    EXPECT_TRUE(movie.cardpreviewbytes().empty());
    EXPECT_EQ(asked->size(), 4);
}

}  // namespace
