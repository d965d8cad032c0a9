/*
 * Reads a transfer's files from disk on asio strands and hands them to connections as data frames.
 * A file's last frame carries a digest of the whole file. produce runs on strand_: it reads small
 * files whole on one of the reader strands, and larger ones frame by frame through readNext. Slots
 * join hashing_ in file order, and markReady moves the ready ones at its front into queue_, which
 * pop drains. When reads can be left until a frame is taken, pop reads it, or hands it to readLate
 * and holds it in late_. Out-of-order frame digests are merged by fold; finishFile writes the last
 * header once the whole digest is known. mu_ guards the queues and byte counts, and production
 * pauses at queueLimit_.
 */
#include "net/send_pump.h"
#include "net/positional_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/frame_codec.h"
#include "net/peer_text.h"
#include "platform/files.h"

namespace plimo::net {

namespace {
// A frame is read and hashed this much at a time: the bytes a read brought
// are still in the core's cache when they are hashed.
constexpr uint64_t kReadPiece = 256u << 10;
// With pieces that are whole chunks, each piece read adds whole chunks to the digest.
static_assert(kReadPiece % kDigestChunkSize == 0);
}  // namespace

// queueLimit_ is at least eight frames or 1 MiB: with 64 KiB frames, 8 × 64 KiB = 512 KiB, so the
// 1 MiB floor applies. An `end` of 0 means the whole file.
SendPump::SendPump(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                   uint64_t transferId, uint32_t run, size_t fileIndex, uint64_t offset,
                   uint32_t chunkSize, Hooks hooks, uint64_t end)
    : strand_(asio::make_strand(fileIo)),
      manifest_(std::move(manifest)),
      transferId_(transferId),
      run_(run),
      chunkSize_(chunkSize),
      queueLimit_(std::max<size_t>(8u * chunkSize, 1u << 20)),
      rangeEnd_(end),
      hooks_(std::move(hooks)),
      index_(fileIndex),
      offset_(offset),
      readWhenPopped_(platform::readsIfCached()) {
    for (size_t i = 0; i < kReaders; ++i) {
        readers_.push_back(std::make_unique<Reader>(fileIo));
    }
}

SendPump::~SendPump() {
    // Dropping source_ closes the file only once no deferred frame holds that Source.
    closeFile();
}

SendPump::Source::~Source() {
    // A negative fd is never closed.
    if (fd >= 0) {
        ::close(fd);
    }
}

void SendPump::start() {
    {
        std::lock_guard lock(mu_);
        // producing_ is set before the post, so pop cannot post a second produce in the meantime.
        producing_ = true;
    }
    asio::post(strand_, [self = shared_from_this()]() { self->produce(); });
}

void SendPump::stop() {
    // The queues are emptied so their buffers are released; frames already popped still report
    // through written.
    stopped_ = true;
    std::lock_guard lock(mu_);
    queue_.clear();
    hashing_.clear();
    late_.clear();
    queuedBytes_ = 0;
    hashingBytes_ = 0;
}

bool SendPump::pop(OutChunk& out, const void* taker) {
    Queued next;
    std::shared_ptr<Frame> late;
    bool others = false;
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return false;
        }
        // While any frame is late, queue_ is not served. A taker gets only its own late frame once
        // it is read, and any other call returns false.
        if (!late_.empty()) {
            auto mine = std::find_if(late_.begin(), late_.end(),
                                     [taker](const Late& l) { return l.taker == taker && l.read; });
            if (mine == late_.end()) {
                return false;
            }
            late = std::move(mine->frame);
            late_.erase(mine);
            queuedBytes_ -= late->chunk.frame.size();
            // When the last late frame leaves and the queue holds frames, the connections turned
            // away meanwhile are told through hooks_.ready below.
            others = late_.empty() && !queue_.empty();
        } else {
            if (queue_.empty()) {
                return false;
            }
            next = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= next.bytes;
        }
        // Production resumes only at half the limit: with 1 MiB it pauses at 1 MiB and resumes at
        // 512 KiB or less.
        if (!producing_ && !finished_ && queuedBytes_ + hashingBytes_ <= queueLimit_ / 2) {
            producing_ = true;
            wake = true;
        }
    }
    if (wake) {
        asio::post(strand_, [self = shared_from_this()]() { self->produce(); });
    }
    if (late) {
        // Folded only now: the file's last frame leaves after this one.
        if (fold(*late)) {
            // finishFile runs on strand_, since pop runs on the caller's thread.
            asio::post(strand_, [self = shared_from_this(), source = late->source] {
                self->finishFile(source);
            });
        }
        out = std::move(late->chunk);
        // The other connections found the frames held up: they wait to be told.
        if (others && hooks_.ready) {
            hooks_.ready();
        }
        return true;
    }
    // A frame that was not deferred was read and hashed by produce and goes out as it is.
    if (!next.deferred) {
        out = std::move(next.chunk);
        return true;
    }
    Frame& frame = *next.deferred;
    // The buffer and header are made only now, and the read first tries the page cache only, so
    // pop does not wait on the disk.
    frame.chunk.frame = BufferPool::shared().take(next.bytes);
    writeDataFrameHeader(frame.chunk.frame.data(), frame.header, frame.size);
    frame.chunk.payload = frame.size;
    if (readFrame(frame, false)) {
        if (fold(frame)) {
            asio::post(strand_, [self = shared_from_this(), source = frame.source] {
                self->finishFile(source);
            });
        }
        out = std::move(frame.chunk);
        return true;
    }
    // With readsMissed_ set, readNext reads frames itself until a cache-only read succeeds again.
    readsMissed_ = true;
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return false;
        }
        // The frame counts as being hashed until readLate has read it; then its bytes count as
        // queued again.
        hashingBytes_ += next.bytes;
        // read stays false until readLate finishes, so this taker gets false now and this frame at
        // a later pop.
        late_.push_back({taker, next.deferred, false});
    }
    asio::post(strand_,
               [self = shared_from_this(), deferred = next.deferred] { self->readLate(deferred); });
    return false;
}

