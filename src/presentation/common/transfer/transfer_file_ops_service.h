#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

#include "common/utils/helper/desktop_file_reveal_helper.h"
#include "presentation/common/transfer/transfer_selected_item.h"

struct TransferResolvedPath {
    QString path;
    TransferSelectedItemKind kind = TransferSelectedItemKind::file;
    QString displayName;
    QString sizeText;
};

enum class RevealPathResult { success, emptyPath, missingPath, failed };

// Turns a path into a selection item and shows a path in the file manager. Stateless.
class TransferFileOpsService {
public:
    // Called from the worker with the number of folder entries read so far.
    using Progress = std::function<void(qint64 entriesRead)>;

    explicit TransferFileOpsService(FileRevealPlatform* revealPlatform = nullptr);

    // On a worker thread. Never fails: a path that cannot be read gets "--".
    QCoro::Task<TransferResolvedPath> resolvePath(QString path) const;
    // A batch in order, on one worker; stops early (with what it has) once `cancelled` is set.
    QCoro::Task<QList<TransferResolvedPath>> resolvePaths(
        QStringList paths, Progress progress = {},
        std::shared_ptr<std::atomic_bool> cancelled = {}) const;
    QCoro::Task<RevealPathResult> revealPath(QString path) const;

    // The same, run on the calling thread.
    static TransferResolvedPath resolvePathNow(const QString& path, const Progress& progress = {},
                                               const std::atomic_bool* cancelled = nullptr);
    // "512 B", "1.5 kB", "10 kB", "1.0 MB", "2.3 GB".
    static QString formatSize(qint64 bytes);

private:
    FileRevealPlatform* revealPlatform_;
};
