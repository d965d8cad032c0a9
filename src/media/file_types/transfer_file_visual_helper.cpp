/*
 * Gives a transfer row its kind and a sized, coloured icon from the file name, with a directory
 * flag overriding the name. The icon and the colour come from separate rule walks: the icon from
 * kIconRules, the colour from the visual type found through kVisualTypeRules.
 */
#include "media/file_types/transfer_file_visual_helper.h"

#include "media/file_types/file_type_to_icon.h"

QString toString(TransferFileVisualKind kind) {
    // Indexed by the enum's value, so entries follow TransferFileVisualKind's order.
    static const char16_t* const names[] = {u"directory", u"image", u"video", u"file"};
    return u"TransferFileVisualKind." + QString::fromUtf16(names[static_cast<int>(kind)]);
}

TransferFileVisualKind TransferFileVisualHelper::resolveKind(QStringView path, bool isDirectory) {
    if (isDirectory) {
        return TransferFileVisualKind::directory;
    }
    // Images are tested first; an extension in neither list, such as "a.pdf", makes a plain file.
    if (FileTypeToIcon::isImage(path)) {
        return TransferFileVisualKind::image;
    }
    if (FileTypeToIcon::isVideo(path)) {
        return TransferFileVisualKind::video;
    }
    return TransferFileVisualKind::file;
}

SizedFileIcon TransferFileVisualHelper::resolveIcon(QStringView path, double size,
                                                    bool isDirectory) {
    if (isDirectory) {
        // Folders carry no colour, leaving the view's default.
        return {FileIcon::folder, size, std::nullopt};
    }
    // Every file gets a colour, since fileTypeColor has a default: "data.csv" gets the grid icon
    // with the colour shared by excel and csv.
    return {FileTypeToIcon::getIcon(path), size,
            fileTypeColor(FileTypeToIcon::getVisualType(path))};
}

QColor TransferFileVisualHelper::fileTypeColor(FileVisualType type) {
    // mindMap, font, document, text and generic fall to the default colour; excel and csv share
    // one colour, as do code and markdown.
    switch (type) {
        case FileVisualType::word:
            return QColor::fromRgba(0xFF2B579A);
        case FileVisualType::excel:
        case FileVisualType::csv:
            return QColor::fromRgba(0xFF217346);
        case FileVisualType::powerpoint:
            return QColor::fromRgba(0xFFD24726);
        case FileVisualType::pdf:
            return QColor::fromRgba(0xFFE53935);
        case FileVisualType::image:
            return QColor::fromRgba(0xFF7E57C2);
        case FileVisualType::video:
            return QColor::fromRgba(0xFF5C6BC0);
        case FileVisualType::audio:
            return QColor::fromRgba(0xFFAB47BC);
        case FileVisualType::archive:
            return QColor::fromRgba(0xFFF9A825);
        case FileVisualType::ebook:
            return QColor::fromRgba(0xFF8D6E63);
        case FileVisualType::database:
            return QColor::fromRgba(0xFF00897B);
        case FileVisualType::executable:
            return QColor::fromRgba(0xFF607D8B);
        case FileVisualType::design:
            return QColor::fromRgba(0xFFEC407A);
        case FileVisualType::code:
        case FileVisualType::markdown:
            return QColor::fromRgba(0xFF546E7A);
        default:
            return QColor::fromRgba(0xFF6D7378);
    }
}