// Also once stopped: the frames that were on their way still reach the peer.
void SendPump::written(uint64_t payload) {
    if (hooks_.written) {
        hooks_.written(payload);
    }
}

uint64_t SendPump::stopAt() const {
    // An end of 0 means the read goes up to the file's size.
    return rangeEnd_ != 0 ? rangeEnd_ : manifest_->files[index_].size;
}

void SendPump::closeFile() {
    source_.reset();
}

bool SendPump::openCurrent(FailReason& reason, std::string& detail) {
    const ManifestFile& f = manifest_->files[index_];
    // On failure the opener returns a negative fd and has already filled `reason` and `detail`.
    const int fd = opener_.open(f, reason, detail);
    if (fd < 0) {
        return false;
    }
    source_ = std::make_shared<Source>();
    source_->fd = fd;
    source_->index = index_;
    source_->size = f.size;
    struct stat st {};
    // The file must still be a regular file with the offered size and modification time.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != f.size ||
        platform::modifiedNanos(st) != f.modifiedUnixNano) {
        reason = FailReason::OriginalFileModified;
        detail = "file changed since it was offered: " + f.sourcePath;
        return false;
    }
    // Sequential-read advice is given only when the file takes more than one frame.
    if (f.size > chunkSize_) {
        platform::adviseSequentialRead(fd);
    }
    // Resuming inside the file: the digest covers the bytes already sent too
    // (a range's covers the range alone).
    if (rangeEnd_ != 0) {
        return true;
    }
    // The bytes before the offset are read again only to rebuild the digest. An offset of 0 leaves
    // the buffer empty and skips the loop.
    std::vector<uint8_t> buf(std::min<uint64_t>(offset_, chunkSize_));
    for (uint64_t pos = 0; pos < offset_;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), offset_ - pos));
        if (!readHashed(buf.data(), n, pos)) {
            reason = FailReason::OriginalFileModified;
            detail = "file shorter than offered: " + f.sourcePath;
            return false;
        }
        pos += n;
    }
    return true;
}

