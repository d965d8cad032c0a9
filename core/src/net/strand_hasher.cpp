/*
 * Feeds a SHA-256 from any thread by posting each update and the final `finish` onto one strand,
 * which runs them in posting order. `queued_` counts posted tasks not yet run.
 */
#include "net/strand_hasher.h"

namespace plimo::net {

void StrandHasher::update(const uint8_t* data, size_t size, std::shared_ptr<const void> keep) {
    queued_.fetch_add(1, std::memory_order_relaxed);
    // `keep` rides in the task, so whatever it owns lives until these bytes are hashed.
    asio::post(strand_, [self = shared_from_this(), data, size, keep = std::move(keep)]() {
        self->sha_.update(data, size);
        self->queued_.fetch_sub(1, std::memory_order_release);
    });
}

void StrandHasher::finish(std::function<void(const Sha256::Digest&)> done) {
    queued_.fetch_add(1, std::memory_order_relaxed);
    asio::post(strand_, [self = shared_from_this(), done = std::move(done)]() {
        auto digest = self->sha_.finish();
        // Decremented before `done` runs.
        self->queued_.fetch_sub(1, std::memory_order_release);
        done(digest);
    });
}

}  // namespace plimo::net
