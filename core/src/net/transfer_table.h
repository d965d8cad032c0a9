// The transfers this network runs, by id, and the ids of transfers let go
// once they ended (still answered as ended; anything else about them is in
// the store). Plain data: the peer network calls it on its hub strand only.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "net/connection_set.h"
#include "net/receive_sink.h"
#include "net/saved_transfer.h"
#include "net/send_pump.h"
#include "net/transfer_machine.h"

namespace plimo::net {

// Where each file id is in a manifest's list of files. A walk numbers the
// files 1, 2, 3... in list order: only ids found elsewhere take a table entry.
class FileIndex {
public:
    explicit FileIndex(const std::vector<ManifestFile>& files);
    std::optional<size_t> find(uint64_t fileId) const;

private:
    const std::vector<ManifestFile>& files_;
    std::unordered_map<uint64_t, size_t> elsewhere_;
};

// A set of file ids kept small: the run 1..n as its length, the rest sorted.
class FileIds {
public:
    FileIds() = default;
    explicit FileIds(const std::vector<ManifestFile>& files);
    bool contains(uint64_t fileId) const;

private:
    uint64_t run_ = 0;
    std::vector<uint64_t> rest_;
};

struct Transfer {
    Transfer(uint64_t id, std::string peerId, Direction dir, std::shared_ptr<const Manifest> m,
             TransferMachine machine);

    const uint64_t id;
    const std::string peerId;
    const Direction dir;
    const std::shared_ptr<const Manifest> manifest;
    TransferMachine machine;
    int64_t senderTimestampMs = 0;
    uint64_t pendingPreviewBytes = 0;      // covers and previews taken before the accept
    std::vector<uint64_t> previewedFiles;  // receiver: files whose previews were taken
    bool accepted = false;                 // receiver: the user accepted it (or it ran before)
    std::unique_ptr<asio::steady_timer> cancelTimer;
    std::chrono::steady_clock::time_point lastProgress{};
    bool progressQueued = false;  // a report held back by the interval will follow

    // Sender
    std::map<uint64_t, std::string> unsentPreviews;  // by file id, while the peer is away
    std::shared_ptr<SendPump> pump;
    std::shared_ptr<ConnectionSet> pumpConns;
    const FileIndex fileIndex;  // of the manifest's files
    uint32_t pumpsStarted = 0;  // the bytes the latest pump writes count, also once stopped
    // The receiver's latest ReceivedUpTo, taken at most every progressInterval.
    uint32_t claimRun = 0;
    uint64_t claimBytes = 0;
    bool claimWaiting = false;
    bool claimQueued = false;
    std::chrono::steady_clock::time_point lastClaim{};
    // The latest run taken up from inside a file (a partial file on the
    // receiver's side), that file, and the chunk digests read for it.
    uint32_t resumedRun = 0;
    size_t resumedIndex = 0;
    uint32_t digestsRun = 0;
    uint32_t digestReads = 0;

    // Receiver
    std::shared_ptr<ReceiveSink> sink;
    std::weak_ptr<ReceiveSink> releasedSink;  // may still name or settle files after its release
    std::vector<uint64_t> doneIds;
    std::chrono::steady_clock::time_point lastFlush{};
    // The latest ReceivedUpTo sent (run, bytes), and when.
    std::optional<std::pair<uint32_t, uint64_t>> confirmed;
    std::chrono::steady_clock::time_point lastConfirm{};
    bool confirmQueued = false;
    // The run started as the link came back, told once the sender answers
    // the ask for it (heldAsked: the ask is sent) with its first bytes.
    std::optional<StateChange> heldState;
    bool heldAsked = false;

    // Ended, the peer told, its end final, its sink done and no pump held:
    // nothing of it needs to stay live.
    bool settled() const {
        return machine.terminal() && !machine.owesNotice() && !machine.awaitsEnd() && !sink &&
               releasedSink.expired() && !pump;
    }
};

class TransferTable {
public:
    // Ids of transfers let go that are still answered as ended.
    static constexpr size_t kEndedKept = 4096;

    // Hands a transfer's saved form on (the manifest apart: it is encoded later).
    using Saver = std::function<void(std::shared_ptr<const Manifest>, SavedTransfer)>;
    explicit TransferTable(Saver saver) : saver_(std::move(saver)) {}

    std::shared_ptr<Transfer> find(uint64_t id) const;
    bool has(uint64_t id) const { return byId_.count(id) != 0; }
    void add(std::shared_ptr<Transfer> t);
    // Removes `t` if it is still the transfer under its id.
    bool remove(const std::shared_ptr<Transfer>& t);
    void clear() { byId_.clear(); }
    const std::unordered_map<uint64_t, std::shared_ptr<Transfer>>& all() const { return byId_; }

    std::vector<std::shared_ptr<Transfer>> ofPeer(const std::string& peerId) const;
    std::vector<std::shared_ptr<Transfer>> settled() const;
    // Not ended, or ended with a notice the peer still has to get.
    bool hasUnfinished(const std::string& peerId) const;
    bool hasTransferring(const std::string& peerId) const;

    // Received offers not yet answered: in all, from `peerId`, from peers not known.
    struct Pending {
        uint32_t all = 0;
        uint32_t fromPeer = 0;
        uint32_t fromStrangers = 0;
    };
    Pending pendingOffers(const std::string& peerId,
                          const std::function<bool(const std::string&)>& known) const;

    // What is kept of a transfer let go: of a completed one, its file ids, as
    // previews of its files may still come.
    struct Ended {
        std::string peerId;
        Direction dir = Direction::Send;
        bool completed = false;
        FileIds files;
        std::vector<uint64_t> previewedFiles;  // receiver: as Transfer's
    };
    // A settled transfer is let go (its list and covers with it); true if it was.
    bool forgetEnded(const std::shared_ptr<Transfer>& t);
    // A transfer let go that is not run again.
    bool letGo(uint64_t id) const { return ended_.count(id) != 0 && !has(id); }
    // A transfer let go, whether or not its id runs again.
    bool wasLetGo(uint64_t id) const { return ended_.count(id) != 0; }
    // A transfer let go that is not run again; null when none.
    Ended* ended(uint64_t id);
    // What a command on a transfer not (or no longer) run here gets.
    Result notRun(uint64_t id, const char* unknown, const char* ended) const;

    // `saved` with the transfer's own fields filled, to the saver.
    void save(const Transfer& t, SavedTransfer saved) const;

private:
    Saver saver_;
    std::unordered_map<uint64_t, std::shared_ptr<Transfer>> byId_;
    std::unordered_map<uint64_t, Ended> ended_;
    std::deque<uint64_t> endedOrder_;
};

}  // namespace plimo::net