bool SendPump::readHashed(uint8_t* out, size_t size, uint64_t at) {
    while (size > 0) {
        // Pieces end on digest chunk boundaries, so whole chunks hash from
        // the buffer at once.
        ChunkedDigest& digest = source_->digest;
        const size_t take = static_cast<size_t>(
            std::min<uint64_t>(size, kReadPiece - digest.size() % kDigestChunkSize));
        // A short read means the file is now shorter than offered.
        if (!preadAll(source_->fd, out, take, at)) {
            return false;
        }
        digest.update(out, take);
        out += take;
        at += take;
        size -= take;
    }
    return true;
}

bool SendPump::readFrame(Frame& frame, bool wait) {
    // The payload takes the last frame.size bytes of the buffer, after the header.
    uint8_t* payload = frame.chunk.frame.data() + (frame.chunk.frame.size() - frame.size);
    const int fd = frame.source->fd;
    while (frame.done < frame.size) {
        // Reads stop at each 256 KiB mark of the frame: with 100 KiB done, at most 156 KiB more is
        // read.
        const size_t want = static_cast<size_t>(
            std::min<uint64_t>(kReadPiece - frame.done % kReadPiece, frame.size - frame.done));
        const uint64_t at = frame.header.offset + frame.done;
        size_t got = want;
        if (wait) {
            if (!preadAll(fd, payload + frame.done, want, at)) {
                return false;
            }
        } else {
            // Only EINTR is retried. Any other result of zero or less returns false, and the
            // caller falls back to a read that waits, which resumes from frame.done.
            const ssize_t n = platform::readIfCached(fd, payload + frame.done, want, at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            // A cache-only read may bring fewer bytes than asked; the loop carries on from where
            // it stopped.
            got = static_cast<size_t>(n);
        }
        frame.done += got;
        // The chunks read whole so far, and the short last one of the file.
        while (frame.hashed < frame.done) {
            const size_t take = static_cast<size_t>(
                std::min<uint64_t>(kDigestChunkSize, frame.done - frame.hashed));
            if (take < kDigestChunkSize && frame.done < frame.size) {
                break;
            }
            frame.digests.push_back(Xxh128::of(payload + frame.hashed, take));
            frame.hashed += take;
        }
    }
    return true;
}

bool SendPump::fold(Frame& frame) {
    Source& s = *frame.source;
    std::lock_guard lock(s.mu);
    // Frames are stored by offset and merged while the lowest one starts where the digest ends. If
    // the frame at 4 MiB folds before the one at 0, it waits in `early`, and both merge when the
    // frame at 0 arrives.
    s.early.emplace(frame.header.offset, Source::Early{std::move(frame.digests), frame.size});
    while (!s.early.empty() && s.early.begin()->first == s.digest.size()) {
        const Source::Early& next = s.early.begin()->second;
        uint64_t left = next.bytes;
        for (const FileDigest& chunk : next.digests) {
            // Each chunk digest is added with its length; only the file's last chunk is shorter
            // than kDigestChunkSize.
            const uint64_t n = std::min<uint64_t>(left, kDigestChunkSize);
            s.digest.addChunk(chunk, n);
            left -= n;
        }
        s.early.erase(s.early.begin());
    }
    // True once every byte is folded and the last frame's slot is recorded. finishFile takes
    // `last` under the lock, so any second call finds it empty and returns.
    return s.digest.size() == s.size && s.last != nullptr;
}

void SendPump::finishFile(const std::shared_ptr<Source>& source) {
    if (stopped_) {
        return;
    }
    const ManifestFile& f = manifest_->files[source->index];
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(source->mu);
        slot = std::move(source->last);
        source->last.reset();
    }
    if (!slot) {
        return;
    }
    struct stat st {};
    // Checked again after all bytes are read, to catch a change made while the file was being
    // sent.
    if (::fstat(source->fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != f.size ||
        platform::modifiedNanos(st) != f.modifiedUnixNano) {
        // The slot is marked failed, and markReady stops the pump once the slot reaches the front
        // of hashing_.
        slot->chunk = {};
        slot->failed = true;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file changed while it was sent: " + f.sourcePath;
        markReady(slot);
        return;
    }
    DataHeader h = source->lastHeader;
    h.digest = source->digest.finish();
    // Only the header is rewritten: the payload was already read into the slot, and now gets the
    // final digest.
    writeDataFrameHeader(slot->chunk.frame.data(), h, slot->chunk.payload);
    markReady(slot);
}

void SendPump::readLate(const std::shared_ptr<Frame>& frame) {
    if (stopped_) {
        return;
    }
    // This read waits on the disk, which is allowed here on strand_.
    if (!readFrame(*frame, true)) {
        failLate(*frame, "file shorter than offered: ");
        return;
    }
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        const size_t bytes = frame->chunk.frame.size();
        hashingBytes_ -= bytes;
        // Every late entry holding this frame is flagged read, so its taker gets it at the next
        // pop.
        queuedBytes_ += bytes;
        for (Late& l : late_) {
            l.read = l.read || l.frame == frame;
        }
    }
    if (hooks_.ready) {
        hooks_.ready();
    }
}

