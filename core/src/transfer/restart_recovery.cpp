#include "transfer/restart_recovery.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_set>
#include <vector>

#include "net/identity.h"
#include "net/safe_names.h"
#include "net/saved_transfer.h"
#include "platform/files.h"
#include "transfer/record_state.h"
#include "transfer/record_view.h"
#include "transfer/unaccepted_offers.h"

namespace plimo::transfer {

namespace entity = core2app_entity;
namespace fs = std::filesystem;
using store::Direction;

namespace {

// Entries looked at below the folders of received transfers, at most.
constexpr size_t kMaxSweptEntries = 200000;

std::optional<net::SavedTransfer> savedOf(CoreContext& context, Direction direction,
                                          uint64_t transferId) {
    const auto bytes = context.saved.find(direction, transferId);
    net::SavedTransfer saved;
    std::string reason;
    if (!bytes || !net::decodeSavedTransfer(*bytes, saved, reason)) {
        return std::nullopt;
    }
    return saved;
}

net::Side sideOf(const std::string& pausedBy) {
    return pausedBy == kPausedBySender     ? net::Side::Sender
           : pausedBy == kPausedByReceiver ? net::Side::Receiver
                                           : net::Side::None;
}

// The files not received yet, read from their index alone. A received
// transfer's record lists all its files from the offer on, each received one
// with its path: every file not among these is received.
std::unordered_set<uint64_t> incompleteOf(CoreContext& context, uint64_t transferId) {
    const auto ids = context.records.incompleteFileIds(Direction::Receive, transferId);
    return {ids.begin(), ids.end()};
}

// The files verified and renamed already, counted in sending order up to
// the first that is not.
size_t filesDoneOf(const net::Manifest& manifest, const std::unordered_set<uint64_t>& incomplete) {
    size_t done = 0;
    while (done < manifest.files.size() && incomplete.count(manifest.files[done].fileId) == 0) {
        ++done;
    }
    return done;
}

// A core stopped between recording verified files and renaming them leaves
// their partial files: they get the recorded names now (or, where something
// took a name meanwhile, the next free one, recorded in its place).
void nameRecordedFiles(CoreContext& context, uint64_t transferId, const net::SavedTransfer& saved,
                       const std::vector<std::string>& partials,
                       const std::unordered_set<uint64_t>& incomplete) {
    // Only the rows of received files whose partial files are still there.
    std::vector<size_t> left;
    std::vector<uint64_t> ids;
    for (size_t i = 0; i < partials.size(); ++i) {
        const uint64_t fileId = saved.manifest.files[i].fileId;
        struct stat st {};
        if (incomplete.count(fileId) == 0 && ::lstat(partials[i].c_str(), &st) == 0 &&
            S_ISREG(st.st_mode)) {
            left.push_back(i);
            ids.push_back(fileId);
        }
    }
    std::map<uint64_t, store::FileRow> rows;
    for (auto& file : context.records.filesById(Direction::Receive, transferId, ids)) {
        rows.emplace(file.fileId, std::move(file));
    }
    std::vector<store::RecordStore::Completion> renamed;
    std::set<std::string> dirs;
    for (const size_t i : left) {
        const auto row = rows.find(saved.manifest.files[i].fileId);
        if (row == rows.end() || !row->second.completed || row->second.localPath.empty()) {
            continue;
        }
        const fs::path target(row->second.localPath);
        const std::string name = target.filename().string();
        std::string path = target.string();
        int n = 1;
        while (platform::renameNoReplace(partials[i], path) != 0 && errno == EEXIST && n < 100000) {
            path = (target.parent_path() / net::numberedName(name, false, ++n)).string();
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;  // left as it is: removed with the transfer's partial files
        }
        dirs.insert(target.parent_path().string());
        if (path != row->second.localPath) {
            renamed.push_back({transferId, row->second.fileId, path});
        }
        context.log.write(events::LogLevel::Info,
                          "gave a file of transfer " + std::to_string(transferId) +
                              " the name recorded before the restart",
                          "transfer");
    }
    for (const auto& dir : dirs) {
        platform::syncDirectory(dir);
    }
    context.records.completeFiles(Direction::Receive, renamed);
}

// What a receiver has of the transfer on disk: the files done, and the part
// written of the next one, which it goes on from.
uint64_t bytesOnDisk(const net::Manifest& manifest, const std::vector<std::string>& partials,
                     size_t filesDone) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < filesDone; ++i) {
        bytes += manifest.files[i].size;
    }
    struct stat st {};
    if (filesDone < partials.size() && ::lstat(partials[filesDone].c_str(), &st) == 0 &&
        S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) <= manifest.files[filesDone].size) {
        bytes += static_cast<uint64_t>(st.st_size);
    }
    return bytes;
}

