/*
 * Resolves chosen paths into selection entries on worker threads, and asks the platform helper to
 * show a path in the file manager. resolvePath and resolvePaths hand resolvePathNow to
 * QtConcurrent and await its future from a coroutine; resolvePathNow stats the path, walks folders
 * with measureFolder and formats sizes with formatSize. A WalkControl shared by the caller and the
 * worker carries the entry count outward and a cancel flag inward. Read failures are not thrown:
 * they leave the size as "--" and the reason in the result's problem text.
 */
#include "send/transfer/transfer_file_ops_service.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "media/file_types/file_type_to_icon.h"

namespace {

// Size text for anything whose size could not be read.
constexpr QLatin1StringView kUnknownSize("--");

// A folder's total, or the first error that stopped the walk; on failure the caller ignores the
// bytes summed so far.
struct FolderSize {
    qint64 bytes = 0;
    std::optional<QString> failure;
};

// Sums the regular files under `root` without following links. One folder is open at a time,
// so deep trees do not run out of file descriptors.
FolderSize measureFolder(const std::string& root, TransferFileOpsService::WalkControl* control) {
    FolderSize result;
    // A stack of folders still to read; popping from the back makes the walk depth-first.
    std::vector<std::string> pending{root};
    qint64 seen = 0;
    bool atRoot = true;
    while (!pending.empty()) {
        // Cancellation is checked once per folder, so one very large folder is read to its end
        // before the flag is seen.
        if (control != nullptr && control->cancelled.load(std::memory_order_relaxed)) {
            result.failure = QStringLiteral("cancelled");
            return result;
        }
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // The chosen folder may be a link; nothing under it is followed.
        const int fd =
            ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (atRoot ? 0 : O_NOFOLLOW));
        // Cleared after the first open, so O_NOFOLLOW applies to every subfolder: a subfolder that
        // is a link fails to open instead of being followed.
        atRoot = false;
        // On success fdopendir takes over the descriptor, and closedir later closes it; on failure
        // the descriptor is still open and is closed below.
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (dir == nullptr) {
            // errno is copied before close can overwrite it.
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            // One unreadable folder fails the whole measurement.
            result.failure = QStringLiteral("cannot read folder %1: %2")
                                 .arg(QString::fromStdString(folder),
                                      QString::fromLocal8Bit(std::strerror(error)));
            return result;
        }
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const char* name = entry->d_name;
            // Skips "." and "..", which would lead back into this folder and its parent.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            ++seen;
            // The count is published every 256 entries, when its low eight bits are zero, to limit
            // atomic stores; the final value is stored after the walk.
            if (control != nullptr && (seen & 0xff) == 0) {
                control->entriesRead.store(seen, std::memory_order_relaxed);
            }
            // d_type comes from the directory entry and saves a stat for links and folders; links
            // are neither followed nor summed.
            unsigned char type = entry->d_type;
            if (type == DT_LNK) {
                continue;
            }
            if (type == DT_DIR) {
                pending.push_back(folder + '/' + name);
                continue;
            }
            // Reached for every entry the directory did not report as a link or folder, including
            // DT_UNKNOWN. fstatat without following links settles what it is.
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                ::closedir(dir);
                result.failure = QStringLiteral("cannot read %1/%2: %3")
                                     .arg(QString::fromStdString(folder), QString::fromUtf8(name),
                                          QString::fromLocal8Bit(std::strerror(error)));
                return result;
            }
            // Only regular files add bytes. Devices, sockets, pipes and links found through
            // fstatat count as seen but add nothing.
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(folder + '/' + name);
            } else if (S_ISREG(st.st_mode)) {
                result.bytes += st.st_size;
            }
        }
        ::closedir(dir);
    }
    // Publishes the exact total, since the in-loop stores skip counts that are not multiples of
    // 256.
    if (control != nullptr) {
        control->entriesRead.store(seen, std::memory_order_relaxed);
    }
    return result;
}

}  // namespace

TransferFileOpsService::TransferFileOpsService(FileRevealPlatform* revealPlatform)
    : revealPlatform_(revealPlatform) {}

