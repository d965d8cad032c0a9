/*
 * Locates the core shared library. The file name carries the platform's library suffix. The path
 * is searched beside the executable, then in ../lib, and falls back to the beside path when
 * neither exists.
 */
#include "core_ffi/core_library_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString coreLibraryFileName() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("libplimo_core.dylib");
#else
    return QStringLiteral("libplimo_core.so");
#endif
}

QString defaultCoreLibraryPath() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString beside = programDir.absoluteFilePath(coreLibraryFileName());
    if (QFileInfo::exists(beside)) {
        return beside;
    }
    const QString inLib = QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral("../lib/")) +
                                          QLatin1Char('/') + coreLibraryFileName());
    if (QFileInfo::exists(inLib)) {
        return inLib;
    }
    return beside;
}
