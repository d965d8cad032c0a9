#include "net/manifest_builder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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
        const std::string shown = escapedBytes(relativePath);
        return {ErrorCode::InvalidArgument, "name is not valid UTF-8 and cannot be sent: " + shown,
                Refusal::NameNotUtf8, shown};
    }
    if (relativePath.size() > kMaxRelativePathBytes) {
        return {ErrorCode::InvalidArgument, "path too long to be sent: " + relativePath,
                Refusal::PathTooLong, relativePath};
    }
    if (!isSafeName(name)) {
        return {ErrorCode::InvalidArgument, "name cannot be sent: " + relativePath,
                Refusal::NameNotAllowed, relativePath};
    }
    return {};
}

// A file or folder that cannot be looked up, opened or read: missing, or
// unreadable (no permission, a path too long to reach it, ...).
Result unreadable(const std::string& what, const std::string& relativePath, int problem) {
    const std::string shown = escapedBytes(relativePath);
    const Refusal refusal = problem == ENOENT         ? Refusal::EntryMissing
                            : problem == ENAMETOOLONG ? Refusal::PathTooLong
                                                      : Refusal::EntryUnreadable;
    const std::string message =
        problem == ENOENT
            ? what + " does not exist"
            : "cannot read " + what + " so it cannot be sent: " + std::strerror(problem);
    return {ErrorCode::IoError, message, refusal, shown};
}

// What the walk keeps of a file or folder it looked up.
struct Found {
    std::string name;
    int problem = 0;  // errno of looking it up, 0 when found
    bool folder = false;
    bool regular = false;
    uint64_t size = 0;
    int64_t modifiedUnixNano = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
};

Found foundOf(std::string name, const struct stat& st) {
    Found f;
    f.name = std::move(name);
    f.folder = S_ISDIR(st.st_mode);
    f.regular = S_ISREG(st.st_mode);
    f.size = static_cast<uint64_t>(st.st_size);
    f.modifiedUnixNano = platform::modifiedNanos(st);
    f.device = static_cast<uint64_t>(st.st_dev);
    f.inode = static_cast<uint64_t>(st.st_ino);
    return f;
}

// One folder as listed: its entries sorted by name, looked up in the open
// folder without following symbolic links.
struct Listing {
    std::string path;
    int openProblem = 0;   // errno of opening it
    bool complete = true;  // false: an entry could not be looked up
    std::vector<Found> entries;
    std::vector<size_t> subfolders;  // listings of its folders, in entry order
};

void list(Listing& listing) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(listing.path.c_str()), &::closedir);
    if (!dir) {
        listing.openProblem = errno;
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir.get())) {
        std::string n = e->d_name;
        if (n != "." && n != "..") {
            names.push_back(std::move(n));
        }
    }
    std::sort(names.begin(), names.end());
    listing.entries.reserve(names.size());
    for (auto& n : names) {
        // A whole path too long to reach the file by cannot be sent.
        struct stat st {};
        int problem = listing.path.size() + 1 + n.size() >= PATH_MAX ? ENAMETOOLONG : 0;
        if (problem == 0 &&
            ::fstatat(::dirfd(dir.get()), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            problem = errno;
        }
        // A file that cannot be opened for reading would fail the transfer
        // once accepted; it is refused now, by name.
        if (problem == 0 && S_ISREG(st.st_mode) &&
            ::faccessat(::dirfd(dir.get()), n.c_str(), R_OK, AT_EACCESS) != 0) {
            problem = errno;
        }
        if (problem != 0) {
            Found f;
            f.name = std::move(n);
            f.problem = problem;
            listing.entries.push_back(std::move(f));
            listing.complete = false;
            return;  // the walk stops here
        }
        listing.entries.push_back(foundOf(std::move(n), st));
    }
}

// Lists a folder and every folder below it, a few folders at a time: most of
// a large tree's time is the lookups of its entries. The listings of folders
// the walk never reaches (below one that stops it) are left out.
class TreeLister {
public:
    static constexpr unsigned kMaxThreads = 4;

    explicit TreeLister(const std::string& root) {
        listings_.push_back(std::make_unique<Listing>());
        listings_.back()->path = root;
        queue_.push_back(0);
    }

    void run() {
        // The first listing tells whether there is more than one folder to read.
        work(false);
        if (queue_.empty()) {
            return;
        }
        const unsigned threads =
            std::max(1u, std::min(kMaxThreads, std::thread::hardware_concurrency()));
        std::vector<std::thread> helpers;
        for (unsigned i = 1; i < threads; ++i) {
            helpers.emplace_back([this] { work(true); });
        }
        work(true);
        for (auto& helper : helpers) {
            helper.join();
        }
        if (failure_) {
            std::rethrow_exception(failure_);
        }
    }

