/*
 * Derives a lower-cased extension from the name and tests it against the extension lists; the kind
 * and icon lookups walk their ordered rules and return the first hit, else generic.
 */
#include "media/file_types/file_type_to_icon.h"

bool FileTypeToIcon::isImage(QStringView path) {
    return extensionListContains(ExtensionList::image, fileExtension(path));
}

bool FileTypeToIcon::isVideo(QStringView path) {
    return extensionListContains(ExtensionList::video, fileExtension(path));
}

FileVisualType FileTypeToIcon::getVisualType(QStringView path) {
    const QString extension = fileExtension(path);
    for (const VisualTypeRule& rule : kVisualTypeRules) {
        if (extensionListContains(rule.list, extension)) {
            return rule.type;
        }
    }
    return FileVisualType::generic;
}

FileIcon FileTypeToIcon::getIcon(QStringView path) {
    const QString extension = fileExtension(path);
    for (const IconRule& rule : kIconRules) {
        if (extensionListContains(rule.list, extension)) {
            return rule.icon;
        }
    }
    return FileIcon::genericDocument;
}

QString FileTypeToIcon::fileExtension(QStringView path) {
    // lastIndexOf gives -1 without a slash, so the whole path is the segment; backslashes are not
    // separators.
    const QStringView segment = path.mid(path.lastIndexOf(u'/') + 1);
    // Only the last segment is searched, so "dir.v2/readme" has no extension, while "a/b.tar.gz"
    // gives "gz" and "file." gives an empty one.
    const qsizetype dot = segment.lastIndexOf(u'.');
    if (dot < 0) {
        return QString();
    }
    return segment.mid(dot + 1).toString().toLower();
}

QString toString(FileVisualType type) {
    static const char16_t* const names[] = {
        u"image",      u"video",    u"audio",   u"word",  u"excel",  u"csv",    u"powerpoint",
        u"pdf",        u"markdown", u"mindMap", u"ebook", u"design", u"font",   u"database",
        u"executable", u"document", u"archive", u"code",  u"text",   u"generic"};
    // names must follow FileVisualType's order, since it is indexed by the enum's value.
    return u"FileVisualType." + QString::fromUtf16(names[static_cast<int>(type)]);
}
