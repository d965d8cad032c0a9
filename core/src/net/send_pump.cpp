#include "net/send_pump.h"
#include "net/positional_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
static_assert(kReadPiece % kDigestChunkSize == 0);
}  // namespace

SendPump::SendPump(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                   uint64_t transferId, uint32_t run, size_t fileIndex, uint64_t offset,
                   uint32_t chunkSize, Hooks hooks, uint64_t end)
    : fileIo_(fileIo),
      strand_(asio::make_strand(fileIo)),
      manifest_(std::move(manifest)),
      transferId_(transferId),
      run_(run),
      chunkSize_(chunkSize),
      queueLimit_(std::max<size_t>(8u * chunkSize, 1u << 20)),
      rangeEnd_(end),
      hooks_(std::move(hooks)),
      index_(fileIndex),
      offset_(offset) {
    for (size_t i = 0; i < kReaders; ++i) {
        readers_.push_back(std::make_unique<Reader>(fileIo));
    }
}

SendPump::~SendPump() {
    closeFile();
}

void SendPump::start() {
    {
        std::lock_guard lock(mu_);
        producing_ = true;
    }
    asio::post(strand_, [self = shared_from_this()]() { self->produce(); });
}

void SendPump::stop() {
    stopped_ = true;
    std::lock_guard lock(mu_);
    queue_.clear();
    hashing_.clear();
    queuedBytes_ = 0;
    hashingBytes_ = 0;
}

bool SendPump::pop(OutChunk& out) {
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        if (stopped_ || queue_.empty()) {
            return false;
        }
        out = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= out.frame.size();
        if (!producing_ && !finished_ && queuedBytes_ + hashingBytes_ <= queueLimit_ / 2) {
            producing_ = true;
            wake = true;
        }
    }
    if (wake) {
        asio::post(strand_, [self = shared_from_this()]() { self->produce(); });
    }
    return true;
}

// Also once stopped: the frames that were on their way still reach the peer.
void SendPump::written(uint64_t payload) {
    if (hooks_.written) {
        hooks_.written(payload);
    }
}

uint64_t SendPump::stopAt() const {
    return rangeEnd_ != 0 ? rangeEnd_ : manifest_->files[index_].size;
}

