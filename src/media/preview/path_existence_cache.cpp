/*
 * Answers whether a path exists, calling stat only when no positive check is newer than the
 * time-to-live.
 */
#include "media/preview/path_existence_cache.h"

#include <QFile>

#include <sys/stat.h>

PathExistenceCache::PathExistenceCache(std::chrono::milliseconds timeToLive, Clock& clock)
    : timeToLive_(timeToLive), clock_(clock) {}

QCoro::Task<bool> PathExistenceCache::exists(QString path) {
    co_return existsNow(path);
}

bool PathExistenceCache::existsNow(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QDateTime now = clock_.now();
    // With a 5000 ms time-to-live, a path found 3 s ago returns true without a stat call. At 6 s
    // it is checked again.
    if (const auto it = checkedAt_.constFind(path);
        it != checkedAt_.constEnd() && it->msecsTo(now) < timeToLive_.count()) {
        return true;
    }
    // One stat (following links); anything but "not found" counts as existing.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        checkedAt_.insert(path, now);
        return true;
    }
    // A failed stat drops the entry, so the next call checks again.
    checkedAt_.remove(path);
    return false;
}
