#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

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
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
        return 0;
    }
    if (errno != ENOTSUP && errno != EINVAL) {
        return -1;
    }
    // File systems without the flag: a hard link refuses a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return -1;
    }
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return -1;
    }
    return 0;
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
    errno = error;
    return error == 0;
}

bool syncDirectory(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = fullSync(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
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

int64_t modifiedNanos(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
}

}  // namespace plimo::platform