void SendPump::failLate(const Frame& frame, const std::string& detail) {
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        // stopped_ is set under the lock, so only the first failure is reported.
        stopped_ = true;
    }
    const ManifestFile& f = manifest_->files[frame.source->index];
    failAt(f, FailReason::OriginalFileModified, detail + f.sourcePath);
}

SendPump::Read SendPump::readNext(const std::shared_ptr<Slot>& slot, FailReason& reason,
                                  std::string& detail) {
    const ManifestFile& f = manifest_->files[index_];
    if (!source_ && !openCurrent(reason, detail)) {
        return Read::Failed;
    }
    // Frames end on digest chunk boundaries (after a resume inside a chunk,
    // the first frame is shorter), so the receiver hashes whole chunks.
    const uint64_t stop = stopAt();
    // After a resume at offset 100, the end is rounded down to a chunk boundary, so the first
    // frame is shorter. It is not rounded when that would give a frame no longer than offset_, or
    // when it reaches stop.
    uint64_t end = offset_ + std::min<uint64_t>(stop - offset_, chunkSize_);
    if (end != stop && end / kDigestChunkSize * kDigestChunkSize > offset_) {
        end = end / kDigestChunkSize * kDigestChunkSize;
    }
    size_t n = static_cast<size_t>(end - offset_);
    bool last = offset_ + n == stop;
    // The last frame's header carries the digest, so its size depends on `last`.
    size_t headerSize = kLengthSize + dataHeaderSize(last);
    DataHeader h;
    h.transferId = transferId_;
    h.fileId = f.fileId;
    h.offset = offset_;
    h.run = run_;
    h.last = last;
    Source& source = *source_;
    // From a chunk boundary on, a file's frames hash apart, as whole chunks.
    if (!source.folding && readWhenPopped_ && rangeEnd_ == 0 && offset_ % kDigestChunkSize == 0 &&
        (last || n % kDigestChunkSize == 0)) {
        source.folding = !last;
    }
    if (source.folding) {
        auto frame = std::make_shared<Frame>();
        frame->source = source_;
        frame->header = h;
        frame->size = n;
        slot->bytes = headerSize + n;
        // The frame is left for pop to read; offset_ moves on at once.
        if (!last && !readsMissed_) {
            offset_ += n;
            slot->deferred = std::move(frame);
            return Read::Deferred;
        }
        // Read here: the last frame, or while popped frames miss memory
        // (until the bytes are found there again).
        frame->chunk.frame = BufferPool::shared().take(slot->bytes);
        frame->chunk.payload = n;
        // A cache-only read is tried first; success clears readsMissed_, so later frames are
        // deferred again. The last frame always gets a read that waits.
        if (!last && readFrame(*frame, false)) {
            readsMissed_ = false;
        } else if (!readFrame(*frame, true)) {
            reason = FailReason::OriginalFileModified;
            detail = "file shorter than offered: " + f.sourcePath;
            return Read::Failed;
        }
        slot->chunk = std::move(frame->chunk);
        if (!last) {
            // A frame that is not the last has no digest in its header, so it is ready now.
            writeDataFrameHeader(slot->chunk.frame.data(), h, n);
            fold(*frame);
            offset_ += n;
            return Read::Ready;
        }
        {
            // The last frame's slot is kept on the Source and filled by finishFile once all
            // earlier frames have folded. Waits keeps produce from marking it ready.
            std::lock_guard lock(source.mu);
            source.last = slot;
            source.lastHeader = h;
        }
        if (fold(*frame)) {
            asio::post(strand_, [self = shared_from_this(), s = source_] { self->finishFile(s); });
        }
        // The pump moves on to the next file; deferred frames hold the Source alive until they are
        // folded.
        closeFile();
        index_ = index_ + 1;
        offset_ = 0;
        return Read::Waits;
    }
    slot->chunk.frame = BufferPool::shared().take(headerSize + n);
    slot->chunk.payload = n;
    slot->bytes = headerSize + n;
    // Without folding, frames are read and hashed one after another into the file digest.
    if (!readHashed(slot->chunk.frame.data() + headerSize, n, offset_)) {
        reason = FailReason::OriginalFileModified;
        detail = "file shorter than offered: " + f.sourcePath;
        return Read::Failed;
    }
    if (last) {
        struct stat st {};
        if (::fstat(source.fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != f.size ||
            platform::modifiedNanos(st) != f.modifiedUnixNano) {
            reason = FailReason::OriginalFileModified;
            detail = "file changed while it was sent: " + f.sourcePath;
            return Read::Failed;
        }
        h.digest = source.digest.finish();
        closeFile();
        // A range covers one file, so its last frame ends the pump.
        index_ = rangeEnd_ != 0 ? manifest_->files.size() : index_ + 1;
        offset_ = 0;
    } else {
        offset_ += n;
    }
    writeDataFrameHeader(slot->chunk.frame.data(), h, n);
    return Read::Ready;
}

// Moves the frames at the front that are hashed over to the queue. A file
// that could not be read stops the pump once the frames before it are queued.
void SendPump::markReady(const std::shared_ptr<Slot>& slot) {
    bool wasEmpty = false;
    bool moved = false;
    std::shared_ptr<Slot> failed;
    {
        std::lock_guard lock(mu_);
        slot->ready = true;
        if (stopped_) {
            return;
        }
        wasEmpty = queue_.empty();
        // Only the run of ready slots at the front moves, so frames reach the queue in file order
        // even when readers finish out of order.
        while (!hashing_.empty() && hashing_.front()->ready) {
            // Frames before the failed file are already queued; the failure stops the pump here.
            if (hashing_.front()->failed) {
                failed = hashing_.front();
                stopped_ = true;
                break;
            }
            Slot& front = *hashing_.front();
            hashingBytes_ -= front.bytes;
            queuedBytes_ += front.bytes;
            queue_.push_back(
                Queued{std::move(front.chunk), std::move(front.deferred), front.bytes});
            hashing_.pop_front();
            moved = true;
        }
    }
    if (failed) {
        failAt(manifest_->files[failed->fileIndex], failed->reason, failed->detail);
        return;
    }
    // Connections are told only when the queue goes from empty to holding frames.
    if (wasEmpty && moved && hooks_.ready) {
        hooks_.ready();
    }
}

void SendPump::failAt(const ManifestFile& f, FailReason reason, const std::string& detail) {
    if (hooks_.failed) {
        hooks_.failed(reason, detail, withPathShownAs(detail, f.sourcePath, f.relativePath));
    }
}

void SendPump::readWholeSoon() {
    const ManifestFile& f = manifest_->files[index_];
    const size_t slash = f.relativePath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : f.relativePath.substr(0, slash);
    // Files in one folder share a reader, and each new folder moves on to the next reader in turn.
    // "a/x", "a/y", "b/z" use readers k, k and k+1. Index 0 always moves on.
    if (folder != readerFolder_ || index_ == 0) {
        readerFolder_ = folder;
        reader_ = (reader_ + 1) % readers_.size();
    }
    auto slot = std::make_shared<Slot>();
    slot->fileIndex = index_;
    // The buffer holds the whole file after a header for a last frame.
    slot->chunk.frame = BufferPool::shared().take(kLengthSize + dataHeaderSize(true) + f.size);
    slot->chunk.payload = f.size;
    slot->bytes = slot->chunk.frame.size();
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        hashingBytes_ += slot->bytes;
        hashing_.push_back(slot);
    }
    Reader* reader = readers_[reader_].get();
    asio::post(reader->strand,
               [self = shared_from_this(), reader, slot] { self->readWhole(*reader, slot); });
    // index_ moves on at once; the read happens later, on the reader's strand.
    ++index_;
}

