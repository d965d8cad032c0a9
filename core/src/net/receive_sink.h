// Writes the files of an incoming transfer: each file goes to a partial file
// beside its destination, is hashed while written, and is renamed to a free
// final name only when complete and its digest (chunked_digest.h) matches the
// sender's. Verified files go on to their names in batches (VerifiedNaming):
// their data is made durable, the names they get are recorded
// (Hooks::naming), and only then are they renamed, so a file never has its
// final name before the record says so. Writes run in order on one strand of the file threads; the
// chunks of a file are hashed beside them on the other file threads. Whole small files are created
// and written on writer strands, a folder's files on one, and are taken as verified in file order.
// Frames may come over several connections at once: those ahead of their turn wait until the frames
// before them are written, so a partial file is always a prefix.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "net/chunk_hasher.h"
#include "net/chunk_repair.h"
#include "net/chunked_digest.h"
#include "net/frame_codec.h"
#include "net/frame_sink.h"
#include "net/open_folder.h"
#include "net/peer_types.h"
#include "net/receive_writer.h"
#include "net/verified_naming.h"

namespace plimo::net {

class ReceiveSink : public FrameSink, public std::enable_shared_from_this<ReceiveSink> {
public:
    using NamedFile = VerifiedNaming::NamedFile;
    using DoneFile = VerifiedNaming::DoneFile;
    struct Hooks {
        // The bytes written; whole files finished in a row are told once.
        std::function<void(uint64_t bytesDone)> progress;
        // The files of a batch, renamed, in order.
        std::function<void(std::vector<DoneFile> files)> filesDone;
        std::function<void()> allDone;
        // The detail, and what the peer may read of it (no local paths).
        std::function<void(FailReason, const std::string& detail, const std::string& peerDetail)>
            failed;
        // Ready to receive `run` from (fileIndex, offset); bytesDone counts all files.
        std::function<void(uint32_t run, uint32_t fileIndex, uint64_t offset, uint64_t bytesDone)>
            resumeReady;
        // A file taken up from a partial file does not match its digest: asks
        // the sender for the digests of its chunks (chunkDigests answers);
        // false when the peer cannot tell them (the file then fails).
        std::function<bool(uint32_t run, size_t fileIndex)> chunkDigestsWanted;
        // Ready to mend bytes [begin, end) of the file in a run of their own
        // (repairRun names it).
        std::function<void(uint32_t run, uint32_t fileIndex, uint64_t begin, uint64_t end,
                           uint64_t bytesDone)>
            repairReady;
        // Verified files, durable, about to be renamed to `files`' paths; the
        // renames wait for `recorded`. Without it they happen at once.
        std::function<void(std::vector<NamedFile> files, std::function<void()> recorded)> naming;
        // Files `naming` named whose rename failed: not under those names.
        std::function<void(std::vector<NamedFile> files, const std::string& detail)> unnamed;
        // Test builds: called at named points of the path to the final names
        // (VerifiedNaming::Hooks), "ending" when the transfer's end waits for
        // them, and "resuming" before working out where a run starts.
        std::function<void(const char* point)> checkpoint;
    };

    // `targetDirs[i]` is the folder that receives manifest file i. The syncs
    // of verified files run on `syncIo`: a sync waits on the disk for long,
    // and the file threads write, name and hash meanwhile.
    ReceiveSink(asio::io_context& fileIo, asio::io_context& syncIo,
                std::shared_ptr<const Manifest> manifest, uint64_t transferId,
                std::vector<std::string> targetDirs, Hooks hooks);
    // Syncs on the file threads too.
    ReceiveSink(asio::io_context& fileIo, std::shared_ptr<const Manifest> manifest,
                uint64_t transferId, std::vector<std::string> targetDirs, Hooks hooks);
    ~ReceiveSink() override;

