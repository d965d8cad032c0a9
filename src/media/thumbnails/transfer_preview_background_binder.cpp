/*
 * Builds up to four preview files for a transfer's targets, hands each one to the bind callback,
 * then removes it. Every build is started before any is awaited, and results are collected in
 * target order. Binds then run one at a time, and a target whose build failed or gave no path is
 * skipped.
 */
#include "media/thumbnails/transfer_preview_background_binder.h"

#include <QFile>

#include <vector>

#include "common/logger/app_logger.h"
#include "core2app/ffi.pb.h"

TransferPreviewBackgroundBinder::TransferPreviewBackgroundBinder()
    : TransferPreviewBackgroundBinder(&SendPreviewCacheHelper::buildPreviewPathForPath) {}

TransferPreviewBackgroundBinder::TransferPreviewBackgroundBinder(PreviewBuilder builder)
    : builder_(std::move(builder)) {}

QCoro::Task<void> TransferPreviewBackgroundBinder::buildAndBind(
    BindCallback bind, QList<core2app::TransferPreviewTarget> targets) const {
    // The binder may be gone once this suspends: keep what is needed.
    const PreviewBuilder builder = builder_;
    targets = targets.mid(0, kMaxPreviews);

    std::vector<QCoro::Task<PreviewFileResult>> builds;
    builds.reserve(size_t(targets.size()));
    for (const auto& target : targets) {
        // Every builder call is made before the first co_await, so the builds are in flight
        // together.
        builds.push_back(builder(QString::fromStdString(target.sourcepath())));
    }
    QList<QString> paths;
    for (size_t i = 0; i < builds.size(); ++i) {
        const PreviewFileResult built = co_await builds[i];
        if (built.hasError()) {
            logger().warn(u"[PreviewBackgroundBinder] generate failed, fileId=" +
                          QString::number(targets[qsizetype(i)].fileid()) + u", err=" +
                          built.error());
        }
        // One entry per target, empty on failure, so paths[i] stays aligned with targets[i].
        paths.append(built.ok() ? built.value().value_or(QString()) : QString());
    }

    for (qsizetype i = 0; i < targets.size(); ++i) {
        const QString& path = paths[i];
        if (path.isEmpty()) {
            continue;
        }
        const QString fileId = QString::number(targets[i].fileid());
        const Result<void, QString> bound = co_await bind(targets[i], path);
        if (bound.hasError()) {
            logger().warn(u"[PreviewBackgroundBinder] bind failed, fileId=" + fileId + u", err=" +
                          bound.error());
        }
        // Removal follows every bind attempt, failed or not; the exists check skips a file that is
        // no longer at the path.
        QFile file(path);
        if (file.exists() && !file.remove()) {
            logger().debug(u"[PreviewBackgroundBinder] temporary preview cleanup failed, path=" +
                           path + u", err=" + file.errorString());
        }
    }
}
