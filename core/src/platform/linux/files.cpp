#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "platform/disk_steps.h"
#include "platform/rename_by_link.h"

namespace plimo::platform {

int renameNoReplace(const std::string& from, const std::string& to) {
    return renameNoReplaceAt(AT_FDCWD, from, to);
}

int renameNoReplaceAt(int dirFd, const std::string& from, const std::string& to) {
    int done = ::renameat2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        done = renameByLinkAt(dirFd, from, to);
    }
    if (done == 0) {
        steps::renamedAt(dirFd, to);
    }
    return done;
}

bool syncFilesData(const std::vector<int>& fds) {
    if (fds.size() == 1) {
        while (::fdatasync(fds.front()) != 0) {
            if (errno != EINTR) {
                return false;
            }
        }
        steps::dataSynced(fds);
        return true;
    }
    // Many files: one syncfs per file system writes them all back with one
    // journal commit; an fdatasync each costs a disk round trip per file.
    std::set<dev_t> done;
    for (int fd : fds) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            return false;
        }
        if (done.insert(st.st_dev).second && ::syncfs(fd) != 0) {
            return false;
        }
    }
    steps::dataSynced(fds);
    return true;
}

namespace {

// The folder a path names its entry in, open; the paths of a batch come
// folder by folder, so each folder is looked up once.
class ParentFolder {
public:
    ~ParentFolder() { close(); }

    // The folder's descriptor and the entry's name in it; -1 with errno set
    // when the folder cannot be opened.
    int open(std::string path, std::string& name) {
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || slash + 1 == path.size()) {
            name = path;
            return AT_FDCWD;
        }
        name = path.substr(slash + 1);
        std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (fd_ < 0 || folder != folder_) {
            close();
            fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd_ < 0) {
                return -1;
            }
            folder_ = std::move(folder);
        }
        return fd_;
    }

private:
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    int fd_ = -1;
    std::string folder_;
};

// syncfs on the file system holding the open `fd`, which is then closed; false
// (with errno kept) when `fd` is -1 or the sync failed.
bool syncFileSystemAndClose(int fd) {
    if (fd < 0) {
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

// One syncfs for each file system under `paths` not in `done` yet (each
// lstat-ed, `what` tells what each must be): everything written there before
// is then on the disk.
bool syncFileSystemsOf(const std::vector<std::string>& paths, mode_t what, std::set<dev_t>& done) {
    ParentFolder parent;
    std::string name;
    for (const auto& path : paths) {
        const int at = parent.open(path, name);
        struct stat st {};
        if (at == -1 || ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        if ((st.st_mode & S_IFMT) != what) {
            errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
            return false;
        }
        if (done.count(st.st_dev) != 0) {
            continue;
        }
        if (!syncFileSystemAndClose(
                ::openat(at, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW))) {
            return false;
        }
        done.insert(st.st_dev);
    }
    return true;
}

// One syncfs for each file system holding one of `folders` (links to
// folders followed) not in `done` yet.
bool syncFileSystemsHolding(const std::vector<std::string>& folders, std::set<dev_t>& done) {
    for (const auto& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        if (done.count(st.st_dev) != 0) {
            continue;
        }
        if (!syncFileSystemAndClose(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
            return false;
        }
        done.insert(st.st_dev);
    }
    return true;
}

// Once the files' data is synced: syncs the file systems of `folders` not in
// `done` yet. The data is durable either way, so a failure here is not the
// caller's (errno is kept as it was).
bool foldersAfterFilesData(const std::vector<std::string>& files,
                           const std::vector<std::string>& folders, std::set<dev_t>& done) {
    steps::dataSyncedAt(files);
    const int error = errno;
    if (syncFileSystemsOf(folders, S_IFDIR, done)) {
        steps::folderSynced(folders);
    }
    errno = error;
    return true;
}

}  // namespace

bool syncFilesDataAt(const std::vector<std::string>& paths) {
    if (paths.size() != 1) {
        std::set<dev_t> done;
        if (!syncFileSystemsOf(paths, S_IFREG, done)) {
            return false;
        }
        steps::dataSyncedAt(paths);
        return true;
    }
    const int fd = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    const bool ok = syncFilesData({fd});
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

bool syncDirectories(const std::vector<std::string>& paths) {
    if (paths.size() == 1) {
        return syncDirectory(paths.front());
    }
    std::set<dev_t> done;
    if (!syncFileSystemsOf(paths, S_IFDIR, done)) {
        return false;
    }
    steps::folderSynced(paths);
    return true;
}

bool syncFilesDataAndFoldersAt(const std::vector<std::string>& files,
                               const std::vector<std::string>& folders) {
    if (files.size() <= 1) {
        if (!syncFilesDataAt(files)) {
            return false;
        }
        syncDirectories(folders);
        return true;
    }
    // The files' syncfs also writes back the folders on their file systems.
    std::set<dev_t> done;
    if (!syncFileSystemsOf(files, S_IFREG, done)) {
        return false;
    }
    return foldersAfterFilesData(files, folders, done);
}

bool syncFilesDataInFoldersAt(const std::vector<std::string>& files,
                              const std::vector<std::string>& holders,
                              const std::vector<std::string>& folders) {
    if (files.size() <= 1) {
        return syncFilesDataAndFoldersAt(files, folders);
    }
    // Looking at each file cost the sync about as much as the sync itself.
    std::set<dev_t> done;
    if (!syncFileSystemsHolding(holders, done)) {
        return false;
    }
    return foldersAfterFilesData(files, folders, done);
}

bool syncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (ok) {
        steps::folderSynced({path});
    }
    errno = error;
    return ok;
}

void adviseSequentialRead(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void reserveSpace(int fd, uint64_t offset, uint64_t length) {
    ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
}

bool readsIfCached() {
    return true;
}

ssize_t readIfCached(int fd, void* out, size_t size, uint64_t offset) {
    iovec part{out, size};
    return ::preadv2(fd, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
}

int64_t modifiedNanos(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace plimo::platform