void SendPump::closeFile() {
    digest_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool SendPump::openCurrent(FailReason& reason, std::string& detail) {
    const ManifestFile& f = manifest_->files[index_];
    fd_ = opener_.open(f, reason, detail);
    if (fd_ < 0) {
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != f.size ||
        platform::modifiedNanos(st) != f.modifiedUnixNano) {
        reason = FailReason::OriginalFileModified;
        detail = "file changed since it was offered: " + f.sourcePath;
        return false;
    }
    if (f.size > chunkSize_) {
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Resuming inside the file: the digest covers the bytes already sent too
    // (a range's covers the range alone).
    digest_ = std::make_unique<ChunkedDigest>();
    if (rangeEnd_ != 0) {
        return true;
    }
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
        const size_t take = static_cast<size_t>(
            std::min<uint64_t>(size, kReadPiece - digest_->size() % kDigestChunkSize));
        if (!preadAll(fd_, out, take, at)) {
            return false;
        }
        digest_->update(out, take);
        out += take;
        at += take;
        size -= take;
    }
    return true;
}

bool SendPump::readNext(OutChunk& out, DataHeader& h, FailReason& reason, std::string& detail) {
    const ManifestFile& f = manifest_->files[index_];
    if (fd_ < 0 && !openCurrent(reason, detail)) {
        return false;
    }
    // Frames end on digest chunk boundaries (after a resume inside a chunk,
    // the first frame is shorter), so the receiver hashes whole chunks.
    const uint64_t stop = stopAt();
    uint64_t end = offset_ + std::min<uint64_t>(stop - offset_, chunkSize_);
    if (end != stop && end / kDigestChunkSize * kDigestChunkSize > offset_) {
        end = end / kDigestChunkSize * kDigestChunkSize;
    }
    size_t n = static_cast<size_t>(end - offset_);
    bool last = offset_ + n == stop;
    size_t headerSize = kLengthSize + dataHeaderSize(last);
    out.frame = BufferPool::shared().take(headerSize + n);
    if (!readHashed(out.frame.data() + headerSize, n, offset_)) {
        reason = FailReason::OriginalFileModified;
        detail = "file shorter than offered: " + f.sourcePath;
        return false;
    }
    h.transferId = transferId_;
    h.fileId = f.fileId;
    h.offset = offset_;
    h.run = run_;
    h.last = last;
    if (last) {
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) != f.size ||
            platform::modifiedNanos(st) != f.modifiedUnixNano) {
            reason = FailReason::OriginalFileModified;
            detail = "file changed while it was sent: " + f.sourcePath;
            return false;
        }
        h.digest = digest_->finish();
        digest_.reset();
        closeFile();
        index_ = rangeEnd_ != 0 ? manifest_->files.size() : index_ + 1;
        offset_ = 0;
    } else {
        offset_ += n;
    }
    out.payload = n;
    return true;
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
        while (!hashing_.empty() && hashing_.front()->ready) {
            if (hashing_.front()->failed) {
                failed = hashing_.front();
                stopped_ = true;
                break;
            }
            OutChunk& chunk = hashing_.front()->chunk;
            hashingBytes_ -= chunk.frame.size();
            queuedBytes_ += chunk.frame.size();
            queue_.push_back(std::move(chunk));
            hashing_.pop_front();
            moved = true;
        }
    }
    if (failed) {
        failAt(manifest_->files[failed->fileIndex], failed->reason, failed->detail);
        return;
    }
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
    if (folder != readerFolder_ || index_ == 0) {
        readerFolder_ = folder;
        reader_ = (reader_ + 1) % readers_.size();
    }
    auto slot = std::make_shared<Slot>();
    slot->fileIndex = index_;
    slot->chunk.frame = BufferPool::shared().take(kLengthSize + dataHeaderSize(true) + f.size);
    slot->chunk.payload = f.size;
    {
        std::lock_guard lock(mu_);
        if (stopped_) {
            return;
        }
        hashingBytes_ += slot->chunk.frame.size();
        hashing_.push_back(slot);
    }
    Reader* reader = readers_[reader_].get();
    asio::post(reader->strand,
               [self = shared_from_this(), reader, slot] { self->readWhole(*reader, slot); });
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
    const int fd = reader.opener.open(f, slot->reason, slot->detail, &st);
    bool ok = fd >= 0;
    if (ok && !unchanged(st)) {
        ok = false;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file changed since it was offered: " + f.sourcePath;
    }
    const size_t headerSize = kLengthSize + dataHeaderSize(true);
    uint8_t* payload = slot->chunk.frame.data() + headerSize;
    if (ok && f.size > 0 && !preadAll(fd, payload, f.size, 0)) {
        ok = false;
        slot->reason = FailReason::OriginalFileModified;
        slot->detail = "file shorter than offered: " + f.sourcePath;
    }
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
            if (queuedBytes_ + hashingBytes_ >= queueLimit_) {
                producing_ = false;
                return;
            }
        }
        if (rangeEnd_ == 0 && offset_ == 0 && manifest_->files[index_].size <= chunkSize_) {
            readWholeSoon();
            continue;
        }
        auto slot = std::make_shared<Slot>();
        DataHeader header;
        FailReason reason = FailReason::Unknown;
        std::string detail;
        if (!readNext(slot->chunk, header, reason, detail)) {
            // Told once the files read before it are queued.
            closeFile();
            slot->chunk = {};
            slot->failed = true;
            slot->fileIndex = index_;
            slot->reason = reason;
            slot->detail = std::move(detail);
            {
                std::lock_guard lock(mu_);
                if (stopped_) {
                    return;
                }
                hashing_.push_back(slot);
            }
            markReady(slot);
            return;
        }
        writeDataFrameHeader(slot->chunk.frame.data(), header, slot->chunk.payload);
        {
            std::lock_guard lock(mu_);
            if (stopped_) {
                return;
            }
            hashingBytes_ += slot->chunk.frame.size();
            hashing_.push_back(slot);
        }
        markReady(slot);
    }
}

}  // namespace plimo::net