// Opens, reads and hashes one file that fits a frame, with the checks the
// frames of a larger file get.
void SendPump::readWhole(Reader& reader, const std::shared_ptr<Slot>& slot) {
    if (stopped_) {
        return;
    }
    const ManifestFile& f = manifest_->files[slot->fileIndex];
    auto unchanged = [&f](const struct stat& st) {
        return static_cast<uint64_t>(st.st_size) == f.size &&
               platform::modifiedNanos(st) == f.modifiedUnixNano;
    };
    struct stat st {};
    // The opener fills `st` for the check below.
    const int fd = reader.opener.open(f, slot->reason, slot->detail, &st);
    bool ok = fd >= 0;
    if (ok && !unchanged(st)) {
        ok = false;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file changed since it was offered: " + f.sourcePath;
    }
    const size_t headerSize = kLengthSize + dataHeaderSize(true);
    uint8_t* payload = slot->chunk.frame.data() + headerSize;
    // An empty file has nothing to read.
    if (ok && f.size > 0 && !preadAll(fd, payload, f.size, 0)) {
        ok = false;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file shorter than offered: " + f.sourcePath;
    }
    // A second check after the read catches changes made during it.
    if (ok && (::fstat(fd, &st) != 0 || !unchanged(st))) {
        ok = false;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file changed while it was sent: " + f.sourcePath;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    if (!ok) {
        slot->failed = true;
        markReady(slot);
        return;
    }
    DataHeader h;
    h.transferId = transferId_;
    h.fileId = f.fileId;
    h.offset = 0;
    h.run = run_;
    h.last = true;
    // The file's only frame carries the digest of the whole file.
    h.digest = ChunkedDigest::of(payload, f.size);
    writeDataFrameHeader(slot->chunk.frame.data(), h, f.size);
    markReady(slot);
}