    const Listing& at(size_t index) const { return *listings_[index]; }
    size_t folders() const { return listings_.size(); }
    size_t files() const {
        size_t count = 0;
        for (const auto& listing : listings_) {
            for (const auto& entry : listing->entries) {
                count += entry.regular ? 1 : 0;
            }
        }
        return count;
    }

private:
    // Takes folders until none is left and none is being read; `untilDone`
    // false reads only the first one.
    void work(bool untilDone) {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return !queue_.empty() || reading_ == 0 || !untilDone; });
            if (queue_.empty() || failure_) {
                return;
            }
            Listing* listing = listings_[queue_.front()].get();
            queue_.pop_front();
            ++reading_;
            lock.unlock();
            try {
                list(*listing);
            } catch (...) {
                lock.lock();
                failure_ = std::current_exception();
                --reading_;
                changed_.notify_all();
                return;
            }
            lock.lock();
            --reading_;
            if (listing->complete) {
                for (const auto& entry : listing->entries) {
                    if (entry.folder) {
                        listing->subfolders.push_back(listings_.size());
                        queue_.push_back(listings_.size());
                        listings_.push_back(std::make_unique<Listing>());
                        listings_.back()->path = listing->path + "/" + entry.name;
                    }
                }
            }
            changed_.notify_all();
            if (!untilDone) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Listing>> listings_;  // listing index -> listing
    std::deque<size_t> queue_;
    size_t reading_ = 0;
    std::exception_ptr failure_;
};

// Room for `more` elements; grows at least twofold, so that many items in
// turn still cost linear time.
template <typename T>
void makeRoom(std::vector<T>& v, size_t more) {
    if (v.size() + more > v.capacity()) {
        v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    }
}

class Builder {
public:
    explicit Builder(Manifest& out) : out_(out) {}

    Result addFile(uint32_t itemIndex, const std::string& path, const std::string& relativePath,
                   int32_t role, const std::string& mime) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            const int problem = errno;
            Result r = unreadable(path, relativePath, problem);
            r.code = ErrorCode::InvalidArgument;
            return r;
        }
        if (!S_ISREG(st.st_mode)) {
            return {ErrorCode::InvalidArgument, "not a regular file: " + path,
                    Refusal::EntryUnreadable, escapedBytes(relativePath)};
        }
        if (Result r = checkName(relativePath, relativePath); !r.ok()) {
            return r;
        }
        if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
            return unreadable(path, relativePath, errno);
        }
        pushFile(itemIndex, path, relativePath, foundOf({}, st), role, mime);
        return {};
    }

    Result addDirectory(uint32_t itemIndex, const std::string& path, const std::string& name) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            Result r = unreadable("folder " + path, name, errno);
            r.code = ErrorCode::InvalidArgument;
            return r;
        }
        if (!S_ISDIR(st.st_mode)) {
            return {ErrorCode::InvalidArgument, "not a folder: " + path, Refusal::EntryUnreadable,
                    escapedBytes(name)};
        }
        TreeLister tree(path);
        tree.run();
        makeRoom(out_.directories, tree.folders());
        makeRoom(out_.files, tree.files());
        return walk(itemIndex, tree, 0, name, name);
    }

private:
    // The name was checked by the caller.
    void pushFile(uint32_t itemIndex, std::string path, std::string relativePath, const Found& st,
                  int32_t role, const std::string& mime) {
        ManifestFile f;
        f.fileId = ++nextFileId_;
        f.itemIndex = itemIndex;
        f.relativePath = std::move(relativePath);
        f.size = st.size;
        f.modifiedUnixNano = st.modifiedUnixNano;
        f.mediaRole = role;
        f.mimeType = mime;
        f.sourcePath = std::move(path);
        f.sourceDevice = st.device;
        f.sourceInode = st.inode;
        out_.files.push_back(std::move(f));
    }

    // Depth first, entries sorted by name; symbolic links and special files
    // are left out so nothing outside the selected folder is read.
    Result walk(uint32_t itemIndex, const TreeLister& tree, size_t index, const std::string& name,
                const std::string& relativePath) {
        if (Result r = checkName(name, relativePath); !r.ok()) {
            return r;
        }
        out_.directories.push_back({itemIndex, relativePath});
        const Listing& listing = tree.at(index);
        if (listing.openProblem != 0) {
            return unreadable("folder " + listing.path, relativePath, listing.openProblem);
        }
        for (const auto& entry : listing.entries) {
            std::string childRelative = relativePath + "/" + entry.name;
            if (entry.problem != 0) {
                // Left out, the transfer would read complete without it.
                return unreadable(escapedBytes(childRelative), childRelative, entry.problem);
            }
            if (entry.regular) {
                if (Result r = checkName(entry.name, childRelative); !r.ok()) {
                    return r;
                }
                pushFile(itemIndex, listing.path + "/" + entry.name, std::move(childRelative),
                         entry, 0, {});
            }
        }
        size_t next = 0;
        for (const auto& entry : listing.entries) {
            if (entry.folder) {
                Result r = walk(itemIndex, tree, listing.subfolders[next++], entry.name,
                                relativePath + "/" + entry.name);
                if (!r.ok()) {
                    return r;
                }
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
