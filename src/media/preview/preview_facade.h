#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

#include "bridge/proto_fwd.h"
#include "media/preview/path_existence_cache.h"
#include "media/preview/preview_data.h"
#include "media/thumbnails/preview_thumbnail_service.h"

// One selected item as the thumbnail warm-up sees it.
struct WarmupItem {
    QString path;
    bool isMedia = false;
};

// Called per item with (path, loading, failed, previewPath); previewPath is "" while
// loading and when failed.
using WarmupCallback =
    std::function<void(const QString& path, bool loading, bool failed, const QString& previewPath)>;
// Called once, before any outcome, with the paths of every media item the warm-up will build.
using WarmupStartCallback = std::function<void(const QStringList& paths)>;

// Turns transfer records into preview data and serves thumbnails. Each screen that
// shows previews owns one; all of them share the thumbnail folder on disk.
class PreviewFacade : public QObject {
    Q_OBJECT
public:
    static constexpr int kWarmupWorkers = 3;

    explicit PreviewFacade(QObject* parent = nullptr);
    // Tests: a cache root and clock of their own (the clock also times the existence checks).
    explicit PreviewFacade(PreviewThumbnailService::Options thumbnailOptions,
                           QObject* parent = nullptr);

    static PreviewData buildForSend(const core2app_entity::SendRecord& record);
    static PreviewData buildForReceive(const core2app_entity::ReceiveRecord& record);

    // Re-checks preview and local paths; the same pointer back when nothing changed.
    QCoro::Task<PreviewDataPtr> rehydrateAvailability(PreviewDataPtr data);

    // Reports every media item as loading at once through `started`, then builds their
    // thumbnails with at most three at a time and reports each outcome through `callback`.
    QCoro::Task<void> warmupSelectionPreviews(QList<WarmupItem> items, WarmupStartCallback started,
                                              WarmupCallback callback, QString sessionId);

    // Thumbnail of one available local image or video; "" otherwise.
    QCoro::Task<QString> buildPreviewForLocalMedia(PreviewEntry entry, QString sessionId);

    QCoro::Task<void> clearSession(QString sessionId);

    // The folder's path cut from the first local path that holds "/<name>/" after its start.
    static QString resolveDirectoryLocalPathFromFilePaths(const QString& dirName,
                                                          const QStringList& localPaths);

    PreviewThumbnailService& thumbnails() { return *thumbnails_; }

private:
    QCoro::Task<void> warmupWorker(std::shared_ptr<QList<WarmupItem>> queue,
                                   WarmupCallback callback, QString sessionId);

    PreviewThumbnailService* thumbnails_;
    PathExistenceCache existence_;
};
