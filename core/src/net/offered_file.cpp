/*
 * Opens the source of an offered file for reading and checks that what it opened is the file that
 * was offered. open() splits the source path into parts and uses the relative path's slash count
 * to find the folder the user selected. It opens that folder by path, then each folder below it,
 * and finally the file, each with O_NOFOLLOW relative to its parent's descriptor. The last
 * folder's descriptor is cached under its path for the next file in the same folder. Every failure
 * turns errno into a FailReason plus a detail text.
 */
#include "net/offered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace plimo::net {

namespace {

// Empty parts are dropped, so "/a//b/" gives {"a","b"} and the leading slash is lost; callers
// rebuild paths by prefixing each part with "/". The `<=` lets the last part after the final slash
// be taken.
std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        if (slash > start) {
            parts.push_back(path.substr(start, slash - start));
        }
        start = slash + 1;
    }
    return parts;
}

// Why an offered file or folder cannot be opened now. One that was readable
// when offered and no longer is has changed since (its rights).
FailReason reasonOf(int error) {
    if (error == ENOENT || error == ENOTDIR) {
        return FailReason::OriginalFileNotFound;
    }
    if (error == EACCES || error == EPERM) {
        return FailReason::OriginalFileModified;
    }
    return FailReason::Unknown;
}

// A link where a folder or file was offered: the tree changed.
bool isLinkAt(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

OfferedFileOpener::~OfferedFileOpener() {
    closeFolder();
}

void OfferedFileOpener::closeFolder() {
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
    folderKey_.clear();
}

int OfferedFileOpener::openFolder(const std::string& root, const std::vector<std::string>& below,
                                  FailReason& reason, std::string& detail,
                                  const std::string& sourcePath) {
    // The selected folder itself is taken as the user chose it.
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        reason = reasonOf(errno);
        detail = "cannot open " + sourcePath + ": " + std::strerror(errno);
        return -1;
    }
    // Each name is opened from the previous folder's descriptor with O_NOFOLLOW, so a link
    // anywhere below the root stops the walk instead of being followed.
    for (const auto& name : below) {
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            const int error = errno;
            // A link at the name is reported as a change even when openat fails with an error
            // other than ELOOP, because the entry is checked directly.
            if (error == ELOOP || isLinkAt(fd, name)) {
                reason = FailReason::OriginalFileModified;
                detail = "file changed since it was offered: " + sourcePath;
            } else {
                reason = reasonOf(error);
                detail = "cannot open " + sourcePath + ": " + std::strerror(error);
            }
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

int OfferedFileOpener::open(const ManifestFile& file, FailReason& reason, std::string& detail,
                            struct stat* status) {
    const std::string& path = file.sourcePath;
    // The relative path's folders below the selected item end the source path.
    const auto depth =
        static_cast<size_t>(std::count(file.relativePath.begin(), file.relativePath.end(), '/'));
    std::vector<std::string> parts = componentsOf(path);
    int fd = -1;
    // A selected single file (depth 0), or a path too short to hold depth folders, is opened by
    // its whole path, as the user chose it.
    if (depth == 0 || parts.size() <= depth) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            reason = reasonOf(errno);
            detail = "cannot open " + path + ": " + std::strerror(errno);
            return -1;
        }
    } else {
        const std::string name = parts.back();
        parts.pop_back();
        const size_t rootParts = parts.size() - (depth - 1);
        std::string folder;
        for (const auto& p : parts) {
            folder += "/" + p;
        }
        // The cache key is the whole parent path, so any other folder closes the held one before
        // the walk starts again.
        if (folderFd_ < 0 || folderKey_ != folder) {
            closeFolder();
            std::string root;
            for (size_t i = 0; i < rootParts; ++i) {
                root += "/" + parts[i];
            }
            const std::vector<std::string> below(
                parts.begin() + static_cast<std::ptrdiff_t>(rootParts), parts.end());
            folderFd_ = openFolder(root.empty() ? "/" : root, below, reason, detail, path);
            // On failure, closeFolder() has already cleared the key, so the next file retries the
            // whole walk.
            if (folderFd_ < 0) {
                return -1;
            }
            folderKey_ = folder;
        }
        // The open has no O_DIRECTORY, so a folder at this name can open; the S_ISREG check below
        // rejects it.
        fd = ::openat(folderFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP || isLinkAt(folderFd_, name)) {
                reason = FailReason::OriginalFileModified;
                detail = "file changed since it was offered: " + path;
            } else {
                reason = reasonOf(error);
                detail = "cannot open " + path + ": " + std::strerror(error);
            }
            return -1;
        }
    }
    // fstat checks the descriptor actually opened, not the path, so a swap after the open cannot
    // pass. A recorded inode of 0 skips the device and inode match.
    struct stat st {};
    const bool same =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        (file.sourceInode == 0 || (static_cast<uint64_t>(st.st_dev) == file.sourceDevice &&
                                   static_cast<uint64_t>(st.st_ino) == file.sourceInode));
    if (!same) {
        ::close(fd);
        reason = FailReason::OriginalFileModified;
        detail = "file changed since it was offered: " + path;
        return -1;
    }
    if (status != nullptr) {
        *status = st;
    }
    return fd;
}

}  // namespace plimo::net
