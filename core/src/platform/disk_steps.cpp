/*
 * Reports each successful disk step, by device and inode, to one process-wide watcher, and renames
 * files with replacement. watchDiskSteps swaps the watcher under a mutex and then sets an atomic
 * flag. While nobody watches, each step reads only that flag. Otherwise it takes a shared copy of
 * the watcher, which stays alive while it is called even if it is replaced meanwhile.
 */
#include "platform/disk_steps.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace plimo::platform {

namespace {

using Watcher = std::function<void(const DiskStepSeen&)>;

// Stored with release only after the watcher is in place, so a step that sees true also finds it
// under the mutex.
std::atomic<bool> watching{false};
std::mutex watcherMu;
std::shared_ptr<const Watcher> watcher;

std::shared_ptr<const Watcher> current() {
    if (!watching.load(std::memory_order_acquire)) {
        return nullptr;
    }
    std::lock_guard lock(watcherMu);
    return watcher;
}

void tell(const Watcher& w, DiskStep step, const struct stat& st) {
    w({step, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

}  // namespace

void watchDiskSteps(std::function<void(const DiskStepSeen&)> w) {
    std::lock_guard lock(watcherMu);
    watcher = w ? std::make_shared<const Watcher>(std::move(w)) : nullptr;
    watching.store(watcher != nullptr, std::memory_order_release);
}

int renameReplacing(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    // Reported only once the rename succeeded, and looked up by the new name, so the watcher sees
    // the file where it now lives.
    steps::renamedAt(AT_FDCWD, to);
    return 0;
}

namespace steps {

void dataSynced(const std::vector<int>& fds) {
    if (const auto w = current()) {
        for (int fd : fds) {
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                tell(*w, DiskStep::DataSynced, st);
            }
        }
    }
}

void dataSyncedAt(const std::vector<std::string>& paths) {
    if (const auto w = current()) {
        for (const auto& path : paths) {
            struct stat st {};
            // lstat, so a symbolic link at the path is reported as itself, not its target.
            if (::lstat(path.c_str(), &st) == 0) {
                tell(*w, DiskStep::DataSynced, st);
            }
        }
    }
}

void renamedAt(int dirFd, const std::string& to) {
    if (const auto w = current()) {
        struct stat st {};
        if (::fstatat(dirFd, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            tell(*w, DiskStep::Renamed, st);
        }
    }
}

void folderSynced(const std::vector<std::string>& paths) {
    if (const auto w = current()) {
        for (const auto& path : paths) {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) {
                tell(*w, DiskStep::FolderSynced, st);
            }
        }
    }
}

}  // namespace steps

}  // namespace plimo::platform
