/*
 * Keeps the live transfers in a map by id and a bounded record of those let go after they ended.
 * FileIndex and FileIds make file-id lookups cheap when ids mostly run 1, 2, 3... in list order.
 * forgetEnded moves a settled transfer from the live map into the ended record, which drops its
 * oldest entry once it holds more than kEndedKept. The queries about a peer scan every live
 * transfer.
 */
#include "net/transfer_table.h"

#include <algorithm>

namespace plimo::net {

// fileIndex is built after manifest because it is declared after it, and it keeps a reference to
// manifest->files, which lives as long as this transfer holds the manifest.
Transfer::Transfer(uint64_t id_, std::string peerId_, Direction dir_,
                   std::shared_ptr<const Manifest> m, TransferMachine machine_)
    : id(id_),
      peerId(std::move(peerId_)),
      dir(dir_),
      manifest(std::move(m)),
      machine(std::move(machine_)),
      fileIndex(manifest->files) {}

FileIndex::FileIndex(const std::vector<ManifestFile>& files) : files_(files) {
    for (size_t i = 0; i < files_.size(); ++i) {
        // With ids [1, 2, 7, 3], positions 0 and 1 need no entry, while 7 (at 2) and 3 (at 3) go
        // into the table.
        if (files_[i].fileId != i + 1) {
            elsewhere_.emplace(files_[i].fileId, i);
        }
    }
}

std::optional<size_t> FileIndex::find(uint64_t fileId) const {
    // Ids are unique: an id in its own place is not in the table.
    if (fileId >= 1 && fileId <= files_.size() && files_[fileId - 1].fileId == fileId) {
        return fileId - 1;
    }
    // In the example above, find(3) sees 7 at position 2, falls through and gets 3 from the table.
    const auto it = elsewhere_.find(fileId);
    return it == elsewhere_.end() ? std::nullopt : std::optional<size_t>(it->second);
}

FileIds::FileIds(const std::vector<ManifestFile>& files) {
    std::vector<uint64_t> ids;
    ids.reserve(files.size());
    for (const auto& f : files) {
        ids.push_back(f.fileId);
    }
    std::sort(ids.begin(), ids.end());
    // Duplicates are dropped so the run count below cannot stall on a repeated id.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Ids {1, 2, 3, 5, 9} give run_ 3 and rest_ {5, 9}: contains(2) holds by the run, and
    // contains(4) fails the binary search.
    while (run_ < ids.size() && ids[run_] == run_ + 1) {
        ++run_;
    }
    rest_.assign(ids.begin() + static_cast<std::ptrdiff_t>(run_), ids.end());
}

bool FileIds::contains(uint64_t fileId) const {
    return (fileId >= 1 && fileId <= run_) ||
           std::binary_search(rest_.begin(), rest_.end(), fileId);
}

std::shared_ptr<Transfer> TransferTable::find(uint64_t id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

void TransferTable::add(std::shared_ptr<Transfer> t) {
    const uint64_t id = t->id;
    byId_[id] = std::move(t);
}

bool TransferTable::remove(const std::shared_ptr<Transfer>& t) {
    auto it = byId_.find(t->id);
    // A stale pointer does not remove a newer transfer added under the same id.
    if (it == byId_.end() || it->second != t) {
        return false;
    }
    byId_.erase(it);
    return true;
}

std::vector<std::shared_ptr<Transfer>> TransferTable::ofPeer(const std::string& peerId) const {
    std::vector<std::shared_ptr<Transfer>> out;
    for (const auto& [id, t] : byId_) {
        if (t->peerId == peerId) {
            out.push_back(t);
        }
    }
    return out;
}

std::vector<std::shared_ptr<Transfer>> TransferTable::settled() const {
    std::vector<std::shared_ptr<Transfer>> out;
    for (const auto& [id, t] : byId_) {
        if (t->settled()) {
            out.push_back(t);
        }
    }
    return out;
}

bool TransferTable::hasUnfinished(const std::string& peerId) const {
    return std::any_of(byId_.begin(), byId_.end(), [&](const auto& entry) {
        const Transfer& t = *entry.second;
        return t.peerId == peerId &&
               (!t.machine.terminal() || t.machine.owesNotice() || t.machine.awaitsEnd());
    });
}

bool TransferTable::hasTransferring(const std::string& peerId) const {
    return std::any_of(byId_.begin(), byId_.end(), [&](const auto& entry) {
        const Transfer& t = *entry.second;
        return t.peerId == peerId && t.machine.state() == TransferState::Transferring;
    });
}

TransferTable::Pending TransferTable::pendingOffers(
    const std::string& peerId, const std::function<bool(const std::string&)>& known) const {
    Pending p;
    for (const auto& [id, t] : byId_) {
        if (t->dir == Direction::Receive && t->machine.state() == TransferState::Pending) {
            ++p.all;
            p.fromPeer += t->peerId == peerId ? 1 : 0;
            // Strangers are counted over every peer's offers, not only those from peerId.
            p.fromStrangers += known(t->peerId) ? 0 : 1;
        }
    }
    return p;
}

bool TransferTable::forgetEnded(const std::shared_ptr<Transfer>& t) {
    if (!t->settled()) {
        return false;
    }
    // The peer asking about it later is answered from the store (endedTransfer).
    if (!remove(t)) {
        return false;
    }
    // Only a completed transfer keeps its file ids, since previews of its files may still arrive.
    Ended& ended = ended_[t->id];
    ended.peerId = t->peerId;
    ended.dir = t->dir;
    ended.completed = t->machine.state() == TransferState::Completed;
    if (ended.completed) {
        ended.files = FileIds(t->manifest->files);
        ended.previewedFiles = t->previewedFiles;
    }
    endedOrder_.push_back(t->id);
    // First in, first out: adding entry 4097 drops the oldest id.
    if (endedOrder_.size() > kEndedKept) {
        ended_.erase(endedOrder_.front());
        endedOrder_.pop_front();
    }
    return true;
}

TransferTable::Ended* TransferTable::ended(uint64_t id) {
    const auto it = ended_.find(id);
    // An id let go but now run again gives null, as letGo does.
    return it == ended_.end() || has(id) ? nullptr : &it->second;
}

Result TransferTable::notRun(uint64_t id, const char* unknown, const char* ended) const {
    if (letGo(id)) {
        return {ErrorCode::InvalidState, ended};
    }
    // An id never seen, or already dropped from the ended record, gets the unknown message with
    // the id appended.
    return {ErrorCode::UnknownTransfer, unknown + std::to_string(id)};
}

void TransferTable::save(const Transfer& t, SavedTransfer saved) const {
    // These fields come from the transfer and overwrite whatever the caller set in them.
    saved.transferId = t.id;
    saved.peerId = t.peerId;
    saved.direction = t.dir;
    saved.senderTimestampMs = t.senderTimestampMs;
    saver_(t.manifest, std::move(saved));
}

}  // namespace plimo::net
