#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <optional>

#include "media/file_types/file_type_tables.h"

enum class TransferFileVisualKind { directory, image, video, file };

// "TransferFileVisualKind.<value>".
QString toString(TransferFileVisualKind kind);

// An icon of the stroke set at a size; without a colour the view's default applies.
struct SizedFileIcon {
    FileIcon icon = FileIcon::genericDocument;
    double size = 24;
    std::optional<QColor> color;

    bool operator==(const SizedFileIcon&) const = default;
};

// Row kind and coloured icon of a transfer item.
class TransferFileVisualHelper {
public:
    static TransferFileVisualKind resolveKind(QStringView path, bool isDirectory = false);
    static SizedFileIcon resolveIcon(QStringView path, double size, bool isDirectory = false);
    static QColor fileTypeColor(FileVisualType type);
};
