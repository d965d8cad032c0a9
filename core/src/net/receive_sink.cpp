#include "net/receive_sink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "net/open_folder.h"
#include "net/peer_text.h"
#include "net/safe_names.h"
#include "net/saved_transfer.h"
#include "platform/files.h"

namespace plimo::net {

namespace {

// The page cache takes a write into folios as large as the write. On VMs that
// hand large free blocks back to the host (free page reporting), folios of a
// MiB come from exactly those blocks and the first touch of each page faults
// in the host: measured 4-6 times slower than writes of this size, which draw
// on the smaller free blocks.
constexpr size_t kMaxWriteSize = 256u << 10;

bool writeAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    size_t done = 0;
    while (done < size) {
        const size_t piece = std::min(size - done, kMaxWriteSize);
        ssize_t n = ::pwrite(fd, data + done, piece, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReceiveSink::ReceiveSink(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                         uint64_t transferId, std::vector<std::string> targetDirs, Hooks hooks)
    : io_(fileIo),
      strand_(asio::make_strand(fileIo)),
      manifest_(std::move(manifest)),
      transferId_(transferId),
      targetDirs_(std::move(targetDirs)),
      hooks_(std::move(hooks)),
      publishTimer_(fileIo) {
    for (size_t i = 0; i < manifest_->files.size(); ++i) {
        indexOfFileId_.emplace(manifest_->files[i].fileId, i);
    }
}

ReceiveSink::~ReceiveSink() {
    closeFile();
}

ReceiveSink::Chunk::~Chunk() {
    BufferPool::shared().give(std::move(*body));
    if (release) {
        release();
    }
}

ReceiveSink::OpenFile::~OpenFile() {
    if (fd >= 0) {
        ::close(fd);
    }
}

int ReceiveSink::OpenFile::close() {
    int rc = ::close(fd);
    fd = -1;
    return rc;
}

void ReceiveSink::closeFile() {
    file_.reset();
}

std::string ReceiveSink::partialPath(size_t index) const {
    return targetDirs_[index] + "/" + partialFileName(transferId_, manifest_->files[index].fileId);
}

void ReceiveSink::startAt(size_t filesDone) {
    index_ = std::min(filesDone, manifest_->files.size());
    doneBefore_ = 0;
    for (size_t i = 0; i < index_; ++i) {
        doneBefore_ += manifest_->files[i].size;
    }
    next_ = {index_, 0};
}

std::string ReceiveSink::finalName(size_t index) const {
    return lastComponent(manifest_->files[index].relativePath);
}

ReceiveSink::State ReceiveSink::withAbort(State s) {
    switch (s) {
        case State::Finishing:
            return State::FinishingThenAbort;
        case State::DigestReady:
            return State::DigestReadyThenAbort;
        case State::Resuming:
            return State::ResumingThenAbort;
        default:
            return s;
    }
}

void ReceiveSink::prepareResume(uint32_t run) {
    asio::post(strand_, [self = shared_from_this(), run]() {
        if (self->state_ == State::Ended) {
            return;
        }
        self->run_ = run;
        // A digest still on its way belongs to the old run; so do waiting
        // frames. The partial file is read again once the writes under way
        // are done.
        self->state_ = abortWaits(self->state_) ? State::ResumingThenAbort : State::Resuming;
        self->dropQueued();
        self->settle();
    });
}

void ReceiveSink::resumeNow() {
    if (state_ == State::Ended) {
        return;
    }
    closeFile();
    written_ = 0;
    hasher_.reset();
    repair_ = {};
    if (abortWaits(state_)) {
        abortNow(std::move(pendingAbort_));
        return;
    }
    state_ = State::Receiving;
    if (index_ < manifest_->files.size() && !openPartial(true)) {
        return;
    }
    next_ = {index_, written_};
    if (hooks_.resumeReady) {
        hooks_.resumeReady(run_, static_cast<uint32_t>(index_), written_, doneBefore_ + written_);
    }
    // Taken up after a restart with every file named already.
    if (index_ == manifest_->files.size() && !lastVerified_ && verified_.empty() && !publishing_) {
        state_ = State::Ended;
        lastVerified_ = true;
        endIfAllNamed();
    }
}

// Opens the partial file of the current file. With keepExisting, bytes
// already on disk are kept and hashed again, so whatever was written before a
// pause or a lost connection is checked together with the rest.
bool ReceiveSink::openPartial(bool keepExisting) {
    const std::string path = partialPath(index_);
    const uint64_t size = manifest_->files[index_].size;
    hasher_.reset();  // made when the first bytes to hash come
    if (keepExisting) {
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            file_ = std::make_shared<OpenFile>(fd);
            struct stat st {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                static_cast<uint64_t>(st.st_size) > size) {
                closeFile();
                ::unlink(path.c_str());
            } else {
                hasher_ = std::make_shared<ChunkHasher>(io_, size);
                std::vector<uint8_t> buf(1u << 20);
                uint64_t pos = 0;
                const auto existing = static_cast<uint64_t>(st.st_size);
                while (pos < existing) {
                    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), existing - pos));
                    ssize_t r = ::pread(fd, buf.data(), n, static_cast<off_t>(pos));
                    if (r <= 0) {
                        break;
                    }
                    hasher_->prefix().update(buf.data(), static_cast<size_t>(r));
                    pos += static_cast<uint64_t>(r);
                }
                written_ = pos;
                resumedFrom_ = pos;
                if (pos != existing && ::ftruncate(fd, static_cast<off_t>(pos)) != 0) {
                    fail(FailReason::WriteFileError, "cannot reuse " + path);
                    return false;
                }
                reserveRest();
                return true;
            }
        }
    }
    // Within the folder, kept open from one file to the next of it.
    const bool inFolder = partialFolder_.open(targetDirs_[index_]);
    const std::string name = inFolder ? path.substr(targetDirs_[index_].size() + 1) : path;
    const int at = partialFolder_.fd();
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::openat(at, name.c_str(), kCreate, 0644);
    if (fd < 0 && errno == EEXIST) {
        ::unlinkat(at, name.c_str(), 0);
        fd = ::openat(at, name.c_str(), kCreate, 0644);
    }
    if (fd < 0) {
        fail(FailReason::WriteFileError, "cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    file_ = std::make_shared<OpenFile>(fd);
    written_ = 0;
    resumedFrom_ = 0;
    reserveRest();
    return true;
}

// Allocates the disk space the rest of a large file needs before its bytes
// come, without changing the file's size (which stays the part written): the
// file system then neither reserves nor allocates blocks page by page while
// the frames are written. Best effort: where it is not supported, writing
// works as before.
void ReceiveSink::reserveRest() {
    const uint64_t size = manifest_->files[index_].size;
    if (size - written_ >= kReserveFrom) {
        platform::reserveSpace(file_->fd, written_, size - written_);
    }
}

void ReceiveSink::data(const DataHeader& header, std::shared_ptr<Bytes> body, size_t payloadOffset,
                       std::function<void()> release) {
    auto chunk = std::make_shared<Chunk>();
    chunk->header = header;
    chunk->body = std::move(body);
    chunk->payloadOffset = payloadOffset;
    chunk->release = std::move(release);
    asio::post(strand_,
               [self = shared_from_this(), chunk = std::move(chunk)]() { self->reorder(chunk); });
}

ReceiveSink::Position ReceiveSink::positionOf(const DataHeader& header) const {
    auto it = indexOfFileId_.find(header.fileId);
    return {it == indexOfFileId_.end() ? manifest_->files.size() : it->second, header.offset};
}

// Frames ahead of their turn wait; the frame in turn goes on, then every
// waiting frame that follows it. A frame behind its turn goes on too and
// fails the check there.
void ReceiveSink::reorder(const std::shared_ptr<Chunk>& chunk) {
    if (state_ == State::Ended || chunk->header.run != run_) {
        return;  // after an abort, or left over from before a resume
    }
    const Position position = positionOf(chunk->header);
    if (position > next_ && position.first < manifest_->files.size()) {
        if (!early_.emplace(position, chunk).second) {
            fail(FailReason::DataCorrupted, "the same data came twice");
        }
        return;
    }
    admit(chunk);
    while (state_ != State::Ended && !early_.empty() && early_.begin()->first == next_) {
        auto waiting = std::move(early_.begin()->second);
        early_.erase(early_.begin());
        admit(waiting);
    }
}

void ReceiveSink::admit(const std::shared_ptr<Chunk>& chunk) {
    const DataHeader& h = chunk->header;
    const Position position = positionOf(h);
    if (position == next_) {
        const uint64_t size = chunk->body->size() - chunk->payloadOffset;
        next_ =
            h.last ? Position{position.first + 1, 0} : Position{position.first, h.offset + size};
    }
    if (state_ == State::Repairing) {
        onRepairData(chunk);
        return;
    }
    if (finishing(state_)) {
        waiting_.push_back(chunk);
        return;
    }
    onData(chunk);
}

void ReceiveSink::dropQueued() {
    waiting_.clear();
    early_.clear();
    for (const auto& w : writeQueue_) {
        if (w.counted) {
            unwritten_ -= w.chunk->body->size() - w.chunk->payloadOffset;
        }
    }
    writeQueue_.clear();
}

void ReceiveSink::onData(const std::shared_ptr<Chunk>& chunk) {
    const DataHeader& h = chunk->header;
    const uint8_t* payload = chunk->body->data() + chunk->payloadOffset;
    const size_t size = chunk->body->size() - chunk->payloadOffset;
    if (state_ == State::Ended || h.run != run_) {
        return;  // after an abort, or left over from before a resume
    }
    if (index_ >= manifest_->files.size()) {
        fail(FailReason::DataCorrupted, "data after the last file");
        return;
    }
    const ManifestFile& f = manifest_->files[index_];
    if (h.fileId != f.fileId || h.offset != written_ || size > f.size - written_ ||
        (h.last && written_ + size != f.size) ||
        (!h.last && written_ + size == f.size && size > 0)) {
        fail(FailReason::DataCorrupted, "data does not fit file " + f.relativePath);
        return;
    }
    if (!file_ && !openPartial(false)) {
        return;
    }
    // A whole file in one frame (small files) is hashed in line; otherwise
    // the hasher works while the bytes are written.
    const bool inLine = h.offset == 0 && h.last;
    if (!inLine) {
        if (!hasher_) {
            hasher_ = std::make_shared<ChunkHasher>(io_, f.size);
        }
        hasher_->add(payload, size, chunk);
    }
    if (inLine) {
        if (size > 0 && !writeAll(file_->fd, payload, size, 0)) {
            fail(FailReason::WriteFileError,
                 "cannot write " + partialPath(index_) + ": " + std::strerror(errno));
            return;
        }
        written_ = size;
        finishFile(ChunkedDigest::of(payload, size), h.digest);
        return;
    }
    writeQueue_.push_back({chunk, written_, true});
    unwritten_ += size;
    written_ += size;
    startWrites();
    if (!h.last) {
        return;
    }
    state_ = State::Finishing;
    // The hasher keeps this sink until the digest is known: the sink lets go
    // of the hasher, so that hashing tasks dropped by a stopped file thread
    // free both (and the frames they hold).
    auto hasher = std::move(hasher_);
    hasher->finish([self = shared_from_this(), run = run_, index = index_,
                    expected = h.digest](const FileDigest& digest) {
        asio::post(self->strand_, [self, run, index, expected, digest]() {
            self->onDigest(run, index, digest, expected);
        });
    });
}

void ReceiveSink::onDigest(uint32_t run, size_t index, const FileDigest& digest,
                           const FileDigest& expected) {
    if ((state_ != State::Finishing && state_ != State::FinishingThenAbort) || run != run_ ||
        index != index_) {
        return;  // from before a resume
    }
    state_ = state_ == State::FinishingThenAbort ? State::DigestReadyThenAbort : State::DigestReady;
    digest_ = digest;
    expected_ = expected;
    settle();
}

// Starts queued writes, up to kParallelWrites at once. A write holds the
// file open and its frame alive until it is done.
void ReceiveSink::startWrites() {
    while (writesRunning_ < kParallelWrites && !writeQueue_.empty()) {
        PendingWrite w = std::move(writeQueue_.front());
        writeQueue_.pop_front();
        ++writesRunning_;
        asio::post(io_, [self = shared_from_this(), file = file_, w = std::move(w)]() mutable {
            const uint8_t* payload = w.chunk->body->data() + w.chunk->payloadOffset;
            const size_t size = w.chunk->body->size() - w.chunk->payloadOffset;
            const int error = writeAll(file->fd, payload, size, w.offset) ? 0 : errno;
            file.reset();  // closed by the strand once every write is done
            w.chunk.reset();
            const size_t counted = w.counted ? size : 0;
            asio::post(self->strand_,
                       [self, size, counted, error]() { self->onWritten(size, counted, error); });
        });
    }
}

void ReceiveSink::onWritten(size_t size, size_t counted, int error) {
    --writesRunning_;
    unwritten_ -= counted;
    if (error != 0) {
        fail(FailReason::WriteFileError,
             "cannot write " + partialPath(index_) + ": " + std::strerror(error));
    } else if (state_ != State::Ended && hooks_.progress && counted == size) {
        hooks_.progress(doneBefore_ + written_ - unwritten_);
    }
    startWrites();
    settle();
}

// Goes on with what waited for the writes of the file to be done: a resume,
// or the end of the file once its digest is known too.
void ReceiveSink::settle() {
    if (writesRunning_ > 0 || !writeQueue_.empty()) {
        return;
    }
    if (state_ == State::Resuming || state_ == State::ResumingThenAbort) {
        resumeNow();
        return;
    }
    if (state_ == State::Repairing) {
        if (repair_.done) {
            finishRepair();
        }
        return;
    }
    if (state_ != State::DigestReady && state_ != State::DigestReadyThenAbort) {
        return;
    }
    // The frames that waited go on; a waiting abort waits on for the next
    // file's digest when one of them ends that file.
    const bool abortAfter = state_ == State::DigestReadyThenAbort;
    state_ = State::Receiving;
    if (hooks_.checkpoint) {
        hooks_.checkpoint("written");
    }
    finishFile(digest_, expected_);
    while (!finishing(state_) && state_ != State::Repairing && !waiting_.empty()) {
        auto chunk = std::move(waiting_.front());
        waiting_.pop_front();
        onData(chunk);
    }
    if (abortAfter && state_ == State::Finishing) {
        state_ = State::FinishingThenAbort;
    } else if (abortAfter) {
        abortNow(std::move(pendingAbort_));
    }
}

void ReceiveSink::finishFile(const FileDigest& digest, const FileDigest& expected) {
    const std::string partial = partialPath(index_);
    if (digest != expected && startRepair(expected)) {
        return;
    }
    if (digest != expected) {
        fail(FailReason::DataCorrupted,
             "content digest mismatch for " + manifest_->files[index_].relativePath);
        return;
    }
    if (file_->close() != 0) {
        file_.reset();
        fail(FailReason::WriteFileError, "cannot write " + partial + ": " + std::strerror(errno));
        return;
    }
    file_.reset();
    hasher_.reset();
    const uint64_t size = manifest_->files[index_].size;
    verified_.push_back({index_, partial, toHex(digest), {}});
    verifiedBytes_ += size;
    doneBefore_ += size;
    written_ = 0;
    ++index_;
    progressSoon();
    if (index_ == manifest_->files.size()) {
        state_ = State::Ended;
        lastVerified_ = true;
        partialFolder_.close();
    }
    if (batchIsDue() || size >= kNamedAlone) {
        publish();
    } else {
        publishLater();
    }
}

bool ReceiveSink::batchIsDue() const {
    return lastVerified_ || verified_.size() >= kBatchFiles || verifiedBytes_ >= kBatchBytes;
}

void ReceiveSink::publishLater() {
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
int ReceiveSink::syncBatch(const std::vector<Verified>& batch,
                           const std::vector<std::string>& folders) {
    std::vector<std::string> paths;
    paths.reserve(batch.size());
    for (const auto& v : batch) {
        paths.push_back(v.partial);
    }
    return platform::syncFilesDataAndFoldersAt(paths, folders) ? 0 : errno;
}

// Makes the verified files durable (on a file thread, off the strand, while
// the next files are written), then picks their final names; they are
// renamed once the names are recorded. The sync also covers the folders of
// the batch renamed before (`renamed`), whose files are told done after it:
// one sync per batch, not one before and one after its renames.
void ReceiveSink::publish(Renamed renamed) {
    if (publishing_ || (verified_.empty() && renamed.files.empty())) {
        return;
    }
    publishing_ = true;
    auto batch = std::make_shared<std::vector<Verified>>(std::move(verified_));
    verified_.clear();
    verifiedBytes_ = 0;
    auto before = std::make_shared<Renamed>(std::move(renamed));
    asio::post(io_, [self = shared_from_this(), batch, before] {
        const int error = syncBatch(*batch, before->folders);
        if (error == 0) {
            self->pickNames(*batch);
        }
        asio::post(self->strand_, [self, batch, before, error] {
            self->synced(batch, std::move(*before), error);
        });
    });
}

void ReceiveSink::synced(const std::shared_ptr<std::vector<Verified>>& batch, Renamed renamed,
                         int error) {
    if (hooks_.filesDone && !renamed.files.empty()) {
        hooks_.filesDone(std::move(renamed.files));
    }
    if (!batch->empty()) {
        nameDurable(batch, error);
        return;
    }
    publishing_ = false;
    if (batchIsDue()) {
        publish();
    } else if (!verified_.empty()) {
        publishLater();
    }
    endIfAllNamed();
}

// The first free name of each, none taken twice within the batch. Runs on a
// file thread beside the strand: it reads only what never changes.
void ReceiveSink::pickNames(std::vector<Verified>& batch) const {
    std::set<std::string> taken;
    OpenFolder folder;
    for (auto& v : batch) {
        const std::string& dir = targetDirs_[v.index];
        const std::string name = finalName(v.index);
        const bool inFolder = folder.open(dir);
        for (int n = 1; n <= 100000; ++n) {
            const std::string entry = n == 1 ? name : numberedName(name, false, n);
            std::string candidate = dir + "/" + entry;
            struct stat st {};
            if (taken.count(candidate) == 0 &&
                ::fstatat(folder.fd(), (inFolder ? entry : candidate).c_str(), &st,
                          AT_SYMLINK_NOFOLLOW) != 0 &&
                errno == ENOENT) {
                v.finalPath = std::move(candidate);
                break;
            }
        }
        taken.insert(v.finalPath);
    }
}

void ReceiveSink::nameDurable(const std::shared_ptr<std::vector<Verified>>& batch, int error) {
    if (error != 0) {
        publishing_ = false;
        fail(FailReason::WriteFileError,
             "cannot write " + batch->front().partial + ": " + std::strerror(error));
        return;
    }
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

void ReceiveSink::renameVerified(const std::shared_ptr<std::vector<Verified>>& batch) {
    if (hooks_.checkpoint) {
        hooks_.checkpoint("recorded");
    }
    // The renames and the folders' sync run on a file thread, while the
    // strand writes the next files.
    asio::post(io_, [self = shared_from_this(), batch] {
        auto renamed = std::make_shared<Renamed>(self->renameAll(*batch));
        asio::post(self->strand_, [self, renamed] { self->onRenamed(std::move(*renamed)); });
    });
}

ReceiveSink::Renamed ReceiveSink::renameAll(const std::vector<Verified>& batch) const {
    Renamed out;
    out.files.reserve(batch.size());
    OpenFolder folder;
    // Within the folder open, by the names alone; else by whole paths.
    auto rename = [&folder](bool inFolder, const std::string& dir, const std::string& from,
                            const std::string& to) {
        if (!inFolder) {
            return platform::renameNoReplace(from, to);
        }
        return platform::renameNoReplaceAt(folder.fd(), from.substr(dir.size() + 1),
                                           to.substr(dir.size() + 1));
    };
    for (const auto& v : batch) {
        const std::string& dir = targetDirs_[v.index];
        const bool inFolder = folder.open(dir);
        std::string finalPath = v.finalPath;
        // Something took the recorded name meanwhile: the next free one (the
        // record follows with filesDone).
        for (int n = 2; finalPath.empty() || rename(inFolder, dir, v.partial, finalPath) != 0;
             ++n) {
            if ((!finalPath.empty() && errno != EEXIST) || n > 100000) {
                out.error = "cannot rename " + v.partial + ": " + std::strerror(errno);
                return out;
            }
            finalPath = dir + "/" + numberedName(finalName(v.index), false, n);
        }
        if (out.folders.empty() || out.folders.back() != dir) {
            out.folders.push_back(dir);
        }
        const bool renamed = finalPath != v.finalPath;
        out.files.push_back({v.index, std::move(finalPath), v.digest, renamed});
    }
    if (hooks_.checkpoint) {
        hooks_.checkpoint("renamed");
    }
    std::sort(out.folders.begin(), out.folders.end());
    out.folders.erase(std::unique(out.folders.begin(), out.folders.end()), out.folders.end());
    return out;
}

void ReceiveSink::onRenamed(Renamed renamed) {
    publishing_ = false;
    if (!renamed.error.empty()) {
        fail(FailReason::WriteFileError, renamed.error);
        return;
    }
    // Whatever was verified meanwhile goes with the folders' sync.
    publish(std::move(renamed));
}

// Tells the bytes once the frames already queued on the strand are taken:
// one report for a run of small files, not one each.
void ReceiveSink::progressSoon() {
    if (progressPending_) {
        return;
    }
    progressPending_ = true;
    asio::post(strand_, [self = shared_from_this()] { self->flushProgress(); });
}

void ReceiveSink::flushProgress() {
    if (!progressPending_) {
        return;
    }
    progressPending_ = false;
    if (hooks_.progress) {
        hooks_.progress(doneBefore_ + written_ - unwritten_);
    }
}

void ReceiveSink::endIfAllNamed() {
    if (lastVerified_ && !publishing_ && verified_.empty()) {
        lastVerified_ = false;
        flushProgress();
        if (hooks_.allDone) {
            hooks_.allDone();
        }
    }
}

void ReceiveSink::fail(FailReason reason, const std::string& detail) {
    if (state_ == State::Ended && !lastVerified_) {
        return;
    }
    lastVerified_ = false;
    publish();  // the files verified before keep their names
    const bool abortWaited = abortWaits(state_);
    state_ = State::Ended;
    closeFile();
    partialFolder_.close();
    dropQueued();
    std::string peerDetail = detail;
    if (index_ < manifest_->files.size()) {
        const std::string partial = partialPath(index_);
        ::unlink(partial.c_str());
        peerDetail = withPathShownAs(detail, partial, manifest_->files[index_].relativePath);
    }
    if (hooks_.failed) {
        hooks_.failed(reason, detail, peerDetail);
    }
    if (abortWaited) {
        abortNow(std::move(pendingAbort_));  // nothing left to wait for
    }
}

void ReceiveSink::abort(std::function<void(bool allDone)> done) {
    asio::post(strand_, [self = shared_from_this(), done = std::move(done)]() mutable {
        if (finishing(self->state_)) {
            // The digest of a fully written file is on its way: let it decide first.
            self->pendingAbort_ = std::move(done);
            self->state_ = withAbort(self->state_);
            return;
        }
        self->abortNow(std::move(done));
    });
}

void ReceiveSink::abortNow(std::function<void(bool allDone)> done) {
    pendingAbort_ = {};
    publish();  // the files verified before keep their names
    const bool allDone = index_ >= manifest_->files.size();
    if (state_ != State::Ended) {
        state_ = State::Ended;
        closeFile();
        partialFolder_.close();
        dropQueued();
        if (!allDone) {
            ::unlink(partialPath(index_).c_str());
        }
    }
    if (done) {
        done(allDone);
    }
}

}  // namespace plimo::net
