#include "media/preview/preview_action_dispatcher.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include "common/logger/app_logger.h"
#include "i18n/locale_settings.h"
#include "i18n/translations.h"
#include "media/file_types/file_type_to_icon.h"

namespace {

bool isFileAvailable(const QString& path) {
    if (QFileInfo::exists(path)) {
        return true;
    }
    logger().debug(u"[PreviewAction] local file missing, path=" + path);
    return false;
}

}  // namespace

PreviewActionDispatcher::PreviewActionDispatcher(Environment environment)
    : env_(std::move(environment)) {}

PreviewActionDispatcher::Environment PreviewActionDispatcher::defaultEnvironment(
    FileOpenPlatform* platform, OpenFileFeedback* feedback, ContentOpenReport reportContentOpen) {
    // The text function returns the key itself when no translation is found.
    return {platform, feedback, std::move(reportContentOpen),
            [](QStringView key) { return t().lookup(key).value_or(key.toString()); }};
}

// Image is tested before video, so a path that both helpers accept counts as an image.
PreviewEntryKind PreviewActionDispatcher::kindFromPath(const QString& path) {
    if (FileTypeToIcon::isImage(path)) {
        return PreviewEntryKind::image;
    }
    if (FileTypeToIcon::isVideo(path)) {
        return PreviewEntryKind::video;
    }
    return PreviewEntryKind::file;
}

QCoro::Task<bool> PreviewActionDispatcher::openWithType(FileOpenPlatform* platform, QString path,
                                                        QString type) {
    const OpenFileResult result = co_await platform->open(path, type);
    if (result.kind != OpenFileResult::Kind::done) {
        logger().warn(u"[PreviewAction] open file failed, path=" + path + u", type=" + type +
                      u", result=" + openFileResultKindName(result.kind) + u", message=" +
                      result.message);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> PreviewActionDispatcher::openFile(QString path, QPointer<QObject> context) {
    // Copies: the dispatcher's owner may go away while the opener runs.
    const Environment env = env_;
    // Messages are dropped once the context object is gone or no feedback sink was given. The
    // usage report still goes out.
    auto toast = [&env, &context](bool error, QStringView key) {
        if (!context || !env.feedback) {
            return;
        }
        const QString message = env.text(key);
        error ? env.feedback->showError(message) : env.feedback->showInfo(message);
    };
    auto report = [&env](const QString& action, PreviewEntryKind kind) {
        if (env.reportContentOpen) {
            env.reportContentOpen(action, kind);
        }
    };
    const PreviewEntryKind kind = kindFromPath(path);

    if (!isFileAvailable(path)) {
        toast(true, u"transferPreview.missingFile");
        co_return;
    }
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QString type = mime.isDefault() ? QStringLiteral("*/*") : mime.name();
    if (co_await openWithType(env.platform, path, type)) {
        report(QStringLiteral("open_with"), kind);
        co_return;
    }
    // Rechecked because the first open attempt may have failed because the file was removed.
    if (!isFileAvailable(path)) {
        toast(true, u"transferPreview.missingFile");
        co_return;
    }
    if (co_await openWithType(env.platform, path, QStringLiteral("*/*"))) {
        report(QStringLiteral("open_with"), kind);
        toast(false, u"openFile.fallbackToGeneric");
        co_return;
    }
    if (!isFileAvailable(path)) {
        toast(true, u"transferPreview.missingFile");
        co_return;
    }
    // Last resort. A successful share is reported as 'share' and shows an info toast; a failure
    // shows the open-failed error.
    if (co_await env.platform->share(path, env.text(u"openFile.shareSubject"))) {
        report(QStringLiteral("share"), kind);
        toast(false, u"openFile.sharePanelOpened");
    } else {
        logger().warn(u"[PreviewAction] open file fallback share failed, path=" + path);
        toast(true, u"openFile.openFailed");
    }
}

QCoro::Task<void> PreviewActionDispatcher::openFileEntry(QPointer<QObject> context,
                                                         PreviewEntry entry) {
    // An entry without a local path has nothing to open, so it is only logged.
    if (entry.localPath.isEmpty()) {
        logger().info(u"[PreviewAction] ignore file tap (empty local path), fileId=" +
                      QString::number(entry.fileId));
        co_return;
    }
    co_await openFile(entry.localPath, context);
}
