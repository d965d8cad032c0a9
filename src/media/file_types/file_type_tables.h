#pragma once

#include <QStringView>

#include <array>

// What a file is, judged by its name's extension.
enum class FileVisualType {
    image,
    video,
    audio,
    word,
    excel,
    csv,
    powerpoint,
    pdf,
    markdown,
    mindMap,
    ebook,
    design,
    font,
    database,
    executable,
    document,
    archive,
    code,
    text,
    generic,
};

// The outline icon that stands for a kind of file (or a folder).
enum class FileIcon {
    picture,
    videoFile,
    audioFile,
    wordFile,
    tableFile,
    presentationScreen,
    pdfFile,
    markdownFile,
    mindMap,
    book,
    artboard,
    textCursor,
    database,
    package,
    checkedDocument,
    grid,
    presentationBoard,
    archiveFolder,
    code,
    notes,
    genericDocument,
    folder,
};

// The extension lists, lower-case, matched exactly.
enum class ExtensionList {
    image,
    video,
    audio,
    word,
    excel,
    csv,
    powerpoint,
    pdf,
    markdown,
    mindMap,
    ebook,
    design,
    font,
    database,
    executable,
    document,
    spreadsheet,
    presentation,
    archive,
    code,
    text,
};

bool extensionListContains(ExtensionList list, QStringView extension);

struct VisualTypeRule {
    ExtensionList list;
    FileVisualType type;
};

struct IconRule {
    ExtensionList list;
    FileIcon icon;
};

// First matching list wins; no match means generic.
extern const std::array<VisualTypeRule, 21> kVisualTypeRules;
// The same order without the csv list.
extern const std::array<IconRule, 20> kIconRules;

// The icon's name in the stroke icon set.
QStringView fileIconName(FileIcon icon);
