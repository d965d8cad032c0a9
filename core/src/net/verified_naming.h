// Verified files of a receive on their way to their final names: made
// durable, their names picked and recorded (Hooks::naming), and only then
// renamed, in batches on two tracks that run at once (a sync, and the naming
// of the batch synced before). An end of the transfer lets what was verified
// go all the way and waits for it (whenIdle): a file is either under its
// recorded name or, when its rename failed, told as unnamed, never listed
// while it is gone. Used on the receive sink's strand only.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "net/peer_types.h"
#include "net/receive_writer.h"

namespace plimo::net {

class VerifiedNaming : public std::enable_shared_from_this<VerifiedNaming> {
public:
    struct NamedFile {
        size_t fileIndex = 0;
        std::string path;  // the final name it is about to get
    };
    struct DoneFile {
        size_t fileIndex = 0;
        std::string path;  // its final name
        std::string digest;
        // Something took the name `naming` gave it meanwhile: it got another.
        bool renamed = false;
    };
    struct Hooks {
        // The files of a batch, renamed, in order.
        std::function<void(std::vector<DoneFile> files)> filesDone;
        // Verified files, durable, about to be renamed to `files`' paths; the
        // renames wait for `recorded`. Without it they happen at once.
        std::function<void(std::vector<NamedFile> files, std::function<void()> recorded)> naming;
        // Files `naming` gave names to that could not be renamed: they are
        // not under those names (`detail` says why).
        std::function<void(std::vector<NamedFile> files, const std::string& detail)> unnamed;
        // A sync or a rename failed; `fileIndex` is a file it is about.
        std::function<void(const std::string& detail, size_t fileIndex)> failed;
        // Nothing is on its way any more.
        std::function<void()> idle;
        // Test builds: "recorded" (on the strand) once a batch's names are
        // recorded, "renaming" (on a writer) before its renames, "renamed"
        // after them.
        std::function<void(const char* point)> checkpoint;
    };

    VerifiedNaming(asio::strand<asio::io_context::executor_type> strand, asio::io_context& syncIo,
                   std::shared_ptr<const Manifest> manifest,
                   std::shared_ptr<const std::vector<std::string>> targetDirs,
                   std::shared_ptr<ReceiveWriters> writers, Hooks hooks);

    // Before the first file: folders that hold none but this transfer's
    // files. Names there are picked without looking at the disk; a name
    // taken after all (by another program) still gives the next free one
    // when the file is renamed.
    void ownFolders(std::shared_ptr<const std::unordered_set<std::string>> folders);
    // A file verified and written to `partial`, closed.
    void add(size_t index, std::string partial, std::string digest, uint64_t size);
    // The files added go on: at once when `now` or a batch is due, else
    // once a little more company came (syncing many files costs about what
    // one costs).
    void moveOn(bool now);
    // No more files come (the last one was verified, or the transfer ends):
    // what is left goes on at once.
    void finish();
    // Files on their way to their names.
    bool busy() const;
    // Runs `then` once nothing is on its way (at once when idle).
    void whenIdle(std::function<void()> then);

private:
    struct Verified {
        size_t index = 0;
        std::string partial;
        std::string digest;
        std::string finalPath;
        bool renamed = false;  // it got another name than finalPath
        std::string error;     // why it could not be renamed
    };
    using Batch = std::shared_ptr<std::vector<Verified>>;
    struct Renamed {
        std::vector<DoneFile> files;
        std::vector<std::string> folders;  // where they were renamed, not synced yet
        std::vector<NamedFile> failed;     // recorded names that were not taken
        std::string error;
    };

    void publish();
    void publishLater();
    bool batchIsDue() const;
    void startSync();
    static int syncBatch(const std::vector<Verified>& batch,
                         const std::vector<std::string>& folders);
    void synced(const Batch& batch, Renamed renamed, int error);
    void startNaming();
    // Runs `work` over the batch's files on the writers, a folder's files on
    // the writer of that folder in batch order, then `done` on the strand.
    void byFolder(const Batch& batch,
                  void (VerifiedNaming::*work)(ReceiveWriter&, const std::vector<Verified*>&),
                  std::function<void()> done);
    // The first free name of each file, none taken twice: neither one on the
    // disk nor one the writer picked for a file not renamed yet.
    void pickNames(ReceiveWriter& writer, const std::vector<Verified*>& files);
    void nameDurable(const Batch& batch);
    void renameVerified(const Batch& batch);
    void renameFiles(ReceiveWriter& writer, const std::vector<Verified*>& files);
    Renamed renamedOf(const std::vector<Verified>& batch) const;
    // The renames of batch `number` (batches count from 0 as their renames
    // start) are done; taken in that order.
    void onRenamed(uint64_t number, Renamed renamed);
    void takeRenamed(Renamed renamed);
    void checkIdle();
    std::string finalName(size_t index) const;

    asio::strand<asio::io_context::executor_type> strand_;
    asio::io_context& syncIo_;
    const std::shared_ptr<const Manifest> manifest_;
    const std::shared_ptr<const std::vector<std::string>> dirs_;
    const std::vector<std::string>& targetDirs_;
    const std::shared_ptr<ReceiveWriters> writers_;
    Hooks hooks_;
    std::shared_ptr<const std::unordered_set<std::string>> ownFolders_;

    // Verified files waiting for a sync, synced ones waiting for their names,
    // renamed ones waiting for the sync of their folders; whether a sync and
    // a batch's picking of names are under way (one of each at a time), how
    // many picked batches wait for their names to be recorded (in order), and
    // how many recorded batches are being renamed: the next batch's names are
    // picked while the one before is recorded and renamed. Small files wait
    // for company up to kBatchDelay.
    static constexpr size_t kBatchFiles = 4096;
    static constexpr uint64_t kBatchBytes = 64u << 20;
    static constexpr std::chrono::milliseconds kBatchDelay{200};
    std::vector<Verified> verified_;
    uint64_t verifiedBytes_ = 0;
    std::vector<Verified> durable_;
    Renamed renamed_;
    bool syncing_ = false;
    bool picking_ = false;
    size_t recording_ = 0;
    uint64_t renamesStarted_ = 0;               // batches whose renames started
    uint64_t renamesTaken_ = 0;                 // batches whose renames onRenamed took
    std::map<uint64_t, Renamed> renamedAhead_;  // done before an earlier batch
    bool publishArmed_ = false;
    bool finished_ = false;
    std::vector<std::function<void()>> whenIdle_;
    asio::steady_timer publishTimer_;
};

}  // namespace plimo::net