void SendPump::produce() {
    for (;;) {
        if (stopped_) {
            closeFile();
            return;
        }
        {
            std::lock_guard lock(mu_);
            if (index_ >= manifest_->files.size()) {
                finished_ = true;
                producing_ = false;
                return;
            }
            // Production pauses at the limit; pop resumes it.
            if (queuedBytes_ + hashingBytes_ >= queueLimit_) {
                producing_ = false;
                return;
            }
        }
        // Whole-file reads are used only when there is no range and the file is not resumed
        // partway.
        if (rangeEnd_ == 0 && offset_ == 0 && manifest_->files[index_].size <= chunkSize_) {
            readWholeSoon();
            continue;
        }
        auto slot = std::make_shared<Slot>();
        FailReason reason = FailReason::Unknown;
        std::string detail;
        const Read read = readNext(slot, reason, detail);
        if (read == Read::Failed) {
            // Told once the files read before it are queued.
            closeFile();
            slot->chunk = {};
            slot->failed = true;
            // readNext failed before moving on, so index_ is still the failed file.
            slot->fileIndex = index_;
            slot->reason = reason;
            slot->detail = std::move(detail);
            {
                std::lock_guard lock(mu_);
                if (stopped_) {
                    return;
                }
                // The failed slot is queued behind earlier slots, so markReady reports it only
                // after their frames are queued.
                hashing_.push_back(slot);
            }
            markReady(slot);
            return;
        }
        {
            std::lock_guard lock(mu_);
            if (stopped_) {
                return;
            }
            hashingBytes_ += slot->bytes;
            hashing_.push_back(slot);
        }
        // A Waits slot is marked ready by finishFile once its file's digest is complete.
        if (read != Read::Waits) {
            markReady(slot);
        }
    }
}

}  // namespace plimo::net
