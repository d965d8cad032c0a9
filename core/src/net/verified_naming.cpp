#include "net/verified_naming.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "net/safe_names.h"
#include "platform/files.h"

namespace plimo::net {

namespace {

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

VerifiedNaming::VerifiedNaming(asio::strand<asio::io_context::executor_type> strand,
                               asio::io_context& syncIo, std::shared_ptr<const Manifest> manifest,
                               std::shared_ptr<const std::vector<std::string>> targetDirs,
                               std::shared_ptr<ReceiveWriters> writers, Hooks hooks)
    : strand_(std::move(strand)),
      syncIo_(syncIo),
      manifest_(std::move(manifest)),
      dirs_(std::move(targetDirs)),
      targetDirs_(*dirs_),
      writers_(std::move(writers)),
      hooks_(std::move(hooks)),
      publishTimer_(strand_) {}

std::string VerifiedNaming::finalName(size_t index) const {
    return lastComponent(manifest_->files[index].relativePath);
}

void VerifiedNaming::ownFolders(std::shared_ptr<const std::unordered_set<std::string>> folders) {
    ownFolders_ = std::move(folders);
}

void VerifiedNaming::add(size_t index, std::string partial, std::string digest, uint64_t size) {
    verified_.push_back({index, std::move(partial), std::move(digest), {}, false, {}});
    verifiedBytes_ += size;
}

void VerifiedNaming::moveOn(bool now) {
    if (now || batchIsDue()) {
        publish();
    } else {
        publishLater();
    }
}

void VerifiedNaming::finish() {
    finished_ = true;
    publish();
    checkIdle();
}

bool VerifiedNaming::busy() const {
    return syncing_ || picking_ || recording_ > 0 || renamesTaken_ != renamesStarted_ ||
           !verified_.empty() || !durable_.empty() || !renamed_.files.empty();
}

void VerifiedNaming::whenIdle(std::function<void()> then) {
    whenIdle_.push_back(std::move(then));
    checkIdle();
}

void VerifiedNaming::checkIdle() {
    if (busy()) {
        return;
    }
    auto waiting = std::move(whenIdle_);
    whenIdle_.clear();
    for (auto& then : waiting) {
        then();
    }
    if (hooks_.idle) {
        hooks_.idle();
    }
}

bool VerifiedNaming::batchIsDue() const {
    return finished_ || verified_.size() >= kBatchFiles || verifiedBytes_ >= kBatchBytes;
}

void VerifiedNaming::publishLater() {
    if (publishArmed_) {
        return;
    }
    publishArmed_ = true;
    publishTimer_.expires_after(kBatchDelay);
    publishTimer_.async_wait(
        asio::bind_executor(strand_, [self = shared_from_this()](const std::error_code&) {
            self->publishArmed_ = false;
            self->publish();
        }));
}

// Makes the data of the batch's partial files durable, and the entries of the
// folders the batch before was renamed in: 0 or the errno of a file's failure
// (the folders are best effort: the names are there either way).
int VerifiedNaming::syncBatch(const std::vector<Verified>& batch,
                              const std::vector<std::string>& folders) {
    std::vector<std::string> paths;
    std::vector<std::string> holders;
    paths.reserve(batch.size());
    for (const auto& v : batch) {
        paths.push_back(v.partial);
        const std::string holder = folderOf(v.partial);
        if (holders.empty() || holders.back() != holder) {
            holders.push_back(holder);
        }
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return platform::syncFilesDataInFoldersAt(paths, holders, folders) ? 0 : errno;
}

// Moves verified files on: syncing and naming run at the same time, one
// batch each. A sync makes the verified files durable (on the sync thread,
// while the next files are written), together with the folders the files
// renamed before it were renamed in; those are told done after it. The
// synced files then get their names picked, recorded, and are renamed, one
// batch after the other.
void VerifiedNaming::publish() {
    startSync();
    startNaming();
}

void VerifiedNaming::startSync() {
    if (syncing_ || (verified_.empty() && renamed_.files.empty())) {
        return;
    }
    // Every file is verified and only folders are left to sync: one sync
    // after the last renames covers them all.
    if (verified_.empty() && finished_ &&
        (picking_ || recording_ > 0 || renamesTaken_ != renamesStarted_ || !durable_.empty())) {
        return;
    }
    syncing_ = true;
    auto batch = std::make_shared<std::vector<Verified>>(std::move(verified_));
    verified_.clear();
    verifiedBytes_ = 0;
    auto before = std::make_shared<Renamed>(std::move(renamed_));
    renamed_ = {};
    asio::post(syncIo_, [self = shared_from_this(), batch, before] {
        const int error = syncBatch(*batch, before->folders);
        asio::post(self->strand_, [self, batch, before, error] {
            self->synced(batch, std::move(*before), error);
        });
    });
}

void VerifiedNaming::synced(const Batch& batch, Renamed renamed, int error) {
    syncing_ = false;
    if (hooks_.filesDone && !renamed.files.empty()) {
        hooks_.filesDone(std::move(renamed.files));
    }
    if (error != 0) {
        // None of the batch is named: their partial files go with the transfer's.
        if (hooks_.failed) {
            hooks_.failed("cannot write " + batch->front().partial + ": " + std::strerror(error),
                          batch->front().index);
        }
    } else {
        for (auto& v : *batch) {
            durable_.push_back(std::move(v));
        }
    }
    startNaming();
    if (batchIsDue() || !renamed_.files.empty()) {
        startSync();
    } else if (!verified_.empty()) {
        publishLater();
    }
    checkIdle();
}

void VerifiedNaming::startNaming() {
    if (picking_ || durable_.empty()) {
        return;
    }
    picking_ = true;
    auto batch = std::make_shared<std::vector<Verified>>(std::move(durable_));
    durable_.clear();
    byFolder(batch, &VerifiedNaming::pickNames, [self = shared_from_this(), batch] {
        asio::post(self->strand_, [self, batch] { self->nameDurable(batch); });
    });
}

// Each folder's files go to one writer (also when a folder comes again
// later in the batch), in batch order; the writers work at the same time.
// Reads only what never changes besides the files handed to it.
void VerifiedNaming::byFolder(const Batch& batch,
                              void (VerifiedNaming::*work)(ReceiveWriter&,
                                                           const std::vector<Verified*>&),
                              std::function<void()> done) {
    const ReceiveWriters& writers = *writers_;
    std::vector<std::vector<Verified*>> shares(writers.size());
    std::hash<std::string> hash;
    const std::string* dir = nullptr;
    size_t writer = 0;
    for (auto& v : *batch) {
        if (dir == nullptr || *dir != targetDirs_[v.index]) {
            dir = &targetDirs_[v.index];
            writer = hash(*dir) % writers.size();
        }
        shares[writer].push_back(&v);
    }
    auto left = std::make_shared<std::atomic<size_t>>(0);
    for (const auto& share : shares) {
        if (!share.empty()) {
            left->fetch_add(1);
        }
    }
    if (left->load() == 0) {
        done();
        return;
    }
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    for (size_t w = 0; w < shares.size(); ++w) {
        if (shares[w].empty()) {
            continue;
        }
        ReceiveWriter* target = writers[w].get();
        asio::post(target->strand, [self = shared_from_this(), target, batch, work, left, finished,
                                    mine = std::move(shares[w])] {
            ((*self).*work)(*target, mine);
            if (left->fetch_sub(1) == 1) {
                (*finished)();
            }
        });
    }
}

// The first free name of each, none taken twice: a folder's files all come
// to one writer, which keeps the names it picked until they are renamed.
void VerifiedNaming::pickNames(ReceiveWriter& writer, const std::vector<Verified*>& files) {
    OpenFolder& folder = writer.folder;
    const std::string* dir = nullptr;
    bool own = false;
    bool inFolder = false;
    for (Verified* file : files) {
        Verified& v = *file;
        if (dir == nullptr || *dir != targetDirs_[v.index]) {
            dir = &targetDirs_[v.index];
            own = ownFolders_ && ownFolders_->count(*dir) != 0;
            inFolder = !own && folder.open(*dir);
        }
        const std::string name = finalName(v.index);
        if (own) {
            // Only this transfer's files go there, and their names differ
            // within a folder: a name is free unless another program took it,
            // which the rename finds.
            v.finalPath.reserve(dir->size() + 1 + name.size());
            v.finalPath.append(*dir).append(1, '/').append(name);
            continue;
        }
        for (int n = 1; n <= 100000; ++n) {
            const std::string entry = n == 1 ? name : numberedName(name, false, n);
            std::string candidate = *dir + "/" + entry;
            struct stat st {};
            if (writer.picked.count(candidate) == 0 &&
                ::fstatat(folder.fd(), (inFolder ? entry : candidate).c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                v.finalPath = std::move(candidate);
                break;
            }
        }
        if (!v.finalPath.empty()) {
            writer.picked.insert(v.finalPath);
        }
    }
}

void VerifiedNaming::nameDurable(const Batch& batch) {
    picking_ = false;
    ++recording_;
    // The next batch's names are picked while these are recorded.
    startNaming();
    if (!hooks_.naming) {
        renameVerified(batch);
        return;
    }
    std::vector<NamedFile> named;
    named.reserve(batch->size());
    for (const auto& v : *batch) {
        named.push_back({v.index, v.finalPath});
    }
    hooks_.naming(std::move(named), [self = shared_from_this(), batch] {
        asio::post(self->strand_, [self, batch] { self->renameVerified(batch); });
    });
}

void VerifiedNaming::renameVerified(const Batch& batch) {
    if (hooks_.checkpoint) {
        hooks_.checkpoint("recorded");
    }
    // The renames run on the writers, while the strand writes the next files
    // and the next batch gets its names.
    --recording_;
    const uint64_t number = renamesStarted_++;
    byFolder(batch, &VerifiedNaming::renameFiles, [self = shared_from_this(), batch, number] {
        if (self->hooks_.checkpoint) {
            self->hooks_.checkpoint("renamed");
        }
        asio::post(self->strand_,
                   [self, batch, number] { self->onRenamed(number, self->renamedOf(*batch)); });
    });
    startNaming();
}

// Renames a folder's files to the names recorded; a name taken meanwhile
// gives the next free one (the record follows with filesDone).
void VerifiedNaming::renameFiles(ReceiveWriter& writer, const std::vector<Verified*>& files) {
    if (hooks_.checkpoint) {
        hooks_.checkpoint("renaming");
    }
    OpenFolder& folder = writer.folder;
    // Within the folder open, by the names alone (kept in buffers reused
    // from one file to the next); else by whole paths.
    std::string fromName;
    std::string toName;
    auto rename = [&](bool inFolder, const std::string& dir, const std::string& from,
                      const std::string& to) {
        if (!inFolder) {
            return platform::renameNoReplace(from, to);
        }
        fromName.assign(from, dir.size() + 1);
        toName.assign(to, dir.size() + 1);
        return platform::renameNoReplaceAt(folder.fd(), fromName, toName);
    };
    // In a folder of the transfer's own, the names its files have there (made
    // once a name there was taken by another program).
    std::unordered_set<std::string> ownNames;
    std::string ownNamesDir;
    bool ownNamesMade = false;
    auto laterFiles = [&](const std::string& dir, bool own) -> const auto& {
        if (!own) {
            return writer.picked;
        }
        if (!ownNamesMade || ownNamesDir != dir) {
            ownNamesMade = true;
            ownNamesDir = dir;
            ownNames.clear();
            for (size_t i = 0; i < targetDirs_.size(); ++i) {
                if (targetDirs_[i] == dir) {
                    ownNames.insert(dir + "/" + finalName(i));
                }
            }
        }
        return ownNames;
    };
    const std::string* dir = nullptr;
    bool own = false;
    for (Verified* file : files) {
        Verified& v = *file;
        if (dir == nullptr || *dir != targetDirs_[v.index]) {
            dir = &targetDirs_[v.index];
            own = ownFolders_ && ownFolders_->count(*dir) != 0;
        }
        const bool inFolder = folder.open(*dir);
        if (!v.finalPath.empty() && rename(inFolder, *dir, v.partial, v.finalPath) == 0) {
            if (!own) {
                writer.picked.erase(v.finalPath);
            }
            continue;
        }
        // Taken meanwhile (or no free name was found): the next free one
        // that no file of the transfer has or will have.
        int error = v.finalPath.empty() ? EEXIST : errno;
        std::string finalPath;
        for (int n = 2; error == EEXIST && n <= 100000; ++n) {
            finalPath = *dir + "/" + numberedName(finalName(v.index), false, n);
            if (laterFiles(*dir, own).count(finalPath) != 0) {
                continue;
            }
            error = rename(inFolder, *dir, v.partial, finalPath) == 0 ? 0 : errno;
        }
        if (!own) {
            writer.picked.erase(v.finalPath);
        }
        if (error != 0) {
            v.error = "cannot rename " + v.partial + ": " + std::strerror(error);
            continue;
        }
        v.renamed = finalPath != v.finalPath;
        v.finalPath = std::move(finalPath);
    }
}

// The batch's files under their final names in order, and those that could
// not be renamed with why the first of them was not.
VerifiedNaming::Renamed VerifiedNaming::renamedOf(std::vector<Verified>& batch) const {
    Renamed out;
    out.files.reserve(batch.size());
    for (auto& v : batch) {
        if (!v.error.empty()) {
            if (out.error.empty()) {
                out.error = v.error;
            }
            out.failed.push_back({v.index, std::move(v.finalPath)});
            continue;
        }
        const std::string& dir = targetDirs_[v.index];
        if (out.folders.empty() || out.folders.back() != dir) {
            out.folders.push_back(dir);
        }
        out.files.push_back({v.index, std::move(v.finalPath), std::move(v.digest), v.renamed});
    }
    std::sort(out.folders.begin(), out.folders.end());
    out.folders.erase(std::unique(out.folders.begin(), out.folders.end()), out.folders.end());
    return out;
}

void VerifiedNaming::onRenamed(uint64_t number, Renamed renamed) {
    renamedAhead_.emplace(number, std::move(renamed));
    while (!renamedAhead_.empty() && renamedAhead_.begin()->first == renamesTaken_) {
        Renamed next = std::move(renamedAhead_.begin()->second);
        renamedAhead_.erase(renamedAhead_.begin());
        ++renamesTaken_;
        takeRenamed(std::move(next));
    }
    checkIdle();
}

void VerifiedNaming::takeRenamed(Renamed renamed) {
    // Told after the next sync, which covers their folders (and whatever
    // was verified meanwhile).
    for (auto& f : renamed.files) {
        renamed_.files.push_back(std::move(f));
    }
    renamed_.folders.insert(renamed_.folders.end(), renamed.folders.begin(), renamed.folders.end());
    std::sort(renamed_.folders.begin(), renamed_.folders.end());
    renamed_.folders.erase(std::unique(renamed_.folders.begin(), renamed_.folders.end()),
                           renamed_.folders.end());
    if (!renamed.failed.empty()) {
        const size_t first = renamed.failed.front().fileIndex;
        // Their names may be recorded already: they are taken back.
        if (hooks_.naming && hooks_.unnamed) {
            hooks_.unnamed(std::move(renamed.failed), renamed.error);
        }
        if (hooks_.failed) {
            hooks_.failed(renamed.error, first);
        }
    }
    publish();
}

}  // namespace plimo::net
