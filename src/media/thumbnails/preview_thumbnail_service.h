#pragma once

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "common/time/clock.h"
#include "media/thumbnails/hot_path_map.h"
#include "media/thumbnails/preview_config.h"
#include "media/thumbnails/thumbnail_builder.h"

// Builds small thumbnails of local images and videos and keeps them in a disk
// cache shared by every screen: <root>/<session id>/<key>.png|.jpg. Decoding and
// every write run on this service's worker threads (`concurrency` of them); the
// caller's thread only looks at the in-memory map and stats the source file.
// Destroying the service never waits: running jobs are told to stop, and the
// workers finish and go away in the background.
class PreviewThumbnailService : public QObject {
    Q_OBJECT
public:
    using JobRunner = std::function<ThumbnailJobResult(const ThumbnailJob&)>;

    struct Options {
        QString root;            // "" = the per-user cache folder
        Clock* clock = nullptr;  // null = the system clock
    };

    explicit PreviewThumbnailService(const PreviewConfig& config, QObject* parent = nullptr);
    PreviewThumbnailService(const PreviewConfig& config, Options options,
                            QObject* parent = nullptr);
    ~PreviewThumbnailService() override;

    // The thumbnail's path, or none (empty or bad session id, missing file, no
    // media, decode or write failure; failures are logged).
    QCoro::Task<std::optional<QString>> buildAndCachePreview(QString sessionId, QString path);

    // Deletes the session's folder and forgets its in-memory entries.
    QCoro::Task<void> clearSession(QString sessionId);

    // Replaces runThumbnailJob for the jobs started from now on (runs on a worker thread).
    void setJobRunner(JobRunner runner) { runJob_ = std::move(runner); }

    // Starts a clean-up run unless one started less than 30 s ago; joins a running one.
    QFuture<void> scheduleDiskBudgetCleanup();

    const PreviewConfig& config() const { return config_; }
    const QString& root() const { return root_; }
    // Decodes run so far (a cache hit decodes nothing).
    int decodeCount() const { return decodeCount_.load(); }
    qsizetype hotEntryCount() const { return hotPaths_.size(); }

private:
    QDateTime now() const;

    PreviewConfig config_;
    QString root_;
    Clock& clock_;
    HotPathMap hotPaths_;
    std::optional<QDateTime> lastCleanupStartedAt_;
    std::optional<QFuture<void>> runningCleanup_;
    std::atomic<int> decodeCount_{0};
    JobRunner runJob_;
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    // Owned; handed to a background thread that deletes it once its jobs are done.
    QThreadPool* pool_;
};