    // Before first use, for a transfer taken up after a restart: the first
    // `filesDone` files were verified and renamed already.
    void startAt(size_t filesDone);
    // Before first use: folders made for this transfer, that hold none but
    // its files (VerifiedNaming::ownFolders).
    void ownFolders(const std::vector<std::string>& folders);
    // Works out where to continue (from the partial file on disk) and accepts
    // only data of `run` from then on.
    void prepareResume(uint32_t run);
    void data(const DataHeader& header, std::shared_ptr<Bytes> body, size_t payloadOffset,
              std::function<void()> release);
    // The frames a connection read in one go (one task on the strand).
    void frames(std::vector<ReceivedFrame> batch,
                std::shared_ptr<const FrameRelease> release) override;
    // The sender's chunk digests of the file being mended (see
    // Hooks::chunkDigestsWanted), and the run that carries the next range.
    void chunkDigests(uint32_t run, size_t fileIndex, std::string digests);
    void repairRun(uint32_t run);
    // Stops for good and removes the partial file. Data handed over before
    // is written first, and the files verified by then get their names;
    // `done` then tells whether every file had already been verified and
    // renamed (nothing left to abort). Called when the transfer ends, however
    // it ends; an end that is not a cancel ignores `allDone`.
    void abort(std::function<void(bool allDone)> done = {});

private:
    void abortNow(std::function<void(bool allDone)> done);
    // A received data frame; its buffer goes back (and the connection may read
    // on) once both the write and the hashing are done with it.
    struct Chunk {
        DataHeader header;
        std::shared_ptr<Bytes> body;
        size_t payloadOffset = 0;
        std::function<void()> release;
        // Or told the body's size, for frames that came in a batch.
        std::shared_ptr<const FrameRelease> releaseBytes;
        ~Chunk();
    };

    // Position of a frame in the sending order: file index, offset.
    using Position = std::pair<size_t, uint64_t>;
    void reorder(const std::shared_ptr<Chunk>& chunk);
    void admit(const std::shared_ptr<Chunk>& chunk);
    Position positionOf(const DataHeader& header) const;
    void dropQueued();
    void onData(const std::shared_ptr<Chunk>& chunk);
    void startWrites();
    void onWritten(size_t size, size_t counted, int error);
    void settle();
    void resumeNow();
    void onDigest(uint32_t run, size_t index, const FileDigest& digest, const FileDigest& expected);
    bool openPartial(bool keepExisting);
    void reserveRest();
    void finishFile(const FileDigest& digest, const FileDigest& expected);
    // Mending a file taken up from a partial file (receive_sink_repair.cpp):
    // the chunks that differ from the source's are fetched again, each range
    // in a run of its own, then the file is finished.
    bool startRepair(const FileDigest& expected);
    void onChunksCompared(uint32_t run, size_t index, std::string theirs,
                          std::optional<std::vector<ByteRange>> ranges);
    void askRange();
    void onRepairData(const std::shared_ptr<Chunk>& chunk);
    void onRangeDigest(uint32_t run, const FileDigest& digest, const FileDigest& declared);
    void finishRepair();
    VerifiedNaming& naming();
    void endIfAllNamed();
    void progressSoon();
    void flushProgress(bool afterWriters);
    // `at`: the file the failure is about when it is not the current one.
    void fail(FailReason reason, const std::string& detail, size_t at = SIZE_MAX);
    // A whole file in one frame whose digest matched, handed to a writer.
    void land(const std::shared_ptr<Chunk>& chunk, size_t size, const FileDigest& digest);
    void landed(size_t index, const std::string& error);
    // Verified files at the front of landing_ go on to their names.
    void takeLanded();
    void closeFile();
    std::string partialPath(size_t index) const;

    asio::io_context& io_;
    asio::strand<asio::io_context::executor_type> strand_;
    const std::shared_ptr<const Manifest> manifest_;
    const uint64_t transferId_;
    const std::shared_ptr<const std::vector<std::string>> dirs_;
    const std::vector<std::string>& targetDirs_;
    Hooks hooks_;

    // Where the sink stands between frames. A file is Finishing from its last
    // frame until its digest is known (DigestReady) and its writes are done; a
    // resume waits for the writes (Resuming). An abort that comes meanwhile
    // waits too (the *ThenAbort states). A file taken up from a partial file
    // whose digest does not match is mended (Repairing). Ended takes nothing
    // more.
    enum class State {
        Receiving,
        Finishing,
        DigestReady,
        Resuming,
        FinishingThenAbort,
        DigestReadyThenAbort,
        ResumingThenAbort,
        Repairing,
        Ended,
    };
    static bool finishing(State s) {
        return s == State::Finishing || s == State::DigestReady || s == State::FinishingThenAbort ||
               s == State::DigestReadyThenAbort;
    }
    static bool abortWaits(State s) {
        return s == State::FinishingThenAbort || s == State::DigestReadyThenAbort ||
               s == State::ResumingThenAbort;
    }
    static State withAbort(State s);

