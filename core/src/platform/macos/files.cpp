#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/disk_steps.h"
#include "platform/rename_by_link.h"

namespace plimo::platform {

namespace {

// fsync pushes the data to the drive; F_FULLFSYNC also empties the drive's
// cache. File systems that do not take it fall back to fsync.
bool fullSync(int fd) {
    if (::fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
    return ::fsync(fd) == 0;
}

}  // namespace

int renameNoReplace(const std::string& from, const std::string& to) {
    return renameNoReplaceAt(AT_FDCWD, from, to);
}

int renameNoReplaceAt(int dirFd, const std::string& from, const std::string& to) {
    int done = ::renameatx_np(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_EXCL);
    if (done != 0 && (errno == ENOTSUP || errno == EINVAL)) {
        done = renameByLinkAt(dirFd, from, to);
    }
    if (done == 0) {
        steps::renamedAt(dirFd, to);
    }
    return done;
}

bool syncFilesData(const std::vector<int>& fds) {
    // Every file's data to the drive, then one cache flush of the drive for all.
    int error = 0;
    for (int fd : fds) {
        if (::fsync(fd) != 0 && error == 0) {
            error = errno;
        }
    }
    if (error == 0 && !fds.empty() && !fullSync(fds.back())) {
        error = errno;
    }
    if (error == 0) {
        steps::dataSynced(fds);
    }
    errno = error;
    return error == 0;
}

bool syncFilesDataAt(const std::vector<std::string>& paths) {
    // A group of files open at a time, each to the drive; the very last one
    // with the one flush of the drive's cache for all.
    constexpr size_t kGroup = 256;
    std::vector<int> fds;
    int error = 0;
    for (size_t start = 0; start < paths.size() && error == 0; start += kGroup) {
        const size_t end = std::min(paths.size(), start + kGroup);
        for (size_t i = start; i < end && error == 0; ++i) {
            const int fd = ::open(paths[i].c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) {
                error = errno;
            } else {
                fds.push_back(fd);
            }
        }
        const bool lastGroup = end == paths.size();
        for (size_t i = 0; i < fds.size(); ++i) {
            const bool flushHere = error == 0 && lastGroup && i + 1 == fds.size();
            if (error == 0 && (flushHere ? !fullSync(fds[i]) : ::fsync(fds[i]) != 0)) {
                error = errno;
            }
            ::close(fds[i]);
        }
        fds.clear();
    }
    if (error == 0) {
        steps::dataSyncedAt(paths);
    }
    errno = error;
    return error == 0;
}

bool syncDirectories(const std::vector<std::string>& paths) {
    int error = 0;
    for (const auto& path : paths) {
        if (!syncDirectory(path) && error == 0) {
            error = errno;
        }
    }
    errno = error;
    return error == 0;
}

bool syncFilesDataAndFoldersAt(const std::vector<std::string>& files,
                               const std::vector<std::string>& folders) {
    if (!syncFilesDataAt(files)) {
        return false;
    }
    syncDirectories(folders);
    return true;
}

bool syncFilesDataInFoldersAt(const std::vector<std::string>& files,
                              const std::vector<std::string>&,
                              const std::vector<std::string>& folders) {
    // Each file's data is flushed on its own here.
    return syncFilesDataAndFoldersAt(files, folders);
}

bool syncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fullSync(fd);
    const int error = errno;
    ::close(fd);
    if (ok) {
        steps::folderSynced({path});
    }
    errno = error;
    return ok;
}

void adviseSequentialRead(int fd) {
    ::fcntl(fd, F_RDAHEAD, 1);
}

void reserveSpace(int fd, uint64_t offset, uint64_t length) {
    // F_PREALLOCATE allocates past the end of the file without changing its
    // size; F_PEOFPOSMODE counts from the end of the file.
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0 || static_cast<uint64_t>(end) > offset + length) {
        return;
    }
    fstore_t store{};
    store.fst_flags = F_ALLOCATEALL;
    store.fst_posmode = F_PEOFPOSMODE;
    store.fst_offset = 0;
    store.fst_length = static_cast<off_t>(offset + length - static_cast<uint64_t>(end));
    ::fcntl(fd, F_PREALLOCATE, &store);
}

bool readsIfCached() {
    return false;
}

// No read that leaves out what is not in memory: the caller reads as usual.
ssize_t readIfCached(int, void*, size_t, uint64_t) {
    errno = EAGAIN;
    return -1;
}

int64_t modifiedNanos(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
}

}  // namespace plimo::platform
