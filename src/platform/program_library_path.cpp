/*
 * Finds a library of the program's own by trying fixed folders relative to the program's folder,
 * in order.
 */
#include "platform/program_library_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString programLibraryPath(const QString& fileName) {
    return programLibraryPath(QCoreApplication::applicationDirPath(), fileName, kProgramLayout);
}

QString programLibraryPath(const QString& programDir, const QString& fileName,
                           ProgramLayout layout) {
    // The order decides the result, and the first file that exists wins. For example, /app/bin
    // with the Plain layout checks /app/bin/x, then /app/lib/x.
    QStringList folders{QStringLiteral(".")};
    if (layout == ProgramLayout::MacAppBundle) {
        folders << QStringLiteral("../Frameworks");
    }
    folders << QStringLiteral("../lib");

    const QDir dir(programDir);
    for (const QString& folder : folders) {
        // cleanPath folds the "..", so /app/bin/../lib/x becomes /app/lib/x.
        const QString path = QDir::cleanPath(dir.absoluteFilePath(folder + u'/' + fileName));
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    // When no folder has the file, the path beside the program is returned anyway.
    return dir.absoluteFilePath(fileName);
}