// Takes the transfer up in the network. `bytesDone` comes in as the record
// has it; a receiver's is then what is on disk.
net::Result restore(CoreContext& context, const store::RecordRow& row, const RecordFields& fields,
                    uint64_t& bytesDone) {
    const auto bytes = context.saved.find(row.direction, row.transferId);
    if (!bytes) {
        return {net::ErrorCode::InvalidArgument, "nothing was kept of it"};
    }
    net::RestoredState state;
    if (row.status == entity::TRANSFER_STATUS_PENDING) {
        state.state = net::TransferState::Pending;
    } else {
        state.state = net::TransferState::Paused;
        if (row.status == entity::TRANSFER_STATUS_PAUSED &&
            fields.pausedcontext().transferpausedreason() ==
                entity::TRANSFER_PAUSED_REASON_MANUAL) {
            state.pauseReason = net::PauseReason::Manual;
            state.pausedBy = sideOf(fields.pausedcontext().pausedby());
        }
    }
    if (row.direction == Direction::Receive) {
        if (const auto saved = savedOf(context, row.direction, row.transferId)) {
            const auto incomplete = incompleteOf(context, row.transferId);
            const auto partials = net::partialPathsOf(*saved);
            nameRecordedFiles(context, row.transferId, *saved, partials, incomplete);
            state.filesDone = filesDoneOf(saved->manifest, incomplete);
            bytesDone = bytesOnDisk(saved->manifest, partials, state.filesDone);
        }
    }
    state.bytesDone = bytesDone;
    return context.network->restoreTransfer(*bytes, state);
}

void sweep(const fs::path& dir, bool recursive, const std::set<uint64_t>& live,
           CoreContext& context, size_t& budget) {
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code statError;
        if (!entry.is_regular_file(statError) || entry.is_symlink(statError)) {
            return;
        }
        const auto id = net::transferIdOfPartial(entry.path().filename().string());
        if (!id || live.count(*id) != 0) {
            return;
        }
        if (::unlink(entry.path().c_str()) == 0) {
            context.log.write(events::LogLevel::Info,
                              "removed the partial file " + entry.path().filename().string() +
                                  " of transfer " + std::to_string(*id) + ", which has ended",
                              "transfer");
        }
    };
    if (recursive) {
        fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator() && budget > 0;
             it.increment(ec), --budget) {
            consider(*it);
        }
        return;
    }
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator() && budget > 0; it.increment(ec), --budget) {
        consider(*it);
    }
}

}  // namespace

void resumeInterruptedTransfers(CoreContext& context) {
    // An offer goes out before its record is stored: a core stopped between
    // the two keeps a send that nothing shows or resumes.
    if (const int dropped = context.saved.removeUnrecorded(Direction::Send); dropped > 0) {
        context.log.write(
            events::LogLevel::Info,
            "dropped " + std::to_string(dropped) + " unrecorded sends kept from before the restart",
            "transfer");
    }
    for (const auto& row : context.records.active()) {
        RecordFields fields = parseFields(row);
        // The count a running transfer's record holds is from its last
        // change of state, not from where it stood at the stop.
        uint64_t bytesDone = fields.transferringcontext().transferredsize();
        const net::Result restored = context.network
                                         ? restore(context, row, fields, bytesDone)
                                         : net::Result{net::ErrorCode::NotConnected, "no network"};
        if (restored.ok()) {
            if (row.status == entity::TRANSFER_STATUS_TRANSFERRING) {
                // Nothing moves until the peer is back.
                net::StateChange paused;
                paused.state = net::TransferState::Paused;
                paused.bytesDone = bytesDone;
                paused.bytesTotal = fields.transferringcontext().totalsize();
                applyStateChange(fields, paused);
                context.records.update(row.direction, row.transferId, fields.status(),
                                       fields.SerializeAsString());
            } else if (row.status == entity::TRANSFER_STATUS_PAUSED &&
                       bytesDone != fields.transferringcontext().transferredsize()) {
                setPausedBytes(fields, bytesDone, fields.transferringcontext().totalsize());
                context.records.update(row.direction, row.transferId, fields.status(),
                                       fields.SerializeAsString());
            }
            context.log.write(events::LogLevel::Info,
                              "transfer " + std::to_string(row.transferId) +
                                  " goes on once its peer is connected",
                              "transfer");
            continue;
        }
        markInterrupted(fields);
        if (row.direction == Direction::Receive && row.status == entity::TRANSFER_STATUS_PENDING) {
            endUnacceptedOffer(context, row.transferId, fields, row.peerDeviceId);
        } else {
            context.records.update(row.direction, row.transferId, fields.status(),
                                   fields.SerializeAsString());
            if (row.direction == Direction::Receive) {
                clearIncompleteReceive(context, row.transferId);
            }
        }
        context.log.write(
            events::LogLevel::Warn,
            "transfer " + std::to_string(row.transferId) +
                " was interrupted by a restart and is marked failed: " + restored.message,
            "transfer");
    }
}

