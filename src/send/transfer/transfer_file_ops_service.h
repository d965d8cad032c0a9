#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <atomic>
#include <memory>

#include "platform/desktop_file_reveal_helper.h"
#include "send/transfer/transfer_selected_item.h"

struct TransferResolvedPath {
    QString path;
    TransferSelectedItemKind kind = TransferSelectedItemKind::file;
    QString displayName;
    QString sizeText;
    // Why the size could not be read ("" when it was); for the log.
    QString problem;
};

enum class RevealPathResult { success, emptyPath, missingPath, failed };

// Turns a path into a selection item and shows a path in the file manager. Stateless.
class TransferFileOpsService {
public:
    // Shared with the worker that reads folders: how far it got, and a request to stop.
    struct WalkControl {
        std::atomic<qint64> entriesRead{0};
        std::atomic_bool cancelled{false};
    };

    explicit TransferFileOpsService(FileRevealPlatform* revealPlatform = nullptr);

    // On a worker thread. Never fails: a path that cannot be read gets "--".
    QCoro::Task<TransferResolvedPath> resolvePath(QString path) const;
    // A batch in order, on one worker. Once cancelled, the rest is left unmeasured ("--").
    QCoro::Task<QList<TransferResolvedPath>> resolvePaths(
        QStringList paths, std::shared_ptr<WalkControl> control = {}) const;
    QCoro::Task<RevealPathResult> revealPath(QString path) const;

    // The same, run on the calling thread.
    static TransferResolvedPath resolvePathNow(const QString& path, WalkControl* control = nullptr);
    // "512 B", "1.5 kB", "10 kB", "1.0 MB", "2.3 GB".
    static QString formatSize(qint64 bytes);

private:
    FileRevealPlatform* revealPlatform_;
};
