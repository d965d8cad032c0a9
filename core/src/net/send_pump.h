// Reads the files of an outgoing transfer from one position on, hashing as it
// goes, and hands data frames to the connection. Reading runs on a strand of
// the file threads, a few frames ahead of the socket; each piece of a frame
// is hashed right after it is read, while its bytes are still in the cache,
// so a frame leaves the reader ready to go. Files that fit one frame are read
// and hashed on reader strands, a folder's files on one, so that many are
// opened at once; frames go to the connection in file order. Memory stays
// bounded.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/chunked_digest.h"
#include "net/connection.h"
#include "net/offered_file.h"
#include "net/peer_types.h"

namespace plimo::net {

class SendPump : public DataSource, public std::enable_shared_from_this<SendPump> {
public:
    struct Hooks {
        std::function<void()> ready;  // frames are waiting
        // Bytes left through the socket, also those of frames popped before a stop.
        std::function<void(uint64_t payload)> written;
        // Source missing or changed: the detail, and what the peer may read of it.
        std::function<void(FailReason, const std::string& detail, const std::string& peerDetail)>
            failed;
    };

    // With `end`, only the bytes of file `fileIndex` from `offset` up to
    // `end`; the frame that reaches it is the last and carries their digest.
    SendPump(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
             uint64_t transferId, uint32_t run, size_t fileIndex, uint64_t offset,
             uint32_t chunkSize, Hooks hooks, uint64_t end = 0);
    ~SendPump() override;

    void start();
    void stop();  // no more frames; safe from any thread

    bool pop(OutChunk& out) override;
    void written(uint64_t payload) override;

private:
    void produce();
    bool openCurrent(FailReason& reason, std::string& detail);
    bool readNext(OutChunk& out, DataHeader& header, FailReason& reason, std::string& detail);
    // Reads `size` bytes at `at` of the open file into `out`, feeding them
    // to digest_ a piece at a time as they come in.
    bool readHashed(uint8_t* out, size_t size, uint64_t at);
    // A frame read (a whole small file waits for its reader), or the reason
    // its file could not be read.
    struct Slot {
        OutChunk chunk;
        bool ready = false;
        bool failed = false;
        size_t fileIndex = 0;
        FailReason reason = FailReason::Unknown;
        std::string detail;
    };
    void markReady(const std::shared_ptr<Slot>& slot);
    // Readers of files that fit one frame; each keeps its folder open.
    struct Reader {
        explicit Reader(asio::io_context& io) : strand(asio::make_strand(io)) {}
        asio::strand<asio::io_context::executor_type> strand;
        OfferedFileOpener opener;
    };
    static constexpr size_t kReaders = 8;
    // Hands file index_ (whole, one frame) to the reader of its folder.
    void readWholeSoon();
    void readWhole(Reader& reader, const std::shared_ptr<Slot>& slot);
    void failAt(const ManifestFile& f, FailReason reason, const std::string& detail);
    void closeFile();
    // Where the frames of the current file stop.
    uint64_t stopAt() const;

    asio::io_context& fileIo_;
    asio::strand<asio::io_context::executor_type> strand_;
    const std::shared_ptr<const Manifest> manifest_;
    const uint64_t transferId_;
    const uint32_t run_;
    const uint32_t chunkSize_;  // payload of a full frame
    const size_t queueLimit_;
    const uint64_t rangeEnd_;  // 0: every file to its end
    Hooks hooks_;

    // Reader state, on strand_ only.
    size_t index_;
    uint64_t offset_;
    OfferedFileOpener opener_;
    int fd_ = -1;
    bool finished_ = false;
    std::unique_ptr<ChunkedDigest> digest_;  // of the open file (or range), as read
    std::vector<std::unique_ptr<Reader>> readers_;
    size_t reader_ = 0;
    std::string readerFolder_;

    std::mutex mu_;
    std::deque<std::shared_ptr<Slot>> hashing_;  // in file order, until ready
    std::deque<OutChunk> queue_;                 // hashed, for the connection
    size_t queuedBytes_ = 0;
    size_t hashingBytes_ = 0;
    bool producing_ = false;
    std::atomic<bool> stopped_{false};
};

}  // namespace plimo::net
