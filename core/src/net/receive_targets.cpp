/*
 * Checks that the download folder is writable and has room, then makes each top-level folder of
 * the transfer under the first free name and every folder below it. It records where each folder
 * now lives and which folders it newly made. Any failure returns an error at once; folders made
 * before that point are left in place.
 */
#include "net/receive_targets.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net/safe_names.h"

namespace plimo::net {

// Folders of the transfer are made now (with free names); files land in
// them, top-level files in the download folder.
Result prepareReceiveTargets(const Manifest& m, const std::string& base, uint64_t margin,
                             ReceiveTargets& out) {
    struct stat st {};
    // Creating entries in the folder needs both write and search permission on it.
    if (base.empty() || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(base.c_str(), W_OK | X_OK) != 0) {
        return {ErrorCode::IoError, "download folder is not writable: " + base};
    }
    struct statvfs vfs {};
    // If statvfs fails, the free-space check is skipped, not failed.
    if (::statvfs(base.c_str(), &vfs) == 0) {
        // Blocks free to unprivileged users times the fragment size, e.g. 1000 × 4096 = 4,096,000
        // bytes.
        uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (available < m.totalSize() + margin) {
            return {ErrorCode::NoSpace, "not enough free space in " + base};
        }
    }
    auto& roots = out.roots;
    roots.assign(m.items.size(), {});
    for (size_t i = 0; i < m.items.size(); ++i) {
        if (m.items[i].kind != ItemKind::Directory) {
            continue;
        }
        // The first try uses the plain name, later tries numberedName; it gives up on any error
        // other than EEXIST, or once n passes 100000.
        for (int n = 1;; ++n) {
            std::string name = n == 1 ? m.items[i].name : numberedName(m.items[i].name, true, n);
            std::string path = base + "/" + name;
            if (::mkdir(path.c_str(), 0755) == 0) {
                roots[i] = path;
                out.made.push_back(path);
                break;
            }
            if (errno != EEXIST || n > 100000) {
                return {ErrorCode::IoError, "cannot create " + path + ": " + std::strerror(errno)};
            }
        }
    }
    // Swaps the first path component for the item's root: rel "a/b/c" with root R gives R +
    // "/b/c"; rel "a" gives R.
    auto localOf = [&](uint32_t itemIndex, const std::string& rel) {
        size_t slash = rel.find('/');
        return slash == std::string::npos ? roots[itemIndex] : roots[itemIndex] + rel.substr(slash);
    };
    for (const auto& d : m.directories) {
        std::string local = localOf(d.itemIndex, d.relativePath);
        // The root was made above; a subfolder that already exists is used but not listed in made.
        if (local != roots[d.itemIndex]) {
            if (::mkdir(local.c_str(), 0755) == 0) {
                out.made.push_back(local);
            } else if (errno != EEXIST) {
                return {ErrorCode::IoError, "cannot create " + local + ": " + std::strerror(errno)};
            }
        }
        out.created.emplace_back(d.relativePath, local);
    }
    return {};
}

}  // namespace plimo::net
