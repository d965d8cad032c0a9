// The chunked digest of one file computed on the file threads: each run of
// whole chunks that comes in one piece (up to 16) is hashed as a task of its
// own, so several runs hash at once; the pieces of a chunk that arrives in
// parts are hashed in order on a strand.
#pragma once

#include <asio.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "net/chunked_digest.h"

namespace plimo::net {

class ChunkHasher : public std::enable_shared_from_this<ChunkHasher> {
public:
    ChunkHasher(asio::io_context& io, uint64_t fileSize, uint64_t chunkSize = kDigestChunkSize);

    // The bytes before the first add() (a resumed file), fed in line by the
    // caller before anything is added.
    ChunkedDigest& prefix() { return state_; }

    // The next `size` bytes of the file, in file order, from one thread at a
    // time. `keep` holds them alive until they are hashed; `hashed` (if set)
    // runs then, on a file thread.
    void add(const uint8_t* data, size_t size, std::shared_ptr<const void> keep,
             std::function<void()> hashed = {});

    // Calls `done` with the file's digest once every byte of the file was
    // added and hashed: right here when that is already so, otherwise on a
    // file thread.
    void finish(std::function<void(const FileDigest&)> done);

private:
    // The digests of `count` chunks from index `first` on, folded in order.
    void chunksDone(uint64_t first, const FileDigest* digests, size_t count);
    void taskDone();

    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> strand_;
    const uint64_t fileSize_;
    const uint64_t chunkSize_;
    uint64_t added_ = 0;  // by the adding thread

    // state_.open_ belongs to strand_ once adding started; the rest to mu_.
    std::mutex mu_;
    ChunkedDigest state_;
    uint64_t nextFold_ = 0;                 // index of the next chunk to fold
    std::map<uint64_t, FileDigest> early_;  // hashed before the chunks ahead of them
    int running_ = 0;
    std::function<void(const FileDigest&)> done_;
    bool started_ = false;
};

}  // namespace plimo::net
