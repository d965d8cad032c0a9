// Reads the files of an outgoing transfer from one position on, hashing as it
// goes, and hands data frames to the connection. The frames of a large file
// are read by the thread that pops them, right before it encrypts them, as
// long as their bytes are in memory (a read never waits for the disk there):
// the bytes are read, hashed and encrypted on one core. Each such frame's
// chunk digests are folded into the file's digest in file order, and the
// file's last frame, read and hashed on a file thread, leaves once the digest
// is whole. A frame whose bytes are not in memory is read on a file thread
// and goes to the connection that popped it, the frames after it waiting;
// the following frames are then read there
// ahead of the socket, as on platforms without such reads. Files that fit
// one frame are read and hashed on reader strands, a folder's files on one,
// so that many are opened at once; frames go to the connection in file
// order. Memory stays bounded.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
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

    // A frame whose bytes were not in memory goes to the connection that
    // popped it, before any other frame leaves: each connection sends its
    // frames in file order (a receiver holding a later frame of one could
    // stop reading it before the earlier one came).
    bool pop(OutChunk& out, const void* taker) override;
    void written(uint64_t payload) override;

private:
    struct Slot;
    // The open file whose frames are being read; closed once none of them
    // is. Its digest is fed by the reading strand alone until frames are
    // read where they are popped: from then on it takes chunk digests, in
    // file order, under mu.
    struct Source {
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        ~Source();
        int fd = -1;
        size_t index = 0;
        uint64_t size = 0;
        bool folding = false;  // frames hashed apart; the reading strand's
        std::mutex mu;
        ChunkedDigest digest;
        // Chunk digests of frames whose turn has not come, by offset.
        struct Early {
            std::vector<FileDigest> digests;
            uint64_t bytes = 0;
        };
        std::map<uint64_t, Early> early;
        std::shared_ptr<Slot> last;  // the last frame, waiting for the digest
        DataHeader lastHeader;
    };
    // A frame of a folding source, read (and its chunks hashed) in pieces.
    struct Frame {
        std::shared_ptr<Source> source;
        DataHeader header;
        size_t size = 0;                  // of its payload
        OutChunk chunk;                   // its buffer once it is read
        size_t done = 0;                  // payload bytes read
        size_t hashed = 0;                // of them
        std::vector<FileDigest> digests;  // of the chunks hashed
    };
    enum class Read { Ready, Deferred, Waits, Failed };

    void produce();
    bool openCurrent(FailReason& reason, std::string& detail);
    Read readNext(const std::shared_ptr<Slot>& slot, FailReason& reason, std::string& detail);
    // Reads `size` bytes at `at` of the open file into `out`, feeding them
    // to its digest a piece at a time as they come in.
    bool readHashed(uint8_t* out, size_t size, uint64_t at);
    // Reads the rest of the frame, hashing its chunks as they come in;
    // without `wait` as far as its bytes are in memory. True once it is all in.
    bool readFrame(Frame& frame, bool wait);
    // Folds the chunk digests of a read frame in; true when they made the
    // file's digest whole.
    bool fold(Frame& frame);
    // Gives the last frame of a folded file its digest, once the file passed
    // the checks.
    void finishFile(const std::shared_ptr<Source>& source);
    // A frame whose bytes were not in memory when it was popped: read here,
    // then kept for the connection that popped it.
    void readLate(const std::shared_ptr<Frame>& frame);
    // A frame read (a whole small file waits for its reader), one to be read
    // when popped, or the reason its file could not be read.
    struct Slot {
        OutChunk chunk;
        std::shared_ptr<Frame> deferred;
        size_t bytes = 0;  // of the frame
        bool ready = false;
        bool failed = false;
        size_t fileIndex = 0;
        FailReason reason = FailReason::Unknown;
        std::string detail;
    };
    void markReady(const std::shared_ptr<Slot>& slot);
    // Stops the pump for a frame that could not be read after it was popped.
    void failLate(const Frame& frame, const std::string& detail);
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
    bool finished_ = false;
    std::shared_ptr<Source> source_;  // the open file (its digest: of a range, the range's)
    std::vector<std::unique_ptr<Reader>> readers_;
    size_t reader_ = 0;
    std::string readerFolder_;

    // Frames read where they are popped, while their bytes are found in
    // memory; a miss has the reading strand read the next ones.
    const bool readWhenPopped_;
    std::atomic<bool> readsMissed_{false};

    std::mutex mu_;
    std::deque<std::shared_ptr<Slot>> hashing_;  // in file order, until ready
    struct Queued {
        OutChunk chunk;
        std::shared_ptr<Frame> deferred;  // read once popped
        size_t bytes = 0;
    };
    std::deque<Queued> queue_;  // for the connection
    size_t queuedBytes_ = 0;
    size_t hashingBytes_ = 0;
    // Popped frames whose bytes were not in memory, read on the strand and
    // kept for the connections that popped them; no other frame goes
    // before they are taken.
    struct Late {
        const void* taker;
        std::shared_ptr<Frame> frame;
        bool read;
    };
    std::vector<Late> late_;
    bool producing_ = false;
    std::atomic<bool> stopped_{false};
};

}  // namespace plimo::net
