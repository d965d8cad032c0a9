#include "net/manifest_builder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "net/peer_text.h"
#include "net/safe_names.h"
#include "platform/files.h"

namespace plimo::net {

namespace {

std::string baseName(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` is the last part of `relativePath`, whose folders were checked
// already. The refusal shows the path with the bytes that are not UTF-8
// escaped.
Result checkName(const std::string& name, const std::string& relativePath) {
    if (!isValidUtf8(name)) {
        return {ErrorCode::InvalidArgument,
                "name is not valid UTF-8 and cannot be sent: " + escapedBytes(relativePath)};
    }
    if (!isSafeName(name) || relativePath.size() > kMaxRelativePathBytes) {
        return {ErrorCode::InvalidArgument, "name cannot be sent: " + relativePath};
    }
    return {};
}

class Builder {
public:
    explicit Builder(Manifest& out) : out_(out) {}

    Result addFile(uint32_t itemIndex, const std::string& path, const std::string& relativePath,
                   int32_t role, const std::string& mime) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return {ErrorCode::InvalidArgument, "file does not exist: " + path};
        }
        if (!S_ISREG(st.st_mode)) {
            return {ErrorCode::InvalidArgument, "not a regular file: " + path};
        }
        if (Result r = checkName(relativePath, relativePath); !r.ok()) {
            return r;
        }
        pushFile(itemIndex, path, relativePath, st, role, mime);
        return {};
    }

    Result addDirectory(uint32_t itemIndex, const std::string& path, const std::string& name) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            return {ErrorCode::InvalidArgument, "folder does not exist: " + path};
        }
        if (!S_ISDIR(st.st_mode)) {
            return {ErrorCode::InvalidArgument, "not a folder: " + path};
        }
        return walk(itemIndex, path, name, name);
    }

private:
    // The name was checked by the caller.
    void pushFile(uint32_t itemIndex, std::string path, std::string relativePath,
                  const struct stat& st, int32_t role, const std::string& mime) {
        ManifestFile f;
        f.fileId = ++nextFileId_;
        f.itemIndex = itemIndex;
        f.relativePath = std::move(relativePath);
        f.size = static_cast<uint64_t>(st.st_size);
        f.modifiedUnixNano = platform::modifiedNanos(st);
        f.mediaRole = role;
        f.mimeType = mime;
        f.sourcePath = std::move(path);
        f.sourceDevice = static_cast<uint64_t>(st.st_dev);
        f.sourceInode = static_cast<uint64_t>(st.st_ino);
        out_.files.push_back(std::move(f));
    }

    // Depth first, entries sorted by name; symbolic links and special files
    // are left out so nothing outside the selected folder is read.
    Result walk(uint32_t itemIndex, const std::string& path, const std::string& name,
                const std::string& relativePath) {
        if (Result r = checkName(name, relativePath); !r.ok()) {
            return r;
        }
        out_.directories.push_back({itemIndex, relativePath});
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), &::closedir);
        if (!dir) {
            return {ErrorCode::IoError, "cannot read folder " + path + ": " + std::strerror(errno)};
        }
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir.get())) {
            std::string n = e->d_name;
            if (n != "." && n != "..") {
                names.push_back(std::move(n));
            }
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> subdirs;
        for (const auto& n : names) {
            std::string child = path + "/" + n;
            std::string childRelative = relativePath + "/" + n;
            // Looked up in the open folder; a whole path too long to reach the
            // file by cannot be sent.
            struct stat st {};
            int problem = child.size() >= PATH_MAX ? ENAMETOOLONG : 0;
            if (problem == 0 &&
                ::fstatat(::dirfd(dir.get()), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                problem = errno;
            }
            if (problem != 0) {
                // Left out, the transfer would read complete without it.
                return {ErrorCode::IoError, "cannot read " + escapedBytes(childRelative) +
                                                " so it cannot be sent: " + std::strerror(problem)};
            }
            if (S_ISDIR(st.st_mode)) {
                subdirs.push_back(n);
            } else if (S_ISREG(st.st_mode)) {
                if (Result r = checkName(n, childRelative); !r.ok()) {
                    return r;
                }
                pushFile(itemIndex, std::move(child), std::move(childRelative), st, 0, {});
            }
        }
        dir.reset();
        for (const auto& n : subdirs) {
            Result r = walk(itemIndex, path + "/" + n, n, relativePath + "/" + n);
            if (!r.ok()) {
                return r;
            }
        }
        return {};
    }

    Manifest& out_;
    uint64_t nextFileId_ = 0;
};

}  // namespace

uint64_t Manifest::totalSize() const {
    uint64_t total = 0;
    for (const auto& f : files) {
        total += f.size;
    }
    return total;
}

Result buildManifest(const std::vector<SendSource>& sources, uint32_t protocolVersion,
                     int32_t dynamicPhotoDeliveryProfile, Manifest& out) {
    out = Manifest{};
    out.protocolVersion = protocolVersion;
    out.dynamicPhotoDeliveryProfile = dynamicPhotoDeliveryProfile;
    if (sources.empty()) {
        return {ErrorCode::InvalidArgument, "nothing to send"};
    }
    Builder builder(out);
    uint64_t nextMediaId = 0;
    for (const auto& s : sources) {
        auto itemIndex = static_cast<uint32_t>(out.items.size());
        ManifestItem item;
        item.kind = s.kind;
        item.coverBytes = s.coverBytes;
        Result r;
        switch (s.kind) {
            case ItemKind::File:
            case ItemKind::Directory:
                if (s.path.empty() || s.path.front() != '/') {
                    return {ErrorCode::InvalidArgument, "path is not absolute: " + s.path};
                }
                item.name = baseName(s.path);
                out.items.push_back(item);
                r = s.kind == ItemKind::File ? builder.addFile(itemIndex, s.path, item.name, 0, {})
                                             : builder.addDirectory(itemIndex, s.path, item.name);
                break;
            case ItemKind::Media:
                if (s.resources.empty()) {
                    return {ErrorCode::InvalidArgument, "media item without files"};
                }
                item.name = s.displayName;
                item.mediaId = ++nextMediaId;
                item.mediaKind = s.mediaKind;
                item.presentationTimestampUs = s.presentationTimestampUs;
                out.items.push_back(item);
                for (const auto& res : s.resources) {
                    if (res.path.empty() || res.path.front() != '/') {
                        return {ErrorCode::InvalidArgument, "path is not absolute: " + res.path};
                    }
                    r = builder.addFile(itemIndex, res.path, baseName(res.path), res.role,
                                        res.mimeType);
                    if (!r.ok()) {
                        break;
                    }
                }
                break;
            default:
                return {ErrorCode::InvalidArgument, "unknown item type"};
        }
        if (!r.ok()) {
            return r;
        }
    }
    return {};
}

}  // namespace plimo::net
