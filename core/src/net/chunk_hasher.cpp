/*
 * Cuts each added span into hashing tasks. Runs of whole chunks are posted to the io_context and
 * may hash in parallel, while pieces of a chunk arriving in parts go through a strand that feeds
 * the shared open hasher in order. Chunk digests come back in any order, and chunksDone() folds
 * them strictly by index, parking early ones in a map. running_ counts outstanding tasks, so
 * finish() either folds at once or leaves `done` for the last taskDone(). prefix() must be fed
 * before the first add(), which reads its size.
 */
#include "net/chunk_hasher.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace plimo::net {

ChunkHasher::ChunkHasher(asio::io_context& io, uint64_t fileSize, uint64_t chunkSize)
    : io_(io),
      strand_(asio::make_strand(io)),
      fileSize_(fileSize),
      chunkSize_(chunkSize),
      state_(chunkSize) {}

void ChunkHasher::add(const uint8_t* data, size_t size, std::shared_ptr<const void> keep,
                      std::function<void()> hashed) {
    if (size == 0) {
        if (hashed) {
            hashed();
        }
        return;
    }
    // Adding starts after the prefix. With a prefix of 2.5 chunks, added_ is 2.5 chunks and
    // nextFold_ is 2, and the strand completes the half chunk left in state_.open_.
    if (!started_) {
        std::lock_guard lock(mu_);
        started_ = true;
        added_ = state_.size_;
        nextFold_ = added_ / chunkSize_;
    }
    // Cut into tasks: a run of whole chunks, or a piece within one chunk.
    constexpr uint64_t kMaxRun = 16;
    struct Task {
        const uint8_t* data;
        size_t size;
        uint64_t index;  // of the (first) chunk
        uint64_t run;    // whole chunks, 0 for a piece
        bool closes;     // a piece that ends its chunk
    };
    std::vector<Task> tasks;
    while (size > 0) {
        const uint64_t index = added_ / chunkSize_;
        const uint64_t within = added_ % chunkSize_;
        uint64_t take = std::min<uint64_t>(size, chunkSize_ - within);
        // A chunk also closes at the end of the file, so a short last chunk is finished too.
        const bool closes = within + take == chunkSize_ || added_ + take == fileSize_;
        Task task{data, 0, index, 0, closes};
        // Example with chunkSize 4, fileSize 10, adding 10 bytes from 0: the first task is a run
        // of 2 chunks (8 bytes). The second task takes the 2 remaining bytes, which close at the
        // file end, with run 1.
        if (within == 0 && take == chunkSize_) {
            task.run = std::min<uint64_t>(kMaxRun, size / chunkSize_);
            take = task.run * chunkSize_;
        } else if (within == 0 && closes) {
            task.run = 1;  // the short last chunk, whole
        }
        task.size = static_cast<size_t>(take);
        tasks.push_back(task);
        added_ += take;
        data += take;
        size -= static_cast<size_t>(take);
    }
    // `hashed` runs after the last of them.
    struct Pieces {
        std::atomic<int> left{0};
        std::function<void()> hashed;
    };
    auto pieces = std::make_shared<Pieces>();
    pieces->hashed = std::move(hashed);
    pieces->left = static_cast<int>(tasks.size());
    {
        std::lock_guard lock(mu_);
        // Raised before posting: otherwise a task of an earlier add could bring running_ to zero
        // and fire done_ while this add's tasks are still unposted.
        running_ += static_cast<int>(tasks.size());
    }
    // The task that brings `left` to zero runs `hashed`, and every task calls taskDone(). The
    // captured self keeps the hasher alive until all tasks end.
    auto finished = [self = shared_from_this(), pieces]() {
        if (pieces->left.fetch_sub(1, std::memory_order_acq_rel) == 1 && pieces->hashed) {
            pieces->hashed();
        }
        self->taskDone();
    };
    for (const Task& t : tasks) {
        if (t.run > 0) {
            // Capturing `keep` holds the caller's bytes alive until this task has read them.
            asio::post(io_, [self = shared_from_this(), t, keep, finished]() {
                FileDigest digests[kMaxRun];
                if (t.run == 1) {
                    digests[0] = Xxh128::of(t.data, t.size);  // also the short last chunk
                } else {
                    ChunkedDigest::hashChunks(t.data, static_cast<size_t>(t.run), self->chunkSize_,
                                              digests);
                }
                self->chunksDone(t.index, digests, static_cast<size_t>(t.run));
                finished();
            });
        } else {
            // Pieces must reach open_ in file order, so they are serialised on the strand; whole
            // runs never touch open_.
            asio::post(strand_, [self = shared_from_this(), t, keep, finished]() {
                self->state_.open_.update(t.data, t.size);
                if (t.closes) {
                    const auto digest = self->state_.open_.finish();
                    self->chunksDone(t.index, &digest, 1);
                }
                finished();
            });
        }
    }
}

void ChunkHasher::chunksDone(uint64_t first, const FileDigest* digests, size_t count) {
    std::lock_guard lock(mu_);
    // Out of order: parked in early_ by chunk index until the chunks before them are folded.
    if (first != nextFold_) {
        for (size_t i = 0; i < count; ++i) {
            early_.emplace(first + i, digests[i]);
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        state_.fold_.add(digests[i]);
    }
    nextFold_ += count;
    // early_ is ordered by index, so parked digests that now follow on are folded until the first
    // gap.
    for (auto it = early_.begin(); it != early_.end() && it->first == nextFold_;
         it = early_.erase(it)) {
        state_.fold_.add(it->second);
        ++nextFold_;
    }
}

void ChunkHasher::taskDone() {
    std::function<void(const FileDigest&)> done;
    FileDigest digest{};
    {
        std::lock_guard lock(mu_);
        // Only the last task after finish() has stored `done` computes the digest; `done` is
        // called outside the lock.
        if (--running_ > 0 || !done_) {
            return;
        }
        done = std::move(done_);
        done_ = {};
        digest = state_.fold_.finish(fileSize_);
    }
    done(digest);
}

void ChunkHasher::finish(std::function<void(const FileDigest&)> done) {
    FileDigest digest{};
    {
        std::lock_guard lock(mu_);
        if (running_ > 0) {
            done_ = std::move(done);
            return;
        }
        // With no add() at all, a prefix whose size is not a multiple of the chunk size still has
        // its last chunk open, and that chunk is finished and folded here.
        if (!started_) {
            // Nothing added: the prefix is the whole file.
            started_ = true;
            if (state_.size_ % chunkSize_ != 0) {
                state_.fold_.add(state_.open_.finish());
            }
        }
        digest = state_.fold_.finish(fileSize_);
    }
    done(digest);
}

}  // namespace plimo::net
