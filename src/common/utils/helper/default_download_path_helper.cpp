/*
 * Picks where downloads go. The system downloads folder is used when it proves writable; otherwise
 * a "downloads" folder under the documents directory is used, created on demand. Both sources can
 * be injected, so each lookup can be replaced, and a missing source counts as unavailable.
 */
#include "common/utils/helper/default_download_path_helper.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "common/utils/documents_directory.h"

namespace {

std::optional<QString> systemDownloadsDirectory() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

DefaultDownloadPathHelper::Result DefaultDownloadPathHelper::resolveDefaultDownloadPath() {
    return resolveDefaultDownloadPath({&documentsDirectory, &systemDownloadsDirectory});
}

DefaultDownloadPathHelper::Result DefaultDownloadPathHelper::resolveDefaultDownloadPath(
    const Sources& sources) {
    const std::optional<QString> documents =
        sources.documentsDir ? sources.documentsDir() : std::nullopt;
    // Documents is checked first because the fallback path is built from it, so without it no path
    // is returned even when a usable downloads folder exists.
    if (!documents || documents->isEmpty()) {
        return {QString(), QStringLiteral("the documents directory is unavailable")};
    }
    const QString fallback = *documents + u"/downloads";

    const std::optional<QString> downloads =
        sources.downloadsDir ? sources.downloadsDir() : std::nullopt;
    if (downloads && !downloads->isEmpty() && isWritableDirectory(*downloads)) {
        return {*downloads, QString()};
    }

    if (!QDir().mkpath(fallback)) {
        return {QString(), u"cannot create the directory '" + fallback + u'\''};
    }
    return {fallback, QString()};
}

// Proves writability by creating the folder, writing two bytes to a probe file, then removing it.
// A probe that cannot be removed afterwards counts as failure.
bool DefaultDownloadPathHelper::isWritableDirectory(const QString& path) {
    if (!QDir().mkpath(path)) {
        return false;
    }
    QFile probe(QDir(path).filePath(QString::fromUtf16(kWriteTestFileName)));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    const bool written = probe.write("ok", 2) == 2 && probe.flush();
    probe.close();
    if (!written) {
        probe.remove();
        return false;
    }
    return !probe.exists() || probe.remove();
}
