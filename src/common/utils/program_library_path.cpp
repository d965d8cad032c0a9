/*
 * Looks beside the executable first, then in ../lib relative to it, with the path cleaned. When
 * neither exists it returns the beside path, so a load error names that location.
 */
#include "common/utils/program_library_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString programLibraryPath(const QString& fileName) {
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.absoluteFilePath(fileName);
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString inLib = QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral("../lib/")) +
                                          QLatin1Char('/') + fileName);
    if (QFileInfo::exists(inLib)) {
        return inLib;
    }
    return beside;
}
