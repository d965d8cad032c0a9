/*
 * Keeps every cache folder a real directory owned by this user with no group or other permissions.
 * It also checks session ids so that each one names exactly one child of the root. lstat is used
 * throughout so a symlink in a folder's place is seen as a link and never followed.
 */
#include "media/thumbnails/thumbnail_cache_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace thumbnail_cache_dir {

QString defaultRoot() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Falls back to the generic cache folder when no application-specific one is available.
    if (base.isEmpty()) {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    }
    return base + u"/plimo_transfer_preview_cache";
}

bool isValidSessionId(const QString& sessionId) {
    // Rejects ".", "..", both separators and NUL, so an id can never reach outside the root.
    return !sessionId.isEmpty() && sessionId != u"." && sessionId != u".." &&
           !sessionId.contains(u'/') && !sessionId.contains(u'\\') && !sessionId.contains(QChar());
}

bool isOwnDirectory(const QString& path) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    // lstat makes a symlink fail the directory test even when it points at one.
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid();
}

Result<void, QString> ensurePrivateDirectory(const QString& path) {
    using Made = Result<void, QString>;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) {
        // Only a missing path is created; any other stat failure is reported.
        if (errno != ENOENT) {
            return Made::failure(u"cannot read " + path + u": " +
                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent)) {
            return Made::failure(u"cannot create " + parent);
        }
        // EEXIST is tolerated for a concurrent creator; the second lstat checks what actually
        // exists.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return Made::failure(u"cannot create " + path + u": " +
                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (::lstat(native.constData(), &info) != 0) {
            return Made::failure(u"cannot read " + path + u": " +
                                 QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    if (S_ISLNK(info.st_mode)) {
        return Made::failure(u"refusing symlink in place of folder " + path);
    }
    if (!S_ISDIR(info.st_mode)) {
        return Made::failure(u"not a folder: " + path);
    }
    if (info.st_uid != ::getuid()) {
        return Made::failure(u"folder owned by another user: " + path);
    }
    // Any group or other bits are cleared. For example, a folder with mode 0755 becomes 0700.
    if ((info.st_mode & 0077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        return Made::failure(u"cannot make folder private: " + path);
    }
    return Made::success();
}

}  // namespace thumbnail_cache_dir
