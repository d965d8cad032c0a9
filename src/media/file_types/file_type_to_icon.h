#pragma once

#include <QString>
#include <QStringView>

#include "media/file_types/file_type_tables.h"

// The one mapping from a file name to its kind and icon. Reads only the name.
class FileTypeToIcon {
public:
    static bool isImage(QStringView path);
    static bool isVideo(QStringView path);
    static FileVisualType getVisualType(QStringView path);
    static FileIcon getIcon(QStringView path);

    // Lower-cased text after the last dot of the last "/"-separated segment; "" without one.
    static QString fileExtension(QStringView path);
};

// "FileVisualType.<value>".
QString toString(FileVisualType type);