    uint32_t run_ = 0;
    State state_ = State::Receiving;
    size_t index_ = 0;
    uint64_t written_ = 0;      // within the current file
    uint64_t doneBefore_ = 0;   // sizes of the completed files
    uint64_t resumedFrom_ = 0;  // bytes of the current file found on disk when opened
    // The file being mended: the source's chunk digests, the ranges left to
    // fetch (the first one under way once `hasher` is made), and where its
    // next frame starts.
    struct Repair {
        std::string theirs;
        std::deque<ByteRange> ranges;
        std::shared_ptr<ChunkHasher> hasher;
        uint64_t pos = 0;
        bool done = false;  // every range verified; finishes once written
    };
    Repair repair_;
    // The partial file being written; writes under way hold it open.
    struct OpenFile {
        int fd;
        explicit OpenFile(int f) : fd(f) {}
        ~OpenFile();
        int close();
    };
    std::shared_ptr<OpenFile> file_;
    // The folder the partial files are made in, until the sink ends.
    OpenFolder partialFolder_;
    // A large file's frames are written on the file threads, off the strand,
    // in the order they come. One at a time: buffered writes to one file take
    // the inode's lock in the kernel, so a second writer would only spin.
    static constexpr size_t kParallelWrites = 1;
    static constexpr uint64_t kReserveFrom = 4u << 20;
    struct PendingWrite {
        std::shared_ptr<Chunk> chunk;
        uint64_t offset = 0;
        bool counted = true;  // in unwritten_ (bytes mended again are not)
    };
    std::deque<PendingWrite> writeQueue_;
    size_t writesRunning_ = 0;
    uint64_t unwritten_ = 0;  // bytes counted in written_ that are not on disk yet
    FileDigest digest_{};
    FileDigest expected_{};
    std::shared_ptr<ChunkHasher> hasher_;  // of the current file
    // Writers of whole small files: creating files in one folder takes the
    // folder's lock, so each folder goes to one writer and the next folder to
    // the next. They rename the verified files too.
    static constexpr size_t kWriters = 8;
    std::shared_ptr<ReceiveWriters> writers_;
    size_t writer_ = 0;
    std::string writerDir_;
    // Whole files for the writers, handed over once the frames queued on the
    // strand are taken: one job per writer for a run of files, not one each.
    struct Handed {
        size_t index = 0;
        std::string partial;
        std::shared_ptr<Chunk> chunk;
        size_t size = 0;
    };
    std::vector<std::vector<Handed>> handing_;
    bool handingPosted_ = false;
    void handOver();
    // Files past the current one that are not named yet, in file order: those
    // with a writer (done once written) and those finished here behind them.
    struct Landing {
        size_t index = 0;
        std::string partial;
        std::string digest;
        uint64_t size = 0;
        bool done = false;
    };
    std::deque<Landing> landing_;
    uint64_t landingBytes_ = 0;  // of files with a writer, not written yet
    // An abort waits for the writers; frames are dropped meanwhile.
    bool abortWaitsForWriters_ = false;
    std::function<void(bool allDone)> writersAbort_;
    bool landingDropped_ = false;  // a failure dropped files past the current one
    // The position the next frame in order starts at, and frames of this run
    // that came ahead of it.
    Position next_{0, 0};
    std::map<Position, std::shared_ptr<Chunk>> early_;
    std::unordered_map<uint64_t, size_t> indexOfFileId_;
    // While the digest of a completed file is pending, later frames wait here.
    std::deque<std::shared_ptr<Chunk>> waiting_;
    // The answer of an abort that waits (State::*ThenAbort).
    std::function<void(bool allDone)> pendingAbort_;
    static constexpr uint64_t kNamedAlone = 4u << 20;
    asio::io_context* syncIo_ = nullptr;
    std::shared_ptr<VerifiedNaming> naming_;
    std::shared_ptr<const std::unordered_set<std::string>> ownFolders_;
    bool lastVerified_ = false;  // every file verified; allDone once all are named
    // Files finished since the bytes were last told (progressSoon).
    bool progressPending_ = false;
};

}  // namespace plimo::net
