// Mending a file taken up from a partial file whose digest does not match:
// its bytes on disk may have changed while nobody watched. The sender lists
// the digest of each chunk as the source holds it; the chunks that differ are
// fetched again, one range per run, and written in place. The file fails
// only when the source's chunks do not add up to the digest it declared (the
// source changed) or a range does not match.
#include <cstring>

#include "net/receive_sink.h"

namespace plimo::net {

namespace {

std::string mismatch(const ManifestFile& f) {
    return "content digest mismatch for " + f.relativePath;
}

}  // namespace

bool ReceiveSink::startRepair(const FileDigest& expected) {
    if (resumedFrom_ == 0 || !hooks_.chunkDigestsWanted || !hooks_.repairReady ||
        !hooks_.chunkDigestsWanted(run_, index_)) {
        return false;
    }
    repair_ = {};
    state_ = State::Repairing;
    expected_ = expected;
    return true;
}

void ReceiveSink::chunkDigests(uint32_t run, size_t fileIndex, std::string digests) {
    asio::post(strand_, [self = shared_from_this(), run, fileIndex,
                         digests = std::move(digests)]() mutable {
        if (self->state_ != State::Repairing || run != self->run_ || fileIndex != self->index_ ||
            !self->repair_.theirs.empty() || !self->file_) {
            return;  // from before a resume, or said twice
        }
        const ManifestFile& f = self->manifest_->files[fileIndex];
        if (digests.size() != chunkCountOf(f.size) * sizeof(FileDigest) ||
            foldChunkDigests(digests, f.size) != self->expected_) {
            self->fail(FailReason::DataCorrupted, mismatch(f));
            return;
        }
        // The partial file is read on a file thread, off the strand.
        asio::post(self->io_, [self, file = self->file_, run, fileIndex, size = f.size,
                               digests = std::move(digests)]() mutable {
            auto ranges = differingChunks(file->fd, size, digests);
            file.reset();
            asio::post(self->strand_, [self, run, fileIndex, digests = std::move(digests),
                                       ranges = std::move(ranges)]() mutable {
                self->onChunksCompared(run, fileIndex, std::move(digests), std::move(ranges));
            });
        });
    });
}

void ReceiveSink::onChunksCompared(uint32_t run, size_t index, std::string theirs,
                                   std::optional<std::vector<ByteRange>> ranges) {
    if (state_ != State::Repairing || run != run_ || index != index_ || !file_) {
        return;
    }
    if (!ranges) {
        fail(FailReason::WriteFileError, "cannot read " + partialPath(index_));
        return;
    }
    if (ranges->empty()) {
        fail(FailReason::DataCorrupted, mismatch(manifest_->files[index_]));
        return;
    }
    repair_.theirs = std::move(theirs);
    repair_.ranges.assign(ranges->begin(), ranges->end());
    askRange();
}

void ReceiveSink::askRange() {
    const ByteRange& r = repair_.ranges.front();
    hooks_.repairReady(run_, static_cast<uint32_t>(index_), r.begin, r.end, doneBefore_ + written_);
}

void ReceiveSink::repairRun(uint32_t run) {
    asio::post(strand_, [self = shared_from_this(), run]() {
        if (self->state_ != State::Repairing || self->repair_.ranges.empty() ||
            self->repair_.hasher || run <= self->run_) {
            return;
        }
        // Frames of the run before (of the files after this one) go.
        self->run_ = run;
        self->waiting_.clear();
        self->early_.clear();
        const ByteRange r = self->repair_.ranges.front();
        self->next_ = {self->index_, r.begin};
        self->repair_.pos = r.begin;
        self->repair_.hasher = std::make_shared<ChunkHasher>(self->io_, r.end - r.begin);
    });
}

void ReceiveSink::onRepairData(const std::shared_ptr<Chunk>& chunk) {
    const DataHeader& h = chunk->header;
    if (!repair_.hasher || h.run != run_) {
        return;  // frames of the run before the range was asked
    }
    const uint8_t* payload = chunk->body->data() + chunk->payloadOffset;
    const size_t size = chunk->body->size() - chunk->payloadOffset;
    const ManifestFile& f = manifest_->files[index_];
    const ByteRange r = repair_.ranges.front();
    if (h.fileId != f.fileId || h.offset != repair_.pos || size > r.end - repair_.pos ||
        h.last != (repair_.pos + size == r.end)) {
        fail(FailReason::DataCorrupted, "data does not fit file " + f.relativePath);
        return;
    }
    repair_.hasher->add(payload, size, chunk);
    writeQueue_.push_back({chunk, repair_.pos, false});
    repair_.pos += size;
    startWrites();
    if (!h.last) {
        return;
    }
    auto hasher = std::move(repair_.hasher);
    hasher->finish([self = shared_from_this(), run = run_,
                    declared = h.digest](const FileDigest& digest) {
        asio::post(self->strand_,
                   [self, run, declared, digest]() { self->onRangeDigest(run, digest, declared); });
    });
}

void ReceiveSink::onRangeDigest(uint32_t run, const FileDigest& digest,
                                const FileDigest& declared) {
    if (state_ != State::Repairing || run != run_ || repair_.ranges.empty()) {
        return;
    }
    if (digest != declared || declared != rangeDigestOf(repair_.theirs, repair_.ranges.front())) {
        fail(FailReason::DataCorrupted, mismatch(manifest_->files[index_]));
        return;
    }
    repair_.ranges.pop_front();
    if (!repair_.ranges.empty()) {
        askRange();
        return;
    }
    repair_.done = true;
    settle();
}

// Every chunk now matches the source's, and they add up to the digest the
// sender declared: the file is finished, and the next one asked for.
void ReceiveSink::finishRepair() {
    repair_ = {};
    resumedFrom_ = 0;
    state_ = State::Receiving;
    finishFile(expected_, expected_);
    if (state_ == State::Receiving) {
        state_ = State::Resuming;
        settle();
    }
}

}  // namespace plimo::net
