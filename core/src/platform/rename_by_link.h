// Renaming without replacing on file systems that lack a flag for it: a hard
// link refuses a taken name just the same, then the old name goes. POSIX only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace plimo::platform {

inline int renameByLinkAt(int dirFd, const std::string& from, const std::string& to) {
    if (::linkat(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
        return -1;
    }
    if (::unlinkat(dirFd, from.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(dirFd, to.c_str(), 0);
        errno = error;
        return -1;
    }
    return 0;
}

}  // namespace plimo::platform
