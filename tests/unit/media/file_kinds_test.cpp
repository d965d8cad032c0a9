/*
 * Table-driven checks of how a path maps to its lower-case extension, visual type and icon through
 * FileTypeToIcon. The remaining tests cover the image and video predicates, the colour per visual
 * type, and TransferFileVisualHelper's row kind and sized icon. They end with the enums' text
 * forms. Every expectation depends only on the path string and flags, never on file contents.
 */
#include <gtest/gtest.h>

#include "media/file_types/file_type_to_icon.h"
#include "media/file_types/transfer_file_visual_helper.h"

namespace {

// One row of the table: raw UTF-16 literals so the cases can be brace-initialized, converted to
// QString in the test.
struct NameCase {
    const char16_t* path;
    const char16_t* extension;
    FileVisualType type;
    FileIcon icon;
};

class FileNameKinds : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameKinds, ExtensionTypeAndIconFollowTheName) {
    const NameCase& c = GetParam();
    const QString path = QString::fromUtf16(c.path);
    EXPECT_EQ(FileTypeToIcon::fileExtension(path), QString::fromUtf16(c.extension));
    // The streamed text names the expected type when the comparison fails.
    EXPECT_EQ(FileTypeToIcon::getVisualType(path), c.type) << toString(c.type).toStdString();
    EXPECT_EQ(FileTypeToIcon::getIcon(path), c.icon);
}

// The extension comes from the last dot of the last path component, lower-cased. A trailing dot, a
// bare "dir/", a dot only in a parent folder, and an empty path all give an empty extension. A
// leading dot counts, as ".bashrc" gives "bashrc", and backslash separators are split as well.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameKinds,
    ::testing::Values(
        NameCase{u"Photo.JPG", u"jpg", FileVisualType::image, FileIcon::picture},
        NameCase{u"/x/y/photo.jpeg", u"jpeg", FileVisualType::image, FileIcon::picture},
        NameCase{u"clip.MOV", u"mov", FileVisualType::video, FileIcon::videoFile},
        NameCase{u"backup.tar.gz", u"gz", FileVisualType::archive, FileIcon::archiveFolder},
        NameCase{u"README", u"", FileVisualType::generic, FileIcon::genericDocument},
        NameCase{u"ends.with.", u"", FileVisualType::generic, FileIcon::genericDocument},
        NameCase{u"/data/archive.old/README", u"", FileVisualType::generic,
                 FileIcon::genericDocument},
        NameCase{u"dir/", u"", FileVisualType::generic, FileIcon::genericDocument},
        NameCase{u"", u"", FileVisualType::generic, FileIcon::genericDocument},
        NameCase{u".bashrc", u"bashrc", FileVisualType::generic, FileIcon::genericDocument},
        NameCase{u"C:\\docs\\a.PDF", u"pdf", FileVisualType::pdf, FileIcon::pdfFile},
        // csv is its own visual type, but takes the spreadsheet icon; tsv the generic one.
        NameCase{u"table.csv", u"csv", FileVisualType::csv, FileIcon::grid},
        NameCase{u"table.tsv", u"tsv", FileVisualType::csv, FileIcon::genericDocument},
        NameCase{u"deck.key", u"key", FileVisualType::powerpoint, FileIcon::presentationBoard},
        NameCase{u"sheet.numbers", u"numbers", FileVisualType::excel, FileIcon::grid},
        NameCase{u"letter.pages", u"pages", FileVisualType::document, FileIcon::checkedDocument},
        NameCase{u"logo.svg", u"svg", FileVisualType::image, FileIcon::picture},
        NameCase{u"pic.heic", u"heic", FileVisualType::image, FileIcon::picture},
        NameCase{u"main.cc", u"cc", FileVisualType::code, FileIcon::code},
        NameCase{u"Main.qml", u"qml", FileVisualType::code, FileIcon::code},
        NameCase{u"notes.md", u"md", FileVisualType::markdown, FileIcon::markdownFile},
        NameCase{u"server.log", u"log", FileVisualType::text, FileIcon::notes}));

// Only the final component's extension matters: "a.jpg/notes" is not an image.
TEST(FileKinds, ImageAndVideoTestsUseTheExtensionOnly) {
    EXPECT_TRUE(FileTypeToIcon::isImage(u"a/b.WEBP"));
    EXPECT_FALSE(FileTypeToIcon::isImage(u"a.jpg/notes"));
    EXPECT_TRUE(FileTypeToIcon::isVideo(u"movie.mkv"));
    EXPECT_FALSE(FileTypeToIcon::isVideo(u"song.mp3"));
    EXPECT_FALSE(FileTypeToIcon::isImage(u""));
    EXPECT_FALSE(FileTypeToIcon::isVideo(u""));
}

TEST(FileKinds, ColoursFollowTheVisualType) {
    using H = TransferFileVisualHelper;
    // csv and excel share one colour, while font falls back to the same colour as generic.
    EXPECT_EQ(H::fileTypeColor(FileVisualType::csv).rgba(), 0xFF217346u);
    EXPECT_EQ(H::fileTypeColor(FileVisualType::excel).rgba(), 0xFF217346u);
    EXPECT_EQ(H::fileTypeColor(FileVisualType::powerpoint).rgba(), 0xFFD24726u);
    EXPECT_EQ(H::fileTypeColor(FileVisualType::markdown).rgba(), 0xFF546E7Au);
    EXPECT_EQ(H::fileTypeColor(FileVisualType::font).rgba(), 0xFF6D7378u);
    EXPECT_EQ(H::fileTypeColor(FileVisualType::generic).rgba(), 0xFF6D7378u);
}

TEST(FileKinds, RowKindAndIconOfTransferItems) {
    using H = TransferFileVisualHelper;
    // The directory flag wins over a video extension.
    EXPECT_EQ(H::resolveKind(u"clip.mp4", true), TransferFileVisualKind::directory);
    EXPECT_EQ(H::resolveKind(u"clip.mp4"), TransferFileVisualKind::video);
    EXPECT_EQ(H::resolveKind(u"a.png"), TransferFileVisualKind::image);
    // An empty path gives the plain file kind.
    EXPECT_EQ(H::resolveKind(u""), TransferFileVisualKind::file);

    // A folder icon keeps the requested size but has no colour.
    const SizedFileIcon folder = H::resolveIcon(u"clip.mp4", 22, true);
    EXPECT_EQ(folder.icon, FileIcon::folder);
    EXPECT_EQ(folder.size, 22);
    EXPECT_FALSE(folder.color.has_value());

    const SizedFileIcon deck = H::resolveIcon(u"talk.key", 20);
    EXPECT_EQ(deck.icon, FileIcon::presentationBoard);
    ASSERT_TRUE(deck.color.has_value());
    EXPECT_EQ(deck.color->rgba(), 0xFFD24726u);

    // tsv gets the generic icon but the csv colour, because the colour follows the visual type
    // while the icon follows the extension.
    const SizedFileIcon tsv = H::resolveIcon(u"t.tsv", 26);
    EXPECT_EQ(tsv.icon, FileIcon::genericDocument);
    EXPECT_EQ(tsv.color->rgba(), 0xFF217346u);
}

TEST(FileKinds, TextForms) {
    // The text form is the enum's type name, a dot, then the value name.
    EXPECT_EQ(toString(FileVisualType::mindMap), u"FileVisualType.mindMap");
    EXPECT_EQ(toString(TransferFileVisualKind::directory), u"TransferFileVisualKind.directory");
}

}  // namespace
