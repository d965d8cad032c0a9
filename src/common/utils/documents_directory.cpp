/*
 * Resolves the app's writable data folder from Qt and turns an empty answer into none.
 */
#include "common/utils/documents_directory.h"

#include <QStandardPaths>

std::optional<QString> documentsDirectory() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}