void removeOrphanPartials(CoreContext& context) {
    std::set<uint64_t> live;
    for (const auto& row : context.records.active()) {
        if (row.direction == Direction::Receive) {
            live.insert(row.transferId);
        }
    }
    std::set<std::string> flat{context.downloadPath};
    std::set<std::string> trees;
    for (const auto& [id, bytes] : context.saved.all(Direction::Receive)) {
        net::SavedTransfer saved;
        std::string reason;
        if (!net::decodeSavedTransfer(bytes, saved, reason) || !saved.accepted) {
            continue;
        }
        flat.insert(saved.downloadDir);
        for (const auto& root : saved.itemRoots) {
            if (!root.empty()) {
                trees.insert(root);
            }
        }
    }
    size_t budget = kMaxSweptEntries;
    for (const auto& dir : flat) {
        if (!dir.empty()) {
            sweep(dir, false, live, context, budget);
        }
    }
    for (const auto& dir : trees) {
        sweep(dir, true, live, context, budget);
    }
}

void removePartialFiles(CoreContext& context, uint64_t transferId) {
    const auto saved = savedOf(context, Direction::Receive, transferId);
    if (!saved) {
        return;
    }
    // A file the record lists under its name keeps its bytes: its partial
    // file is the one about to get that name. Only files not received have
    // partial files to remove.
    const auto incomplete = incompleteOf(context, transferId);
    const auto paths = net::partialPathsOf(*saved);
    for (size_t i = 0; i < paths.size(); ++i) {
        if (incomplete.count(saved->manifest.files[i].fileId) != 0) {
            ::unlink(paths[i].c_str());
        }
    }
}

void clearIncompleteReceive(CoreContext& context, uint64_t transferId) {
    removePartialFiles(context, transferId);
    const auto saved = savedOf(context, Direction::Receive, transferId);
    if (!saved) {
        return;
    }
    // Children before their parents; rmdir leaves a folder that is not empty.
    const auto folders = net::madeFoldersOf(*saved);
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

std::optional<net::StateChange> recordedEnd(CoreContext& context, const std::string& peerId,
                                            uint64_t transferId, net::Direction direction) {
    const Direction side = direction == net::Direction::Send ? Direction::Send : Direction::Receive;
    const auto row = context.records.find(side, transferId);
    // The device id follows from the peer id. Not from the devices table: a
    // device forgotten at start is back there only once the worker has
    // handled its connection, which the peer's question may come before.
    const std::string deviceId = net::deviceIdOfPeerId(peerId);
    if (!row || deviceId.empty() || row->peerDeviceId != deviceId || !isFinished(row->status)) {
        return std::nullopt;
    }
    const RecordFields fields = parseFields(*row);
    net::StateChange end;
    end.transferId = transferId;
    end.peerId = peerId;
    end.direction = direction;
    end.state = static_cast<net::TransferState>(row->status);
    end.cancelReason =
        static_cast<net::CancelReason>(fields.cancelledcontext().transfercancelledreason());
    end.failReason = static_cast<net::FailReason>(fields.failedcontext().transferfailedreason());
    return end;
}

}  // namespace plimo::transfer
