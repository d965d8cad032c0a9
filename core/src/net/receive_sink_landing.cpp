// Verified files on their way out of the sink: whole small files landed by
// the writers and taken as verified in file order, handed to the naming
// (verified_naming.h), the bytes told, and the end once all are named.
#include <unistd.h>

#include "net/receive_sink.h"

namespace plimo::net {

// Made on the strand at first use, when the sink can be watched weakly: the
// naming may outlive it.
VerifiedNaming& ReceiveSink::naming() {
    if (naming_) {
        return *naming_;
    }
    VerifiedNaming::Hooks hooks;
    hooks.filesDone = hooks_.filesDone;
    hooks.naming = hooks_.naming;
    hooks.unnamed = hooks_.unnamed;
    hooks.checkpoint = hooks_.checkpoint;
    hooks.failed = [weak = weak_from_this()](const std::string& detail, size_t fileIndex) {
        if (auto self = weak.lock()) {
            self->fail(FailReason::WriteFileError, detail, fileIndex);
        }
    };
    hooks.idle = [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->endIfAllNamed();
        }
    };
    naming_ = std::make_shared<VerifiedNaming>(strand_, *syncIo_, manifest_, dirs_, writers_,
                                               std::move(hooks));
    if (ownFolders_) {
        naming_->ownFolders(ownFolders_);
    }
    return *naming_;
}

void ReceiveSink::ownFolders(const std::vector<std::string>& folders) {
    ownFolders_ =
        std::make_shared<const std::unordered_set<std::string>>(folders.begin(), folders.end());
}

void ReceiveSink::takeLanded() {
    bool alone = false;
    bool taken = false;
    while (!landing_.empty() && landing_.front().done) {
        Landing& l = landing_.front();
        naming().add(l.index, std::move(l.partial), std::move(l.digest), l.size);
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
        naming().finish();
        return;
    }
    naming().moveOn(alone);
}

void ReceiveSink::land(const std::shared_ptr<Chunk>& chunk, size_t size, const FileDigest& digest) {
    const size_t index = index_;
    if (targetDirs_[index] != writerDir_) {
        writerDir_ = targetDirs_[index];
        writer_ = (writer_ + 1) % writers_->size();
    }
    std::string partial = partialPath(index);
    landing_.push_back({index, partial, toHex(digest), size, false});
    landingBytes_ += size;
    doneBefore_ += size;
    written_ = 0;
    ++index_;
    handing_.resize(writers_->size());
    handing_[writer_].push_back({index, std::move(partial), chunk, size});
    if (!handingPosted_) {
        handingPosted_ = true;
        asio::post(strand_, [self = shared_from_this()] { self->handOver(); });
    }
}

void ReceiveSink::handOver() {
    handingPosted_ = false;
    for (size_t w = 0; w < handing_.size(); ++w) {
        if (handing_[w].empty()) {
            continue;
        }
        ReceiveWriter* writer = (*writers_)[w].get();
        asio::post(writer->strand, [self = shared_from_this(), writer,
                                    files = std::move(handing_[w])]() mutable {
            std::vector<std::pair<size_t, std::string>> written;
            written.reserve(files.size());
            for (Handed& f : files) {
                written.emplace_back(
                    f.index,
                    writeWholeFile(*writer, self->targetDirs_[f.index], f.partial,
                                   f.chunk->body->data() + f.chunk->payloadOffset, f.size));
                f.chunk.reset();
            }
            asio::post(self->strand_, [self, written = std::move(written)] {
                for (const auto& [index, error] : written) {
                    self->landed(index, error);
                }
            });
        });
        handing_[w].clear();
    }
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
        handOver();  // the files the writer has in hand are all handed to it
        asio::post((*writers_)[writer_]->strand, [self = shared_from_this()] {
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
    if (lastVerified_ && !naming().busy()) {
        lastVerified_ = false;
        flushProgress(true);
        if (hooks_.allDone) {
            hooks_.allDone();
        }
    }
}

}  // namespace plimo::net
