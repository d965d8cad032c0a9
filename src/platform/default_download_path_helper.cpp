/*
 * Picks the default download folder: the system Downloads folder if a write test there succeeds,
 * otherwise a downloads folder under the documents directory, created on demand. The sources are
 * injectable; the no-argument form uses the documents directory and Qt's download location. The
 * write test creates the folder, then writes a probe file with exclusive creation and without
 * following links, syncs it and removes it.
 */
#include "platform/default_download_path_helper.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "common/utils/documents_directory.h"
#include "platform/files.h"

namespace {

std::optional<QString> systemDownloadsDirectory() {
    QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

DefaultDownloadPathHelper::Resolved DefaultDownloadPathHelper::resolveDefaultDownloadPath() {
    return resolveDefaultDownloadPath({&documentsDirectory, &systemDownloadsDirectory});
}

DefaultDownloadPathHelper::Resolved DefaultDownloadPathHelper::resolveDefaultDownloadPath(
    const Sources& sources) {
    const std::optional<QString> documents =
        sources.documentsDir ? sources.documentsDir() : std::nullopt;
    // The documents directory is required even when Downloads would be usable, since it is checked
    // first.
    if (!documents || documents->isEmpty()) {
        return Resolved::failure(QStringLiteral("the documents directory is unavailable"));
    }
    const QString fallback = *documents + u"/downloads";

    const std::optional<QString> downloads =
        sources.downloadsDir ? sources.downloadsDir() : std::nullopt;
    if (downloads && !downloads->isEmpty() && isWritableDirectory(*downloads)) {
        return Resolved::success(*downloads);
    }

    if (!QDir().mkpath(fallback)) {
        return Resolved::failure(u"cannot create the directory '" + fallback + u'\'');
    }
    return Resolved::success(fallback);
}

bool DefaultDownloadPathHelper::isWritableDirectory(const QString& path) {
    // mkpath also succeeds for a folder that already exists.
    if (path.isEmpty() || !QDir().mkpath(path)) {
        return false;
    }
    const QByteArray dir = QFile::encodeName(QDir(path).absolutePath());
    const QByteArray name = QFile::encodeName(QString::fromUtf16(kWriteTestFileName));
    // Never follow or truncate what sits at the probe's name: a stale entry there is unlinked
    // (which touches no link target and no other name of the file) and the probe created
    // afresh; when the name stays taken, the probe takes a name of its own beside it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Attempts 0 and 1 use the fixed name, attempt 1 after unlinking a leftover entry;
        // attempts 2 and 3 add a random hex suffix. Any error other than an existing entry fails
        // at once.
        QByteArray probe = dir + '/' + name;
        if (attempt >= 2) {
            probe += '-' + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        }
        const int fd =
            ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST) {
                return false;
            }
            if (attempt == 0) {
                ::unlink(probe.constData());
            }
            continue;
        }
        const bool written = ::write(fd, "ok", 2) == 2 && plimo::platform::syncFile(fd);
        const bool closed = ::close(fd) == 0;
        const bool removed = ::unlink(probe.constData()) == 0;
        // Passes only if the write, the sync, the close and the unlink all succeed; the close and
        // the unlink still run after a failed write.
        return written && closed && removed;
    }
    return false;
}
