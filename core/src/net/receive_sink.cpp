#include "net/receive_sink.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "net/open_folder.h"
#include "net/peer_text.h"
#include "net/safe_names.h"
#include "net/saved_transfer.h"
#include "platform/files.h"

namespace plimo::net {

namespace {

// A full disk is told apart: the user can free space and try again.
FailReason writeFailReason(int error) {
    return error == ENOSPC || error == EDQUOT ? FailReason::NoSpace : FailReason::WriteFileError;
}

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

// A partial file just created, and where: `name` within the folder `at`.
struct CreatedPartial {
    int fd = -1;  // -1 with errno set when it could not be created
    int at = AT_FDCWD;
    std::string name;
};

// Creates the partial file at `path` afresh: within `folder` (kept open from
// one file of `dir` to the next) when it holds `dir`.
CreatedPartial createPartialFile(OpenFolder& folder, const std::string& dir,
                                 const std::string& path) {
    CreatedPartial made;
    const bool inFolder = folder.open(dir);
    made.name = inFolder ? path.substr(dir.size() + 1) : path;
    made.at = folder.fd();
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    made.fd = ::openat(made.at, made.name.c_str(), kCreate, 0644);
    if (made.fd < 0 && errno == EEXIST) {
        ::unlinkat(made.at, made.name.c_str(), 0);
        made.fd = ::openat(made.at, made.name.c_str(), kCreate, 0644);
    }
    return made;
}

std::string lastComponent(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReceiveSink::ReceiveSink(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                         uint64_t transferId, std::vector<std::string> targetDirs, Hooks hooks)
    : ReceiveSink(fileIo, fileIo, std::move(manifest), transferId, std::move(targetDirs),
                  std::move(hooks)) {}

ReceiveSink::ReceiveSink(asio::io_context& fileIo, asio::io_context& syncIo,
                         std::shared_ptr<const Manifest> manifest, uint64_t transferId,
                         std::vector<std::string> targetDirs, Hooks hooks)
    : io_(fileIo),
      syncIo_(syncIo),
      strand_(asio::make_strand(fileIo)),
      manifest_(std::move(manifest)),
      transferId_(transferId),
      targetDirs_(std::move(targetDirs)),
      hooks_(std::move(hooks)),
      publishTimer_(fileIo) {
    for (size_t i = 0; i < manifest_->files.size(); ++i) {
        indexOfFileId_.emplace(manifest_->files[i].fileId, i);
    }
    for (size_t i = 0; i < kWriters; ++i) {
        writers_.push_back(std::make_unique<Writer>(fileIo));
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
        if (self->hooks_.checkpoint) {
            self->hooks_.checkpoint("resuming");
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
    if (index_ == manifest_->files.size() && !lastVerified_ && verified_.empty() && !publishing()) {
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
    int fd = createPartialFile(partialFolder_, targetDirs_[index_], path).fd;
    if (fd < 0) {
        const int error = errno;
        fail(writeFailReason(error), "cannot create " + path + ": " + std::strerror(error));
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
    if (state_ == State::Ended || chunk->header.run != run_ || abortWaitsForWriters_) {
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
    if (state_ == State::Ended || h.run != run_ || abortWaitsForWriters_) {
        return;  // after an abort, or left over from before a resume
    }
    if (index_ >= manifest_->files.size() && !landing_.empty()) {
        return;  // the last files are being written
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
    // A whole file in one frame (small files) is hashed in line; otherwise
    // the hasher works while the bytes are written.
    const bool inLine = h.offset == 0 && h.last;
    if (inLine && !file_) {
        const FileDigest digest = ChunkedDigest::of(payload, size);
        if (digest != h.digest) {
            fail(FailReason::DataCorrupted, "content digest mismatch for " + f.relativePath);
            return;
        }
        land(chunk, size, digest);
        return;
    }
    if (!file_ && !openPartial(false)) {
        return;
    }
    if (!inLine) {
        if (!hasher_) {
            hasher_ = std::make_shared<ChunkHasher>(io_, f.size);
        }
        hasher_->add(payload, size, chunk);
    }
    if (inLine) {
        if (size > 0 && !writeAll(file_->fd, payload, size, 0)) {
            const int error = errno;
            fail(writeFailReason(error),
                 "cannot write " + partialPath(index_) + ": " + std::strerror(error));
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
        fail(writeFailReason(error),
             "cannot write " + partialPath(index_) + ": " + std::strerror(error));
    } else if (state_ != State::Ended && hooks_.progress && counted == size) {
        hooks_.progress(doneBefore_ + written_ - unwritten_ - landingBytes_);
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
        if (landing_.empty()) {
            resumeNow();
        }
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
        const int error = errno;
        file_.reset();
        fail(writeFailReason(error), "cannot write " + partial + ": " + std::strerror(error));
        return;
    }
    file_.reset();
    hasher_.reset();
    const uint64_t size = manifest_->files[index_].size;
    landing_.push_back({index_, partial, toHex(digest), size, true});
    doneBefore_ += size;
    written_ = 0;
    ++index_;
    takeLanded();
}

void ReceiveSink::takeLanded() {
    bool alone = false;
    bool taken = false;
    while (!landing_.empty() && landing_.front().done) {
        Landing& l = landing_.front();
        verified_.push_back({l.index, std::move(l.partial), std::move(l.digest), {}, false, {}});
        verifiedBytes_ += l.size;
        alone = alone || l.size >= kNamedAlone;
        taken = true;
        landing_.pop_front();
    }
    if (!taken) {
        return;
    }
    progressSoon();
    if (landing_.empty() && index_ == manifest_->files.size() && state_ != State::Ended) {
        state_ = State::Ended;
        lastVerified_ = true;
        partialFolder_.close();
    }
    if (batchIsDue() || alone) {
        publish();
    } else {
        publishLater();
    }
}

void ReceiveSink::land(const std::shared_ptr<Chunk>& chunk, size_t size, const FileDigest& digest) {
    const size_t index = index_;
    if (targetDirs_[index] != writerDir_) {
        writerDir_ = targetDirs_[index];
        writer_ = (writer_ + 1) % writers_.size();
    }
    Writer* writer = writers_[writer_].get();
    landing_.push_back({index, partialPath(index), toHex(digest), size, false});
    landingBytes_ += size;
    doneBefore_ += size;
    written_ = 0;
    ++index_;
    asio::post(
        writer->strand, [self = shared_from_this(), writer, chunk = chunk, index, size]() mutable {
            std::string error =
                self->writeWhole(*writer, index, chunk->body->data() + chunk->payloadOffset, size);
            chunk.reset();
            asio::post(self->strand_,
                       [self, index, error = std::move(error)] { self->landed(index, error); });
        });
}

std::string ReceiveSink::writeWhole(Writer& writer, size_t index, const uint8_t* data,
                                    size_t size) const {
    const std::string& dir = targetDirs_[index];
    const std::string path = partialPath(index);
    const CreatedPartial made = createPartialFile(writer.folder, dir, path);
    const int fd = made.fd;
    if (fd < 0) {
        return "cannot create " + path + ": " + std::strerror(errno);
    }
    bool ok = size == 0 || writeAll(fd, data, size, 0);
    int error = errno;
    if (ok && size > 0) {
        // Written back while the next files are written: the batch's sync
        // then waits for less.
        platform::startWriteBack(fd);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok) {
        return {};
    }
    ::unlinkat(made.at, made.name.c_str(), 0);
    return "cannot write " + path + ": " + std::strerror(error);
}

void ReceiveSink::landed(size_t index, const std::string& error) {
    const bool known = !landing_.empty() && index >= landing_.front().index &&
                       index - landing_.front().index < landing_.size();
    if (!known) {
        // Written after a failure dropped it: it is never named.
        if (error.empty()) {
            ::unlink(partialPath(index).c_str());
        }
        return;
    }
    Landing& l = landing_[index - landing_.front().index];
    landingBytes_ -= l.size;
    if (!error.empty()) {
        fail(FailReason::WriteFileError, error, index);
        return;
    }
    l.done = true;
    takeLanded();
    if (landing_.empty() && abortWaitsForWriters_) {
        abortWaitsForWriters_ = false;
        abortNow(std::move(writersAbort_));
        return;
    }
    settle();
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

// Moves verified files on: syncing and naming run at the same time, one
// batch each. A sync makes the verified files durable (on a file thread, off
// the strand, while the next files are written), together with the folders
// the files renamed before it were renamed in; those are told done after it.
// The synced files then get their names picked, recorded, and are renamed,
// one batch after the other.
void ReceiveSink::publish() {
    startSync();
    startNaming();
}

void ReceiveSink::startSync() {
    if (syncing_ || (verified_.empty() && renamed_.files.empty())) {
        return;
    }
    // Every file is verified and only folders are left to sync: one sync
    // after the last renames covers them all.
    if (verified_.empty() && lastVerified_ &&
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

void ReceiveSink::synced(const std::shared_ptr<std::vector<Verified>>& batch, Renamed renamed,
                         int error) {
    syncing_ = false;
    if (hooks_.filesDone && !renamed.files.empty()) {
        hooks_.filesDone(std::move(renamed.files));
    }
    if (error != 0) {
        fail(writeFailReason(error),
             "cannot write " + batch->front().partial + ": " + std::strerror(error));
        return;
    }
    for (auto& v : *batch) {
        durable_.push_back(std::move(v));
    }
    startNaming();
    if (batchIsDue() || !renamed_.files.empty()) {
        startSync();
    } else if (!verified_.empty()) {
        publishLater();
    }
    endIfAllNamed();
}

void ReceiveSink::startNaming() {
    if (picking_ || durable_.empty()) {
        return;
    }
    picking_ = true;
    auto batch = std::make_shared<std::vector<Verified>>(std::move(durable_));
    durable_.clear();
    byFolder(batch, &ReceiveSink::pickNames, [self = shared_from_this(), batch] {
        asio::post(self->strand_, [self, batch] { self->nameDurable(batch); });
    });
}

bool ReceiveSink::publishing() const {
    return syncing_ || picking_ || recording_ > 0 || renamesTaken_ != renamesStarted_ ||
           !durable_.empty() || !renamed_.files.empty();
}

// Each folder's files go to one writer (also when a folder comes again
// later in the batch), in batch order; the writers work at the same time.
// Reads only what never changes besides the files handed to it.
void ReceiveSink::byFolder(const Batch& batch,
                           void (ReceiveSink::*work)(Writer&, const std::vector<Verified*>&),
                           std::function<void()> done) {
    std::vector<std::vector<Verified*>> shares(writers_.size());
    std::hash<std::string> hash;
    const std::string* dir = nullptr;
    size_t writer = 0;
    for (auto& v : *batch) {
        if (dir == nullptr || *dir != targetDirs_[v.index]) {
            dir = &targetDirs_[v.index];
            writer = hash(*dir) % writers_.size();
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
        Writer* target = writers_[w].get();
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
void ReceiveSink::pickNames(Writer& writer, const std::vector<Verified*>& files) {
    OpenFolder& folder = writer.folder;
    for (Verified* file : files) {
        Verified& v = *file;
        const std::string& dir = targetDirs_[v.index];
        const std::string name = finalName(v.index);
        const bool inFolder = folder.open(dir);
        for (int n = 1; n <= 100000; ++n) {
            const std::string entry = n == 1 ? name : numberedName(name, false, n);
            std::string candidate = dir + "/" + entry;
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

void ReceiveSink::nameDurable(const std::shared_ptr<std::vector<Verified>>& batch) {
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

void ReceiveSink::renameVerified(const std::shared_ptr<std::vector<Verified>>& batch) {
    if (hooks_.checkpoint) {
        hooks_.checkpoint("recorded");
    }
    // The renames run on the writers, while the strand writes the next files
    // and the next batch gets its names.
    --recording_;
    const uint64_t number = renamesStarted_++;
    byFolder(batch, &ReceiveSink::renameFiles, [self = shared_from_this(), batch, number] {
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
void ReceiveSink::renameFiles(Writer& writer, const std::vector<Verified*>& files) {
    OpenFolder& folder = writer.folder;
    // Within the folder open, by the names alone; else by whole paths.
    auto rename = [&folder](bool inFolder, const std::string& dir, const std::string& from,
                            const std::string& to) {
        if (!inFolder) {
            return platform::renameNoReplace(from, to);
        }
        return platform::renameNoReplaceAt(folder.fd(), from.substr(dir.size() + 1),
                                           to.substr(dir.size() + 1));
    };
    for (Verified* file : files) {
        Verified& v = *file;
        const std::string& dir = targetDirs_[v.index];
        const bool inFolder = folder.open(dir);
        std::string finalPath = v.finalPath;
        for (int n = 2; finalPath.empty() || rename(inFolder, dir, v.partial, finalPath) != 0;
             ++n) {
            if ((!finalPath.empty() && errno != EEXIST) || n > 100000) {
                v.error = "cannot rename " + v.partial + ": " + std::strerror(errno);
                return;
            }
            finalPath = dir + "/" + numberedName(finalName(v.index), false, n);
            if (writer.picked.count(finalPath) != 0) {
                finalPath.clear();  // a later file's, picked already
            }
        }
        writer.picked.erase(v.finalPath);
        v.renamed = finalPath != v.finalPath;
        v.finalPath = std::move(finalPath);
    }
}

// The batch's files under their final names in order, or why the first one
// that could not be renamed was not.
ReceiveSink::Renamed ReceiveSink::renamedOf(const std::vector<Verified>& batch) const {
    Renamed out;
    for (const auto& v : batch) {
        if (!v.error.empty()) {
            out.error = v.error;
            return out;
        }
    }
    out.files.reserve(batch.size());
    for (const auto& v : batch) {
        const std::string& dir = targetDirs_[v.index];
        if (out.folders.empty() || out.folders.back() != dir) {
            out.folders.push_back(dir);
        }
        out.files.push_back({v.index, v.finalPath, v.digest, v.renamed});
    }
    std::sort(out.folders.begin(), out.folders.end());
    out.folders.erase(std::unique(out.folders.begin(), out.folders.end()), out.folders.end());
    return out;
}

void ReceiveSink::onRenamed(uint64_t number, Renamed renamed) {
    renamedAhead_.emplace(number, std::move(renamed));
    while (!renamedAhead_.empty() && renamedAhead_.begin()->first == renamesTaken_) {
        Renamed next = std::move(renamedAhead_.begin()->second);
        renamedAhead_.erase(renamedAhead_.begin());
        ++renamesTaken_;
        takeRenamed(std::move(next));
    }
}

void ReceiveSink::takeRenamed(Renamed renamed) {
    if (!renamed.error.empty()) {
        fail(FailReason::WriteFileError, renamed.error);
        return;
    }
    // Told after the next sync, which covers their folders (and whatever
    // was verified meanwhile).
    for (auto& f : renamed.files) {
        renamed_.files.push_back(std::move(f));
    }
    renamed_.folders.insert(renamed_.folders.end(), renamed.folders.begin(), renamed.folders.end());
    std::sort(renamed_.folders.begin(), renamed_.folders.end());
    renamed_.folders.erase(std::unique(renamed_.folders.begin(), renamed_.folders.end()),
                           renamed_.folders.end());
    publish();
}

// Tells the bytes once the frames already queued on the strand are taken,
// and the files the writer had in hand then are written: one report for a
// run of small files, not one each.
void ReceiveSink::progressSoon() {
    if (progressPending_) {
        return;
    }
    progressPending_ = true;
    asio::post(strand_, [self = shared_from_this()] { self->flushProgress(false); });
}

void ReceiveSink::flushProgress(bool afterWriters) {
    if (!progressPending_) {
        return;
    }
    if (!afterWriters && !landing_.empty()) {
        asio::post(writers_[writer_]->strand, [self = shared_from_this()] {
            asio::post(self->strand_, [self] { self->flushProgress(true); });
        });
        return;
    }
    progressPending_ = false;
    if (hooks_.progress) {
        hooks_.progress(doneBefore_ + written_ - unwritten_ - landingBytes_);
    }
}

void ReceiveSink::endIfAllNamed() {
    if (lastVerified_ && !publishing() && verified_.empty()) {
        lastVerified_ = false;
        flushProgress(true);
        if (hooks_.allDone) {
            hooks_.allDone();
        }
    }
}

void ReceiveSink::fail(FailReason reason, const std::string& detail, size_t at) {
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
    // Files past the current one are dropped: those written are removed now,
    // the others once written.
    landingDropped_ = !landing_.empty();
    for (const auto& l : landing_) {
        if (l.done) {
            ::unlink(l.partial.c_str());
        }
    }
    landing_.clear();
    landingBytes_ = 0;
    std::string peerDetail = detail;
    if (index_ < manifest_->files.size()) {
        ::unlink(partialPath(index_).c_str());
    }
    if (at == SIZE_MAX) {
        at = index_;
    }
    if (at < manifest_->files.size()) {
        const std::string partial = partialPath(at);
        ::unlink(partial.c_str());
        peerDetail = withPathShownAs(detail, partial, manifest_->files[at].relativePath);
    }
    if (hooks_.failed) {
        hooks_.failed(reason, detail, peerDetail);
    }
    if (abortWaited) {
        abortNow(std::move(pendingAbort_));  // nothing left to wait for
    } else if (abortWaitsForWriters_) {
        abortWaitsForWriters_ = false;
        abortNow(std::move(writersAbort_));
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
    if (!landing_.empty() && state_ != State::Ended) {
        // The whole files with a writer are written and named first.
        abortWaitsForWriters_ = true;
        writersAbort_ = std::move(done);
        return;
    }
    publish();  // the files verified before keep their names
    const bool allDone = index_ >= manifest_->files.size() && !landingDropped_;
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
