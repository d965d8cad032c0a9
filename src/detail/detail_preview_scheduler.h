#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <deque>
#include <functional>
#include <memory>

#include "detail/transfer_detail_items.h"
#include "media/preview/preview_data.h"

// One thumbnail build: waiters hold it until it is finished.
class DetailPreviewJob : public QObject {
    Q_OBJECT
public:
    explicit DetailPreviewJob(transfer_detail::Item item, QString key)
        : item(std::move(item)), key(std::move(key)) {}

    void complete(const QString& path);

    transfer_detail::Item item;
    QString key;
    bool done = false;
    QString result;

signals:
    void finished(const QString& path);
};

// Thumbnails of one detail page: at most three builds at a time, the rest waiting in request
// order; a memo of the latest 256 requests (running, waiting or finished) so equal items share
// one build and a finished answer, the empty one included, is not built again.
class DetailPreviewScheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRunning = 3;
    static constexpr int kMemoLimit = 256;

    // Builds one thumbnail: its path, or "" when there is none.
    using Builder = std::function<QCoro::Task<QString>(PreviewEntry entry, QString sessionId)>;

    // An empty builder means a preview facade of the scheduler's own.
    DetailPreviewScheduler(QString sessionId, Builder builder = {}, QObject* parent = nullptr);

    // "transfer_detail_<id>".
    static QString sessionIdFor(qint64 transferId);
    // "<localPath>|<previewPath>".
    static QString jobKey(const transfer_detail::Item& item);

    // A displayable thumbnail path, or "".
    QCoro::Task<QString> resolve(transfer_detail::Item item);
    // Finishes every waiting build with "" and forgets it; running builds go on.
    void cancelPending();

    const QString& sessionId() const { return sessionId_; }
    void setSessionId(QString sessionId) { sessionId_ = std::move(sessionId); }
    int runningCount() const { return running_; }
    int queuedCount() const { return static_cast<int>(queue_.size()); }
    int memoSize() const { return static_cast<int>(memoOrder_.size()); }
    bool memoContains(const QString& key) const { return memo_.contains(key); }

private:
    void startQueued();
    QCoro::Task<void> run(std::shared_ptr<DetailPreviewJob> job);
    void forget(const QString& key);

    QString sessionId_;
    Builder builder_;
    std::deque<std::shared_ptr<DetailPreviewJob>> queue_;
    QHash<QString, std::shared_ptr<DetailPreviewJob>> memo_;
    std::deque<QString> memoOrder_;
    int running_ = 0;
};
