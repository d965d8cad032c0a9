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

}  // namespace

ReceiveSink::ReceiveSink(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                         uint64_t transferId, std::vector<std::string> targetDirs, Hooks hooks)
    : ReceiveSink(fileIo, fileIo, std::move(manifest), transferId, std::move(targetDirs),
                  std::move(hooks)) {}

ReceiveSink::ReceiveSink(asio::io_context& fileIo, asio::io_context& syncIo,
                         std::shared_ptr<const Manifest> manifest, uint64_t transferId,
                         std::vector<std::string> targetDirs, Hooks hooks)
    : io_(fileIo),
      strand_(asio::make_strand(fileIo)),
      manifest_(std::move(manifest)),
      transferId_(transferId),
      dirs_(std::make_shared<const std::vector<std::string>>(std::move(targetDirs))),
      targetDirs_(*dirs_),
      hooks_(std::move(hooks)),
      writers_(std::make_shared<ReceiveWriters>()) {
    for (size_t i = 0; i < manifest_->files.size(); ++i) {
        indexOfFileId_.emplace(manifest_->files[i].fileId, i);
    }
    for (size_t i = 0; i < kWriters; ++i) {
        writers_->push_back(std::make_unique<ReceiveWriter>(fileIo));
    }
    syncIo_ = &syncIo;
}

ReceiveSink::~ReceiveSink() {
    closeFile();
}

ReceiveSink::Chunk::~Chunk() {
    const size_t held = body->size();
    BufferPool::shared().give(std::move(*body));
    if (release) {
        release();
    }
    if (releaseBytes) {
        (*releaseBytes)(held);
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
    // One string made per file, at its full size.
    const std::string& dir = targetDirs_[index];
    std::string path;
    path.reserve(dir.size() + 64);
    path.append(dir).push_back('/');
    appendPartialFileName(path, transferId_, manifest_->files[index].fileId);
    return path;
}

void ReceiveSink::startAt(size_t filesDone) {
    index_ = std::min(filesDone, manifest_->files.size());
    doneBefore_ = 0;
    for (size_t i = 0; i < index_; ++i) {
        doneBefore_ += manifest_->files[i].size;
    }
    next_ = {index_, 0};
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
    if (index_ == manifest_->files.size() && !lastVerified_ && !naming().busy()) {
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

void ReceiveSink::frames(std::vector<ReceivedFrame> batch,
                         std::shared_ptr<const FrameRelease> release) {
    asio::post(strand_, [self = shared_from_this(), batch = std::move(batch),
                         release = std::move(release)]() mutable {
        for (ReceivedFrame& frame : batch) {
            auto chunk = std::make_shared<Chunk>();
            chunk->header = frame.header;
            chunk->body = std::make_shared<Bytes>(std::move(frame.body));
            chunk->payloadOffset = frame.payloadOffset;
            chunk->releaseBytes = release;
            self->reorder(chunk);
        }
    });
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

void ReceiveSink::fail(FailReason reason, const std::string& detail, size_t at) {
    if (state_ == State::Ended && !lastVerified_) {
        return;
    }
    lastVerified_ = false;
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
    naming().finish();  // the files verified before keep their names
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
    // Done once the files verified before have their names.
    naming().finish();
    if (naming().busy() && hooks_.checkpoint) {
        hooks_.checkpoint("ending");
    }
    naming().whenIdle([done = std::move(done), allDone] {
        if (done) {
            done(allDone);
        }
    });
}

}  // namespace plimo::net
