#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace plimo::platform {

int renameNoReplace(const std::string& from, const std::string& to) {
    if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
        return 0;
    }
    const int error = errno;
    if (error != ENOTSUP && error != EINVAL) {
        return error;
    }
    // A file system without the flag: a hard link refuses a taken name just the same.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    if (::unlink(from.c_str()) != 0) {
        const int unlinkError = errno;
        ::unlink(to.c_str());
        return unlinkError;
    }
    return 0;
}

bool syncFile(int fd) {
    // fsync hands the data to the drive; F_FULLFSYNC also empties the drive's
    // cache. File systems that do not take it fall back to fsync.
    return ::fcntl(fd, F_FULLFSYNC) == 0 || ::fsync(fd) == 0;
}

int64_t modifiedNanos(const struct stat& st) {
    return static_cast<int64_t>(st.st_mtimespec.tv_sec) * 1000000000LL + st.st_mtimespec.tv_nsec;
}

}  // namespace plimo::platform
