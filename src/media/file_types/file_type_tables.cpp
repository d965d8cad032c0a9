/*
 * Holds the extension lists as space-separated text, splits them once into QStringLists, and
 * defines the ordered rules that map lists to a visual type and to an icon, plus each icon's name
 * in the stroke set. FileTypeToIcon walks the rules in order and asks extensionListContains for
 * each one, so the list texts and both rule arrays are tied to ExtensionList.
 */
#include "media/file_types/file_type_tables.h"

#include <QStringList>

#include <iterator>

namespace {

// One line per list, in the order of ExtensionList.
constexpr const char16_t* kListText[] = {
    /* image */ u"jpg jpeg png gif webp bmp svg heic heif avif",
    /* video */ u"mp4 mov avi mkv wmv flv webm m4v 3gp",
    /* audio */ u"mp3 wav aac flac m4a ogg wma aiff opus",
    /* word */ u"doc docx",
    /* excel */ u"xls xlsx",
    /* csv */ u"csv tsv",
    /* powerpoint */ u"ppt pptx",
    /* pdf */ u"pdf",
    /* markdown */ u"md markdown",
    /* mindMap */ u"xmind mmap",
    /* ebook */ u"epub mobi azw3 azw fb2",
    /* design */ u"psd ai fig sketch xd cdr",
    /* font */ u"ttf otf woff woff2 eot",
    /* database */ u"db sqlite sqlite3 mdb accdb",
    /* executable */ u"exe msi apk ipa deb rpm pkg msix appimage",
    /* document */ u"odt rtf pages",
    /* spreadsheet */ u"ods csv numbers",
    /* presentation */ u"odp key",
    /* archive */ u"zip rar 7z tar gz bz2 xz dmg iso",
    // The last two are this program's own language and UI toolkit.
    /* code */
    u"js ts jsx tsx py java cpp c h hpp go rs swift kt scala rb php html css scss sass less "
    u"json xml yaml yml toml sql sh bash zsh ps1 cc qml",
    /* text */ u"txt log ini cfg conf",
};
// Entries must stay in ExtensionList order, one per enumerator, since a list is fetched by casting
// the enum to an index; this count also sizes the parsed array.
constexpr size_t kListCount = std::size(kListText);

// Parsed on the first call into a function-local static, which C++ initialises once; every later
// call returns the same lists.
const std::array<QStringList, kListCount>& extensionLists() {
    static const std::array<QStringList, kListCount> lists = [] {
        std::array<QStringList, kListCount> out;
        for (size_t i = 0; i < kListCount; ++i) {
            // Splitting on single spaces turns "md markdown" into ["md", "markdown"]; two spaces
            // in a row would add an empty entry, which would then match an empty extension.
            out[i] = QString::fromUtf16(kListText[i]).split(u' ');
        }
        return out;
    }();
    return lists;
}

}  // namespace

// Exact, case-sensitive match, so callers pass lower-cased extensions; "JPG" is not found in the
// image list.
bool extensionListContains(ExtensionList list, QStringView extension) {
    return extensionLists()[static_cast<size_t>(list)].contains(extension);
}

// Order matters because the first matching list wins: csv sits in both the csv and spreadsheet
// lists and the csv rule comes first, so "data.csv" is csv, while "sheet.ods" and "x.numbers"
// reach spreadsheet and count as excel.
const std::array<VisualTypeRule, 21> kVisualTypeRules = {{
    {ExtensionList::image, FileVisualType::image},
    {ExtensionList::video, FileVisualType::video},
    {ExtensionList::audio, FileVisualType::audio},
    {ExtensionList::word, FileVisualType::word},
    {ExtensionList::excel, FileVisualType::excel},
    {ExtensionList::csv, FileVisualType::csv},
    {ExtensionList::powerpoint, FileVisualType::powerpoint},
    {ExtensionList::pdf, FileVisualType::pdf},
    {ExtensionList::markdown, FileVisualType::markdown},
    {ExtensionList::mindMap, FileVisualType::mindMap},
    {ExtensionList::ebook, FileVisualType::ebook},
    {ExtensionList::design, FileVisualType::design},
    {ExtensionList::font, FileVisualType::font},
    {ExtensionList::database, FileVisualType::database},
    {ExtensionList::executable, FileVisualType::executable},
    {ExtensionList::document, FileVisualType::document},
    {ExtensionList::spreadsheet, FileVisualType::excel},
    {ExtensionList::presentation, FileVisualType::powerpoint},
    {ExtensionList::archive, FileVisualType::archive},
    {ExtensionList::code, FileVisualType::code},
    {ExtensionList::text, FileVisualType::text},
}};

// Without the csv rule, "data.csv" passes the excel list and falls to spreadsheet, giving the grid
// icon, whereas "x.xlsx" gets the table file icon. genericDocument and folder appear in no rule.
const std::array<IconRule, 20> kIconRules = {{
    {ExtensionList::image, FileIcon::picture},
    {ExtensionList::video, FileIcon::videoFile},
    {ExtensionList::audio, FileIcon::audioFile},
    {ExtensionList::word, FileIcon::wordFile},
    {ExtensionList::excel, FileIcon::tableFile},
    {ExtensionList::powerpoint, FileIcon::presentationScreen},
    {ExtensionList::pdf, FileIcon::pdfFile},
    {ExtensionList::markdown, FileIcon::markdownFile},
    {ExtensionList::mindMap, FileIcon::mindMap},
    {ExtensionList::ebook, FileIcon::book},
    {ExtensionList::design, FileIcon::artboard},
    {ExtensionList::font, FileIcon::textCursor},
    {ExtensionList::database, FileIcon::database},
    {ExtensionList::executable, FileIcon::package},
    {ExtensionList::document, FileIcon::checkedDocument},
    {ExtensionList::spreadsheet, FileIcon::grid},
    {ExtensionList::presentation, FileIcon::presentationBoard},
    {ExtensionList::archive, FileIcon::archiveFolder},
    {ExtensionList::code, FileIcon::code},
    {ExtensionList::text, FileIcon::notes},
}};

// Each FileIcon enumerator has a case; the returned views point to string literals, which live for
// the whole program, so callers may keep them.
QStringView fileIconName(FileIcon icon) {
    switch (icon) {
        case FileIcon::picture:
            return u"image";
        case FileIcon::videoFile:
            return u"file-video";
        case FileIcon::audioFile:
            return u"file-audio";
        case FileIcon::wordFile:
            return u"file-type-doc";
        case FileIcon::tableFile:
            return u"file-spreadsheet";
        case FileIcon::presentationScreen:
            return u"presentation";
        case FileIcon::pdfFile:
            return u"file-type-pdf";
        case FileIcon::markdownFile:
            return u"file-code";
        case FileIcon::mindMap:
            return u"git-fork";
        case FileIcon::book:
            return u"book";
        case FileIcon::artboard:
            return u"frame";
        case FileIcon::textCursor:
            return u"text-cursor-input";
        case FileIcon::database:
            return u"database";
        case FileIcon::package:
            return u"package";
        case FileIcon::checkedDocument:
            return u"file-check";
        case FileIcon::grid:
            return u"layout-grid";
        case FileIcon::presentationBoard:
            return u"projector";
        case FileIcon::archiveFolder:
            return u"folder-archive";
        case FileIcon::code:
            return u"code";
        case FileIcon::notes:
            return u"notebook-text";
        case FileIcon::genericDocument:
            return u"file-text";
        case FileIcon::folder:
            return u"folder-open";
    }
    // Reached only for a value outside the enumerators, which gets the generic document's name.
    return u"file-text";
}
