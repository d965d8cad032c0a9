/*
 * Serves cached thumbnails for (session, source file) pairs through three layers. The caller's
 * thread stats the source and derives a key from its modification time, size and path. It then
 * checks an in-memory map keyed "session|key", and a hit is returned only while its file still
 * exists. A miss becomes a ThumbnailJob run on the service's own pool; it shares a cancel flag
 * with the service and reports whether it decoded. Each decode may trigger a throttled disk-budget
 * clean-up on the same pool. Clearing a session deletes its folder on the pool and then drops the
 * map entries under that session's prefix.
 */
#include "media/thumbnails/preview_thumbnail_service.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent>

#include <QCoro/QCoroFuture>

#include <sys/stat.h>
#include <filesystem>

#include "common/logger/app_logger.h"
#include "media/thumbnails/thumbnail_builder.h"
#include "media/thumbnails/thumbnail_cache_cleanup.h"
#include "media/thumbnails/thumbnail_cache_dir.h"
#include "media/thumbnails/thumbnail_cache_key.h"
#include "platform/files.h"

namespace {

// Minimum gap between the starts of two clean-up runs, measured on the injected clock. For
// example, a run started at t=0 ms blocks new runs until t=30 000 ms.
constexpr qint64 kCleanupIntervalMs = 30'000;

struct SourceStatus {
    int64_t modifiedMs = 0;
    int64_t size = 0;
};

// One stat: whether the file exists, with its modification time and size.
std::optional<SourceStatus> statSource(const QString& path) {
    struct stat info {};
    // A failed stat, such as a missing or unreadable file, yields no status, and so no thumbnail.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Nanoseconds become milliseconds, for example 1 500 000 000 ns becomes 1500 ms. Together with
    // the size, this feeds the cache key, so a rewritten source gets a different key.
    const int64_t ms = plimo::platform::modifiedNanos(info) / 1'000'000;
    return SourceStatus{ms, int64_t(info.st_size)};
}

bool pathExists(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Removes <root>/<session>; a symlink there is removed itself, never followed.
QString removeSessionFolder(const QString& root, const QString& dir) {
    namespace fs = std::filesystem;
    // Nothing is deleted unless the root is a real directory owned by this user.
    if (!thumbnail_cache_dir::isOwnDirectory(root)) {
        return QString();
    }
    const fs::path target(QFile::encodeName(dir).toStdString());
    std::error_code code;
    // symlink_status does not follow a link, so a link in the session's place counts as present.
    // An absent folder counts as success.
    if (!fs::exists(fs::symlink_status(target, code))) {
        return QString();
    }
    // remove_all on a symlink removes the link itself, not its target.
    fs::remove_all(target, code);
    // An empty string means success; clearSession tests only for emptiness.
    return code ? QString::fromStdString(code.message()) : QString();
}

}  // namespace

PreviewThumbnailService::PreviewThumbnailService(const PreviewConfig& config, QObject* parent)
    : PreviewThumbnailService(config, Options{}, parent) {}

PreviewThumbnailService::PreviewThumbnailService(const PreviewConfig& config, Options options,
                                                 QObject* parent)
    : QObject(parent),
      config_(config),
      root_(options.root.isEmpty() ? thumbnail_cache_dir::defaultRoot() : options.root),
      clock_(options.clock != nullptr ? *options.clock : Clock::system()),
      hotPaths_(config.cacheConfig.maxHotEntries),
      runJob_(&runThumbnailJob),
      pool_(new QThreadPool) {
    // The worker count is exactly the config's concurrency, so decodes, writes, folder removals
    // and clean-ups all share these threads.
    pool_->setMaxThreadCount(int(config_.concurrency));
    pool_->setObjectName(QStringLiteral("PreviewThumbnailWorkers"));
}

PreviewThumbnailService::~PreviewThumbnailService() {
    // Every job holds this same flag, so jobs already queued or running see it after the service
    // is gone.
    cancelled_->store(true);
    // Jobs own copies of what they use; waiting for them here would block the UI
    // thread for as long as a video decode takes.
    QThreadPool* pool = std::exchange(pool_, nullptr);
    // Drops the pool's thread affinity so that the global pool thread below may wait on it and
    // delete it.
    pool->moveToThread(nullptr);
    QThreadPool::globalInstance()->start([pool] {
        pool->waitForDone();
        delete pool;
    });
}

QDateTime PreviewThumbnailService::now() const {
    return clock_.now();
}

QCoro::Task<std::optional<QString>> PreviewThumbnailService::buildAndCachePreview(QString sessionId,
                                                                                  QString path) {
    if (path.isEmpty() || sessionId.isEmpty()) {
        co_return std::nullopt;
    }
    if (!thumbnail_cache_dir::isValidSessionId(sessionId)) {
        logger().warn(u"[PreviewThumbnailService] invalid session id, sessionId=" + sessionId);
        co_return std::nullopt;
    }
    const std::optional<SourceStatus> status = statSource(path);
    if (!status) {
        co_return std::nullopt;
    }
    const QString key = stablePathKey(status->modifiedMs, status->size, path);
    // The "session|" prefix is what lets clearSession forget one session's entries with a single
    // prefix removal.
    const QString hotKey = sessionId + u'|' + key;
    // A remembered path whose file has vanished, for example after clean-up, falls through to a
    // job that finds or rebuilds it on disk.
    if (const std::optional<QString> hot = hotPaths_.find(hotKey); hot && pathExists(*hot)) {
        co_return hot;
    }

    ThumbnailJob job;
    job.root = root_;
    job.sessionId = sessionId;
    job.key = key;
    job.sourcePath = path;
    job.quality = config_.qualityConfig;
    job.cancelled = cancelled_;
    // Detects destruction of the service while the job runs; after that, no member may be touched.
    QPointer<PreviewThumbnailService> self(this);
    // Named future: temporaries inside a co_await expression are fragile with GCC 12.
    QFuture<ThumbnailJobResult> pending = QtConcurrent::run(pool_, runJob_, job);
    const ThumbnailJobResult result = co_await pending;
    if (!self) {
        co_return std::nullopt;
    }
    // Counted before the error check, so a failed decode still counts.
    if (result.decoded) {
        ++decodeCount_;
    }
    if (result.path.hasError()) {
        logger().warn(u"[PreviewThumbnailService] build preview failed, path=" + path,
                      result.path.error());
        co_return std::nullopt;
    }
    const QString& thumbnail = result.path.value();
    // An empty path means the file is no media, or the job was cancelled after decoding; neither
    // is logged.
    if (thumbnail.isEmpty()) {
        co_return std::nullopt;
    }
    hotPaths_.remember(hotKey, thumbnail);
    // Only a decode can add bytes to the cache, so only a decode triggers the budget check.
    if (result.decoded) {
        scheduleDiskBudgetCleanup();
    }
    co_return thumbnail;
}

QCoro::Task<void> PreviewThumbnailService::clearSession(QString sessionId) {
    if (sessionId.isEmpty()) {
        co_return;
    }
    if (!thumbnail_cache_dir::isValidSessionId(sessionId)) {
        logger().warn(u"[PreviewThumbnailService] clear session failed, sessionId=" + sessionId +
                      u", err=invalid session id");
        co_return;
    }
    const QString dir = root_ + u'/' + sessionId;
    QPointer<PreviewThumbnailService> self(this);
    // The removal runs on the service's pool, off the caller's thread.
    QFuture<QString> pending = QtConcurrent::run(pool_, &removeSessionFolder, root_, dir);
    const QString error = co_await pending;
    if (!self) {
        co_return;
    }
    if (!error.isEmpty()) {
        logger().warn(u"[PreviewThumbnailService] clear session failed, sessionId=" + sessionId +
                      u", err=" + error);
        co_return;
    }
    // In-memory entries are dropped only after the folder removal succeeded or there was no
    // folder.
    hotPaths_.removeWithPrefix(sessionId + u'|');
}

QFuture<void> PreviewThumbnailService::scheduleDiskBudgetCleanup() {
    const QDateTime started = now();
    // Throttled by start time. For example, a call 10 000 ms after the last start returns an
    // already-finished future and does nothing.
    if (lastCleanupStartedAt_ && lastCleanupStartedAt_->msecsTo(started) < kCleanupIntervalMs) {
        return QtFuture::makeReadyFuture();
    }
    // A run still going past the interval is joined rather than duplicated.
    if (runningCleanup_ && !runningCleanup_->isFinished()) {
        return *runningCleanup_;
    }
    // Recorded before starting, so the 30 s gap counts from this start, not from its end.
    lastCleanupStartedAt_ = started;
    const QString root = root_;
    const PreviewCacheConfig cacheConfig = config_.cacheConfig;
    // The lambda captures copies only, so it never touches the service and can outlive it.
    QFuture<void> run = QtConcurrent::run(pool_, [root, cacheConfig, started] {
        const ThumbnailCleanupReport report =
            enforceThumbnailDiskBudget(root, cacheConfig, started);
        Q_UNUSED(report);
    });
    runningCleanup_ = run;
    return run;
}
