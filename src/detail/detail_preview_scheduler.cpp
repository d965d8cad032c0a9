/*
 * Resolves detail-page thumbnails: an existing preview file is returned at once; otherwise a job
 * keyed by local and preview path is queued, shared through a memo and run by the builder, at most
 * kMaxRunning at once. Each finishing run frees a slot and starts the next queued job. Waiters
 * either read a finished job's stored result or await its finished signal.
 */
#include "detail/detail_preview_scheduler.h"

#include <QFileInfo>

#include <QCoro/QCoroSignal>

#include <algorithm>
#include <exception>

#include "media/preview/preview_facade.h"

void DetailPreviewJob::complete(const QString& path) {
    // One-shot, so every waiter sees a single result.
    if (done) {
        return;
    }
    done = true;
    result = path;
    emit finished(path);
}

DetailPreviewScheduler::DetailPreviewScheduler(QString sessionId, Builder builder, QObject* parent)
    : QObject(parent), sessionId_(std::move(sessionId)), builder_(std::move(builder)) {
    // Without a builder, the scheduler builds through a preview facade of its own.
    if (!builder_) {
        // Shared with running builds, so a build outliving the page still has its facade.
        auto facade = std::make_shared<PreviewFacade>();
        builder_ = [facade](PreviewEntry entry, QString session) -> QCoro::Task<QString> {
            // The copy lives in the coroutine frame, keeping the facade alive across the await.
            auto keep = facade;
            co_return co_await keep->buildPreviewForLocalMedia(std::move(entry),
                                                               std::move(session));
        };
    }
}

QString DetailPreviewScheduler::sessionIdFor(qint64 transferId) {
    return u"transfer_detail_" + QString::number(transferId);
}

QString DetailPreviewScheduler::jobKey(const transfer_detail::Item& item) {
    return item.localPath + u'|' + item.previewPath;
}

QCoro::Task<QString> DetailPreviewScheduler::resolve(transfer_detail::Item item) {
    const QString previewPath = item.previewPath;
    // An existing preview file needs no build.
    if (!previewPath.isEmpty() && QFileInfo::exists(previewPath)) {
        co_return previewPath;
    }
    // No local file, or not media: nothing to build, answered with "".
    if (item.localPath.isEmpty() || !item.media) {
        co_return QString();
    }
    const QString key = jobKey(item);
    std::shared_ptr<DetailPreviewJob> job = memo_.value(key);
    // A memo hit shares the running, waiting or finished job instead of building again.
    if (!job) {
        job = std::make_shared<DetailPreviewJob>(std::move(item), key);
        queue_.push_back(job);
        memo_.insert(key, job);
        memoOrder_.push_back(key);
        startQueued();
    }
    // Drops the oldest keys past 256; e.g. the 257th key evicts the first. Evicted jobs still run
    // for their queue and waiters.
    while (memoOrder_.size() > static_cast<size_t>(kMemoLimit)) {
        memo_.remove(memoOrder_.front());
        memoOrder_.pop_front();
    }
    // A finished job has already emitted its signal, so its stored result is returned instead of
    // waiting.
    if (job->done) {
        co_return job->result;
    }
    co_return co_await qCoro(job.get(), &DetailPreviewJob::finished);
}

void DetailPreviewScheduler::cancelPending() {
    // Clearing after the move makes sure the queue is empty, since a moved-from deque's contents
    // are not guaranteed.
    auto waiting = std::move(queue_);
    queue_.clear();
    for (const auto& job : waiting) {
        // The key is forgotten only while it still maps to this job and not to a newer one.
        if (memo_.value(job->key) == job) {
            forget(job->key);
        }
        job->complete(QString());
    }
}

void DetailPreviewScheduler::forget(const QString& key) {
    memo_.remove(key);
    memoOrder_.erase(std::remove(memoOrder_.begin(), memoOrder_.end(), key), memoOrder_.end());
}

void DetailPreviewScheduler::startQueued() {
    // With three builds running, new jobs stay queued until one finishes.
    while (running_ < kMaxRunning && !queue_.empty()) {
        auto job = queue_.front();
        queue_.pop_front();
        ++running_;
        run(std::move(job));
    }
}

QCoro::Task<void> DetailPreviewScheduler::run(std::shared_ptr<DetailPreviewJob> job) {
    QPointer<DetailPreviewScheduler> self(this);
    // Copies, so the build still has its builder and session if the scheduler is destroyed while
    // awaiting.
    const Builder builder = builder_;
    const QString session = sessionId_;
    QString path;
    try {
        path = co_await builder(transfer_detail::previewEntryFromTransferItem(job->item), session);
    } catch (const std::exception&) {
        path.clear();
    }
    job->complete(path);
    // The count and the queue are touched only while the scheduler still exists.
    if (self) {
        --self->running_;
        self->startQueued();
    }
}
