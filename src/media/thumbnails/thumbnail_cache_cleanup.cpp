/*
 * Enforces the cache's age and size limits in one blocking pass over the root. It lists regular
 * files without following links. It deletes files past the age cutoff in listing order, then, if
 * still over budget, the oldest files first. Both passes share one deletion cap. The report gives
 * the deletions made and the bytes the listing believes remain.
 */
#include "media/thumbnails/thumbnail_cache_cleanup.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "media/thumbnails/thumbnail_cache_dir.h"

namespace fs = std::filesystem;

namespace {

struct CacheFile {
    fs::path path;
    int64_t size = 0;
    int64_t modifiedMs = 0;
};

int64_t modifiedMsOf(const fs::path& path, std::error_code& error) {
    const auto time = fs::last_write_time(path, error);
    if (error) {
        return 0;
    }
    // Converts the filesystem clock to the system clock, so the value compares with QDateTime's
    // milliseconds since the epoch.
    const auto system = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
}

std::vector<CacheFile> listPlainFiles(const fs::path& root) {
    std::vector<CacheFile> files;
    std::error_code error;
    // Does not follow directory symlinks; entries are classified without following links.
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    // An iteration error ends the listing early; the files found so far are still returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code statusError;
        // Links and anything other than regular files are skipped.
        if (!it->is_regular_file(statusError) || it->is_symlink(statusError)) {
            continue;
        }
        CacheFile file{it->path(), 0, 0};
        std::error_code sizeError;
        const auto size = fs::file_size(file.path, sizeError);
        // A file that vanishes or cannot be read between listing and stat is skipped.
        if (sizeError) {
            continue;
        }
        file.size = int64_t(size);
        file.modifiedMs = modifiedMsOf(file.path, sizeError);
        if (sizeError) {
            continue;
        }
        files.push_back(std::move(file));
    }
    return files;
}

bool removePlainFile(const fs::path& path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    // symlink_status keeps a link swapped in after listing from being followed or deleted.
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    return fs::remove(path, error) && !error;
}

}  // namespace

ThumbnailCleanupReport enforceThumbnailDiskBudget(const QString& root,
                                                  const PreviewCacheConfig& config,
                                                  const QDateTime& now) {
    ThumbnailCleanupReport report;
    if (!thumbnail_cache_dir::isOwnDirectory(root)) {
        return report;
    }
    // Megabytes to bytes. For example, the default 200 MB gives 209 715 200 bytes.
    const int64_t budget = config.maxDiskMb * 1048576;
    // Hours to milliseconds. For example, 72 h subtracts 259 200 000 ms from now.
    const int64_t cutoffMs = now.toMSecsSinceEpoch() - config.maxAgeHours * 3600 * 1000;

    std::vector<CacheFile> files = listPlainFiles(fs::path(QFile::encodeName(root).toStdString()));
    int64_t total = 0;
    for (const CacheFile& file : files) {
        total += file.size;
    }
    report.remainingBytes = total;
    if (files.empty()) {
        return report;
    }

    for (const CacheFile& file : files) {
        // The cap is shared with the budget pass below, so an age pass that reaches the cap leaves
        // no deletions for it.
        if (report.deleted >= config.maxDeletesPerRun) {
            break;
        }
        if (file.modifiedMs < cutoffMs && removePlainFile(file.path)) {
            total -= file.size;
            ++report.deleted;
        }
    }

    if (total > budget) {
        // Oldest first; stable_sort keeps listing order among equal times.
        std::stable_sort(files.begin(), files.end(), [](const CacheFile& a, const CacheFile& b) {
            return a.modifiedMs < b.modifiedMs;
        });
        for (const CacheFile& file : files) {
            if (total <= budget || report.deleted >= config.maxDeletesPerRun) {
                break;
            }
            std::error_code error;
            // Files already removed by the age pass no longer exist and are skipped.
            if (!fs::exists(fs::symlink_status(file.path, error))) {
                continue;
            }
            if (removePlainFile(file.path)) {
                total -= file.size;
                ++report.deleted;
            }
        }
    }
    report.remainingBytes = total;
    return report;
}
