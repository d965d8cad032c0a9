// SHA-256 of one file computed on its own strand, so hashing runs beside the
// reads or writes of that file instead of after them.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <memory>

#include "net/sha256.h"

namespace plimo::net {

class StrandHasher : public std::enable_shared_from_this<StrandHasher> {
public:
    explicit StrandHasher(asio::io_context& io) : strand_(asio::make_strand(io)) {}

    // Hashes `size` bytes at `data` after the earlier updates; `keep` holds
    // the bytes alive until then.
    void update(const uint8_t* data, size_t size, std::shared_ptr<const void> keep);

    // Calls `done` with the digest once every earlier update is in (on the
    // hasher's strand).
    void finish(std::function<void(const Sha256::Digest&)> done);

    // No update queued or running: the caller may use sha() directly.
    bool idle() const { return queued_.load(std::memory_order_acquire) == 0; }
    Sha256& sha() { return sha_; }

private:
    asio::strand<asio::io_context::executor_type> strand_;
    Sha256 sha_;
    std::atomic<int> queued_{0};
};

}  // namespace plimo::net
