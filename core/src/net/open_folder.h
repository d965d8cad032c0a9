// A folder kept open so that names in it are looked at and changed relative
// to it (openat, fstatat, renameat), not by whole paths walked again for each
// file. Files come folder by folder: the open folder changes with them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace plimo::net {

class OpenFolder {
public:
    OpenFolder() = default;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() { close(); }

    // True when `dir` is open; false when it cannot be: names must then be
    // given as whole paths (fd() is AT_FDCWD) and fail as they did.
    bool open(const std::string& dir) {
        if (fd_ >= 0 && dir == dir_) {
            return true;
        }
        close();
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        dir_ = dir;
        return fd_ >= 0;
    }
    int fd() const { return fd_ >= 0 ? fd_ : AT_FDCWD; }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_ = -1;
    std::string dir_;
};

}  // namespace plimo::net