QString TransferFileOpsService::formatSize(qint64 bytes) {
    // Binary steps with kB/MB/GB labels: 1536 gives "1.5 kB", 10240 gives "10 kB" (no decimal from
    // 10 kB up), 1048576 gives "1.0 MB", and anything from 1073741824 up is shown in GB with one
    // decimal.
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1048576) {
        const int decimals = bytes < 10240 ? 1 : 0;
        return QString::number(static_cast<double>(bytes) / 1024.0, 'f', decimals) +
               QStringLiteral(" kB");
    }
    if (bytes < 1073741824) {
        return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) +
               QStringLiteral(" MB");
    }
    return QString::number(static_cast<double>(bytes) / 1073741824.0, 'f', 1) +
           QStringLiteral(" GB");
}

TransferResolvedPath TransferFileOpsService::resolvePathNow(const QString& path,
                                                            WalkControl* control) {
    TransferResolvedPath resolved;
    resolved.path = path;
    resolved.displayName = TransferSelectedItem::displayNameOf(path);
    const std::string native = path.toStdString();
    struct stat st {};
    // stat follows links, so a link to a folder is measured as a folder. errno is kept at once
    // because later calls may change it.
    const bool exists = ::stat(native.c_str(), &st) == 0;
    const int statError = exists ? 0 : errno;
    // Folders are always of kind directory, whatever their name.
    if (exists && S_ISDIR(st.st_mode)) {
        resolved.kind = TransferSelectedItemKind::directory;
        const FolderSize size = measureFolder(native, control);
        if (size.failure) {
            resolved.problem = *size.failure;
            resolved.sizeText = kUnknownSize;
        } else {
            resolved.sizeText = formatSize(size.bytes);
        }
        return resolved;
    }
    // The kind comes from the path alone, so a missing file whose name looks like an image still
    // gets the image kind.
    if (FileTypeToIcon::isImage(path)) {
        resolved.kind = TransferSelectedItemKind::image;
    } else if (FileTypeToIcon::isVideo(path)) {
        resolved.kind = TransferSelectedItemKind::video;
    } else {
        resolved.kind = TransferSelectedItemKind::file;
    }
    if (!exists) {
        // The problem is the strerror text of the stat failure.
        resolved.problem = QString::fromLocal8Bit(std::strerror(statError));
        resolved.sizeText = kUnknownSize;
    } else {
        resolved.sizeText = formatSize(st.st_size);
    }
    return resolved;
}

namespace {
QList<TransferResolvedPath> resolveAll(
    const QStringList& paths, std::shared_ptr<TransferFileOpsService::WalkControl> control) {
    QList<TransferResolvedPath> resolved;
    // Paths are resolved one after another on the same worker. Once the control is cancelled, each
    // later folder stops at its first check and gets "--", while plain files are still stat'ed and
    // sized.
    resolved.reserve(paths.size());
    for (const QString& path : paths) {
        // The shared_ptr held by this call keeps the control alive for the whole batch, even if
        // the caller drops its copy.
        resolved.append(TransferFileOpsService::resolvePathNow(path, control.get()));
    }
    return resolved;
}

TransferResolvedPath resolveOne(const QString& path) {
    return TransferFileOpsService::resolvePathNow(path);
}
}  // namespace

// The workers are started outside the coroutines: GCC 12 mishandles lambdas built inside them.
QCoro::Task<TransferResolvedPath> TransferFileOpsService::resolvePath(QString path) const {
    // QtConcurrent::run stores its own copy of the path for the worker.
    QFuture<TransferResolvedPath> future = QtConcurrent::run(&resolveOne, path);
    const TransferResolvedPath resolved = co_await future;
    co_return resolved;
}

QCoro::Task<QList<TransferResolvedPath>> TransferFileOpsService::resolvePaths(
    QStringList paths, std::shared_ptr<WalkControl> control) const {
    QFuture<QList<TransferResolvedPath>> future = QtConcurrent::run(&resolveAll, paths, control);
    const QList<TransferResolvedPath> resolved = co_await future;
    co_return resolved;
}

QCoro::Task<RevealPathResult> TransferFileOpsService::revealPath(QString path) const {
    // An empty path never reaches the helper.
    if (path.isEmpty()) {
        co_return RevealPathResult::emptyPath;
    }
    DesktopFileRevealHelper helper(revealPlatform_);
    switch (co_await helper.revealInFileManager(path)) {
        case DesktopFileRevealResult::success:
            co_return RevealPathResult::success;
        case DesktopFileRevealResult::missingPath:
            co_return RevealPathResult::missingPath;
        case DesktopFileRevealResult::failed:
            co_return RevealPathResult::failed;
    }
    // Reached only if the helper returns a value outside the three listed; it is reported as
    // failed.
    co_return RevealPathResult::failed;
}
