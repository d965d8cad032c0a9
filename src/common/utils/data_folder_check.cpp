/*
 * Checks a data folder step by step: create it, confirm it is a directory, then open and write one
 * byte to a probe file. The first step that fails names the problem.
 */
#include "common/utils/data_folder_check.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

std::optional<QString> dataFolderProblem(const QString& path) {
    if (path.isEmpty()) {
        return QStringLiteral("no folder");
    }
    if (!QDir().mkpath(path)) {
        return QStringLiteral("the folder cannot be created");
    }
    if (!QFileInfo(path).isDir()) {
        return QStringLiteral("it is not a folder");
    }
    // QTemporaryFile replaces the XXXXXX with a unique suffix, so no existing file is opened or
    // overwritten.
    QTemporaryFile probe(path + QStringLiteral("/.write-check-XXXXXX"));
    if (!probe.open()) {
        return QStringLiteral("a file cannot be created in it: ") + probe.errorString();
    }
    if (probe.write("x", 1) != 1 || !probe.flush()) {
        return QStringLiteral("a file cannot be written in it: ") + probe.errorString();
    }
    return std::nullopt;
}
