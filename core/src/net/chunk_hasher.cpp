#include "net/chunk_hasher.h"

#include <algorithm>
#include <atomic>

namespace plimo::net {

ChunkHasher::ChunkHasher(asio::io_context& io, uint64_t fileSize)
    : io_(io), strand_(asio::make_strand(io)), fileSize_(fileSize) {}

void ChunkHasher::add(const uint8_t* data, size_t size, std::shared_ptr<const void> keep,
                      std::function<void()> hashed) {
    if (size == 0) {
        if (hashed) {
            hashed();
        }
        return;
    }
    if (!started_) {
        std::lock_guard lock(mu_);
        started_ = true;
        added_ = state_.size_;
        nextFold_ = added_ / kDigestChunkSize;
    }
    // A piece within one chunk each; `hashed` runs after the last of them.
    struct Pieces {
        std::atomic<int> left{0};
        std::function<void()> hashed;
    };
    auto pieces = std::make_shared<Pieces>();
    pieces->hashed = std::move(hashed);
    size_t count = 0;
    for (uint64_t pos = added_, end = added_ + size; pos < end; ++count) {
        pos = std::min(end, (pos / kDigestChunkSize + 1) * kDigestChunkSize);
    }
    pieces->left = static_cast<int>(count);
    {
        std::lock_guard lock(mu_);
        running_ += static_cast<int>(count);
    }
    auto pieceDone = [pieces]() {
        if (pieces->left.fetch_sub(1, std::memory_order_acq_rel) == 1 && pieces->hashed) {
            pieces->hashed();
        }
    };
    while (size > 0) {
        const uint64_t index = added_ / kDigestChunkSize;
        const uint64_t within = added_ % kDigestChunkSize;
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>(size, kDigestChunkSize - within));
        const bool closes = within + take == kDigestChunkSize || added_ + take == fileSize_;
        if (within == 0 && closes) {
            asio::post(io_, [self = shared_from_this(), data, take, index, keep, pieceDone]() {
                self->chunkDone(index, Sha256::of(data, take));
                pieceDone();
                self->taskDone();
            });
        } else {
            asio::post(strand_,
                       [self = shared_from_this(), data, take, index, closes, keep, pieceDone]() {
                           self->state_.open_.update(data, take);
                           if (closes) {
                               self->chunkDone(index, self->state_.open_.finish());
                           }
                           pieceDone();
                           self->taskDone();
                       });
        }
        added_ += take;
        data += take;
        size -= take;
    }
}

void ChunkHasher::chunkDone(uint64_t index, const Sha256::Digest& digest) {
    std::lock_guard lock(mu_);
    if (index != nextFold_) {
        early_.emplace(index, digest);
        return;
    }
    state_.fold_.add(digest);
    ++nextFold_;
    for (auto it = early_.begin(); it != early_.end() && it->first == nextFold_;
         it = early_.erase(it)) {
        state_.fold_.add(it->second);
        ++nextFold_;
    }
}

void ChunkHasher::taskDone() {
    std::function<void(const Sha256::Digest&)> done;
    Sha256::Digest digest{};
    {
        std::lock_guard lock(mu_);
        if (--running_ > 0 || !done_) {
            return;
        }
        done = std::move(done_);
        done_ = {};
        digest = state_.fold_.finish(fileSize_);
    }
    done(digest);
}

void ChunkHasher::finish(std::function<void(const Sha256::Digest&)> done) {
    Sha256::Digest digest{};
    {
        std::lock_guard lock(mu_);
        if (running_ > 0) {
            done_ = std::move(done);
            return;
        }
        if (!started_) {
            // Nothing added: the prefix is the whole file.
            started_ = true;
            if (state_.size_ % kDigestChunkSize != 0) {
                state_.fold_.add(state_.open_.finish());
            }
        }
        digest = state_.fold_.finish(fileSize_);
    }
    done(digest);
}

}  // namespace plimo::net
