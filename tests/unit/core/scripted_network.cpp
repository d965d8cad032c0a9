// A network that moves no bytes: it reports what a test scripts and answers
// the core's commands the way the real one does, with state changes.
#include "scripted_network.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "net/manifest_builder.h"
#include "net/saved_transfer.h"
#include "runtime/network.h"

namespace {

using namespace plimo;

class ScriptedNetwork;
// g_mutex guards g_network, the one instance that the extern "C" control functions reach. While
// g_network is null, calls that go through withNetwork do nothing.
std::mutex g_mutex;
ScriptedNetwork* g_network = nullptr;

class ScriptedNetwork final : public runtime::Network {
public:
    ScriptedNetwork(net::Options options, net::Observer observer)
        : options_(std::move(options)), observer_(std::move(observer)) {
        // A newly constructed network replaces any network registered before it.
        std::lock_guard lock(g_mutex);
        g_network = this;
    }
    ~ScriptedNetwork() override {
        std::lock_guard lock(g_mutex);
        // The global is cleared only if it still points here. Destroying an older instance after a
        // newer one has registered therefore leaves the newer one reachable.
        if (g_network == this) {
            g_network = nullptr;
        }
    }

    net::Result loadIdentity() override {
        // The identity comes from a hash of the identity directory, so the same directory gives
        // the same ids within one run. std::hash values are implementation-specific and can differ
        // between builds.
        const auto hash = std::hash<std::string>{}(options_.identityDir);
        identity_.peerId = "peer-" + std::to_string(hash);
        identity_.deviceId = "device-" + std::to_string(hash);
        return {};
    }
    net::LocalIdentity localIdentity() const override { return identity_; }
    // The requested port is ignored. A failure queued by failNext is taken first; without one, a
    // fixed port and address are reported.
    net::Result start(uint16_t, net::PeerNetwork::Listening& out) override {
        if (auto failure = takeFailure()) {
            return *failure;
        }
        out.port = 45123;
        out.addrs = {"192.0.2.10"};
        return {};
    }
    void stop() override {}
    void setLocalDevice(const net::LocalDevice& device) override {
        // Recorded in the command log as "device <name>" so tests can check what the core
        // configured.
        note("device " + device.deviceName);
    }
    void setDownloadDir(const std::string& dir) override { note("download " + dir); }
    void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                     uint16_t port) override {
        std::string line = "connect " + peerId + " " + std::to_string(port);
        for (const auto& address : addrs) {
            line += " " + address;
        }
        note(line);
    }
    // True only between a scripted peerConnected and the matching peerDisconnected for that peer
    // id.
    bool isConnected(const std::string& peerId) const override {
        std::lock_guard lock(mutex_);
        return connected_.count(peerId) > 0;
    }
    net::Result sendOffer(uint64_t transferId, const std::string& peerId,
                          std::shared_ptr<const net::Manifest>) override {
        // A pending scripted failure wins even over a disconnected peer. A failed offer is neither
        // logged nor remembered, so later commands on its id return UnknownTransfer.
        if (auto failure = takeFailure()) {
            return *failure;
        }
        if (!isConnected(peerId)) {
            return {net::ErrorCode::NotConnected, "peer " + peerId + " is not connected"};
        }
        note("offer " + std::to_string(transferId) + " " + peerId);
        // Remembering the offer as a Send lets command() accept, pause or cancel it later.
        remember(transferId, net::Direction::Send, peerId);
        return {};
    }
    net::Result sendClipboardText(const std::string& peerId, const std::string& text) override {
        if (auto failure = takeFailure()) {
            return *failure;
        }
        if (!isConnected(peerId)) {
            return {net::ErrorCode::NotConnected, "peer " + peerId + " is not connected"};
        }
        note("clipboard " + peerId + " " + text);
        return {};
    }
    net::Result sendPreview(uint64_t transferId, uint64_t fileId,
                            const std::string& image) override {
        // Unlike the other sends, this neither takes a pending failure nor checks the connection.
        // It logs the image's byte count, not its bytes.
        note("preview " + std::to_string(transferId) + " " + std::to_string(fileId) + " " +
             std::to_string(image.size()));
        return {};
    }
    net::Result acceptOffer(uint64_t transferId) override {
        // Accepting moves the transfer straight to Transferring, with no intermediate state.
        return command("accept", transferId, net::TransferState::Transferring);
    }
    net::Result rejectOffer(uint64_t transferId) override {
        // Passes ReceiverRejected explicitly, so command() uses it in place of the reason it would
        // derive from the side.
        return command("reject", transferId, net::TransferState::Cancelled,
                       net::CancelReason::ReceiverRejected);
    }
    net::Result pause(uint64_t transferId) override {
        return command("pause", transferId, net::TransferState::Paused);
    }
    net::Result resume(uint64_t transferId) override {
        return command("resume", transferId, net::TransferState::Transferring);
    }
    net::Result cancel(uint64_t transferId) override {
        return command("cancel", transferId, net::TransferState::Cancelled);
    }

    // Scripted reports.
    void peerConnected(const net::PeerInfo& peer) {
        {
            std::lock_guard lock(mutex_);
            // The peer is added before the observer is told, so core code reacting to the event
            // already sees it as connected. The lock is released before the call because mutex_ is
            // not recursive and the observer may call back into methods that lock it, such as
            // sendOffer.
            connected_.insert(peer.peerId);
        }
        observer_.peerConnected(peer);
    }
    void peerDisconnected(const std::string& peerId) {
        {
            std::lock_guard lock(mutex_);
            connected_.erase(peerId);
        }
        observer_.peerDisconnected(peerId);
    }
    bool incomingOffer(const std::string& peerId, uint64_t transferId, const std::string& path,
                       const std::string& cover) {
        net::SendSource source;
        // Whether the offer is a folder or a file depends on what exists at path on disk.
        source.kind =
            std::filesystem::is_directory(path) ? net::ItemKind::Directory : net::ItemKind::File;
        source.path = path;
        source.coverBytes = cover;
        net::Manifest manifest;
        // If no manifest can be built, nothing is reported and the offer counts as not taken.
        if (!net::buildManifest({source}, 2, 0, manifest).ok()) {
            return false;
        }
        for (auto& file : manifest.files) {
            file.sourcePath.clear();  // never travels
        }
        // Answered once the core stored the offer.
        std::promise<bool> answer;
        auto answered = answer.get_future();
        // A copy is kept because the original is moved into the shared manifest handed to the
        // observer; saved() later reads this copy.
        net::Manifest kept = manifest;
        // The callback captures the local promise by reference. This is sound only because the
        // function blocks below until the core calls it, so the promise outlives that call.
        observer_.incomingOffer(peerId, transferId,
                                std::make_shared<const net::Manifest>(std::move(manifest)),
                                1700000000000, [&answer](bool keep) { answer.set_value(keep); });
        const bool taken = answered.get();
        // Only a taken offer becomes known as a Receive and has its manifest kept. A declined one
        // stays unknown, so accepting it returns UnknownTransfer.
        if (taken) {
            remember(transferId, net::Direction::Receive, peerId);
            std::lock_guard lock(mutex_);
            offered_[transferId] = std::move(kept);
        }
        return taken;
    }
    std::optional<net::StateChange> endedTransfer(const std::string& peerId, uint64_t transferId,
                                                  net::Direction direction) {
        // Asks the core how the transfer ended. std::nullopt means the core does not know.
        return observer_.endedTransfer(peerId, transferId, direction);
    }
    void state(const net::StateChange& change) { observer_.stateChanged(change); }
    void progress(const net::Progress& progress) { observer_.progress(progress); }
    void directoryCreated(uint64_t transferId, const std::string& relative,
                          const std::string& local) {
        observer_.directoryCreated(transferId, relative, local);
    }
    void fileCompleted(uint64_t transferId, net::Direction direction, uint64_t fileId,
                       const std::string& path) {
        observer_.fileCompleted(transferId, direction, fileId, path, std::string());
    }
    void saved(uint64_t transferId, const std::string& downloadDir, const std::string& itemRoot) {
        net::SavedTransfer saved;
        {
            std::lock_guard lock(mutex_);
            // operator[] inserts empty entries for an id that was never taken. In that case the
            // saved form carries an empty manifest and an empty peer id instead of failing.
            saved.manifest = offered_[transferId];
            saved.peerId = known_[transferId].peerId;
        }
        saved.transferId = transferId;
        saved.direction = net::Direction::Receive;
        // Always describes an accepted receive with exactly one item root, whatever the transfer's
        // real shape.
        saved.accepted = true;
        saved.downloadDir = downloadDir;
        saved.itemRoots = {itemRoot};
        observer_.transferSaved(transferId, net::Direction::Receive,
                                net::encodeSavedTransfer(saved));
    }
    void fileNamed(uint64_t transferId, uint64_t fileId, const std::string& path) {
        std::promise<void> recorded;
        auto done = recorded.get_future();
        // Blocks until the core calls the completion callback, so the caller returns only after
        // the name is recorded.
        observer_.filesNamed(transferId, {{fileId, path}}, [&recorded] { recorded.set_value(); });
        done.get();
    }
    void fileUnnamed(uint64_t transferId, uint64_t fileId, const std::string& detail) {
        observer_.filesUnnamed(transferId, {fileId}, detail);
    }
    void clipboard(const std::string& peerId, const std::string& text, int64_t timestampMs) {
        observer_.clipboardReceived(peerId, text, timestampMs);
    }
    std::string commands() const {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // Only one failure can be pending; a second call before any command replaces the first code.
    void failNext(net::ErrorCode code) {
        std::lock_guard lock(mutex_);
        failNext_ = code;
    }

private:
    // For each transfer offered or taken, the direction and peer that command() copies into the
    // state changes it reports.
    struct Known {
        net::Direction direction;
        std::string peerId;
    };

    void note(const std::string& line) {
        std::lock_guard lock(mutex_);
        // Each line ends with a newline, so a non-empty log always ends with "\n".
        commands_ += line + "\n";
    }
    void remember(uint64_t transferId, net::Direction direction, const std::string& peerId) {
        std::lock_guard lock(mutex_);
        known_[transferId] = {direction, peerId};
    }
    // The queued code is cleared as it is taken, so exactly one later call fails with it.
    std::optional<net::Result> takeFailure() {
        std::lock_guard lock(mutex_);
        if (!failNext_) {
            return std::nullopt;
        }
        const net::ErrorCode code = *failNext_;
        failNext_.reset();
        return net::Result{code, "scripted failure"};
    }
    // Steps in order: take a pending failure, look up the transfer, log the command, then report
    // the new state. Unknown ids are rejected before logging, so they never appear in the log.
    net::Result command(const char* name, uint64_t transferId, net::TransferState next,
                        net::CancelReason cancelReason = net::CancelReason::Unknown) {
        if (auto failure = takeFailure()) {
            return *failure;
        }
        // The entry is copied out under the lock, so the observer is called below without holding
        // mutex_.
        Known known;
        {
            std::lock_guard lock(mutex_);
            const auto found = known_.find(transferId);
            if (found == known_.end()) {
                return {net::ErrorCode::UnknownTransfer, "no such transfer"};
            }
            known = found->second;
        }
        note(std::string(name) + " " + std::to_string(transferId));
        const bool sending = known.direction == net::Direction::Send;
        net::StateChange change;
        change.transferId = transferId;
        change.peerId = known.peerId;
        change.direction = known.direction;
        change.state = next;
        if (next == net::TransferState::Paused) {
            // The pause is credited to the local side: a paused Send was paused by the sender, a
            // paused Receive by the receiver.
            change.pausedBy = sending ? net::Side::Sender : net::Side::Receiver;
            change.pauseReason = net::PauseReason::Manual;
        }
        if (next == net::TransferState::Cancelled) {
            // An explicit reason wins; otherwise the local side is credited. Example: cancel on a
            // Receive passes Unknown and gets ByReceiver, while reject passes ReceiverRejected and
            // keeps it.
            change.cancelReason =
                cancelReason != net::CancelReason::Unknown
                    ? cancelReason
                    : (sending ? net::CancelReason::BySender : net::CancelReason::ByReceiver);
        }
        // The state change is reported before the command returns success, so the core sees it as
        // part of the call.
        observer_.stateChanged(change);
        return {};
    }

    net::Options options_;
    net::Observer observer_;
    std::map<uint64_t, net::Manifest> offered_;  // received offers taken
    net::LocalIdentity identity_;
    // Guards connected_, known_, commands_, failNext_ and offered_. It is mutable so the const
    // isConnected and commands can lock it.
    mutable std::mutex mutex_;
    std::set<std::string> connected_;
    std::map<uint64_t, Known> known_;
    std::string commands_;
    std::optional<net::ErrorCode> failNext_;
};

template <typename F>
void withNetwork(F&& action) {
    // g_mutex is held for the whole action, so the network cannot be destroyed mid-call. An action
    // that blocks, such as fileNamed, also holds up other control calls and the destructor until
    // it returns.
    std::lock_guard lock(g_mutex);
    if (g_network) {
        action(*g_network);
    }
}

net::Direction directionOf(int32_t number) {
    // Any number other than 1, including 0, is read as Receive.
    return number == 1 ? net::Direction::Send : net::Direction::Receive;
}

}  // namespace

namespace plimo::runtime {

// The factory the core calls in this build, so every network the core creates is a scripted one.
std::unique_ptr<Network> makeNetwork(net::Options options, net::Observer observer) {
    return std::make_unique<ScriptedNetwork>(std::move(options), std::move(observer));
}

}  // namespace plimo::runtime

extern "C" {

void PlimoScripted_PeerConnected(const char* peerId, const char* deviceId, const char* name,
                                 int32_t platform) {
    net::PeerInfo peer;
    peer.peerId = peerId;
    peer.deviceId = deviceId;
    peer.deviceName = name;
    peer.platform = platform;
    withNetwork([&](ScriptedNetwork& network) { network.peerConnected(peer); });
}

void PlimoScripted_PeerDisconnected(const char* peerId) {
    withNetwork([&](ScriptedNetwork& network) { network.peerDisconnected(peerId); });
}

int PlimoScripted_IncomingOffer(const char* peerId, uint64_t transferId, const char* path,
                                const char* cover) {
    ScriptedNetwork* network = nullptr;
    {
        // The pointer is copied and the lock released before the offer is sent, unlike in
        // withNetwork.
        std::lock_guard lock(g_mutex);
        network = g_network;
    }
    // Not under the lock: the core answers on its own thread.
    return network && network->incomingOffer(peerId, transferId, path, cover ? cover : "") ? 1 : 0;
}

int PlimoScripted_EndedTransfer(const char* peerId, uint64_t transferId, int32_t direction,
                                int32_t* state, int32_t* reason) {
    ScriptedNetwork* network = nullptr;
    {
        std::lock_guard lock(g_mutex);
        network = g_network;
    }
    // Not under the lock: the core answers on its own thread.
    const auto end =
        network ? network->endedTransfer(peerId, transferId, directionOf(direction)) : std::nullopt;
    // Returns 0 and leaves state and reason untouched when there is no network or the core does
    // not know the transfer.
    if (!end) {
        return 0;
    }
    *state = static_cast<int32_t>(end->state);
    *reason = end->state == net::TransferState::Failed ? static_cast<int32_t>(end->failReason)
                                                       : static_cast<int32_t>(end->cancelReason);
    return 1;
}

void PlimoScripted_State(uint64_t transferId, int32_t direction, int32_t state, int32_t side,
                         int32_t reason, uint64_t bytesDone, uint64_t bytesTotal) {
    net::StateChange change;
    change.transferId = transferId;
    change.direction = directionOf(direction);
    change.state = static_cast<net::TransferState>(state);
    change.pausedBy = static_cast<net::Side>(side);
    // reason goes to only one of the three reason fields, chosen by the state number; the other
    // two stay zero. Example: state 5 with reason 2 sets cancelReason to 2 and leaves pauseReason
    // and failReason at 0. side is copied whatever the state.
    change.pauseReason = static_cast<net::PauseReason>(state == 3 ? reason : 0);
    change.cancelReason = static_cast<net::CancelReason>(state == 5 ? reason : 0);
    change.failReason = static_cast<net::FailReason>(state == 6 ? reason : 0);
    change.bytesDone = bytesDone;
    change.bytesTotal = bytesTotal;
    // The change carries no peer id on this path; only transfer id, direction, state, reasons and
    // byte counts are set.
    withNetwork([&](ScriptedNetwork& network) { network.state(change); });
}

void PlimoScripted_Progress(uint64_t transferId, int32_t direction, uint64_t bytesDone,
                            uint64_t bytesTotal) {
    net::Progress progress{transferId, directionOf(direction), bytesDone, bytesTotal};
    withNetwork([&](ScriptedNetwork& network) { network.progress(progress); });
}

void PlimoScripted_DirectoryCreated(uint64_t transferId, const char* relativePath,
                                    const char* localPath) {
    withNetwork([&](ScriptedNetwork& network) {
        network.directoryCreated(transferId, relativePath, localPath);
    });
}

void PlimoScripted_FileCompleted(uint64_t transferId, int32_t direction, uint64_t fileId,
                                 const char* localPath) {
    withNetwork([&](ScriptedNetwork& network) {
        network.fileCompleted(transferId, directionOf(direction), fileId, localPath);
    });
}

void PlimoScripted_Saved(uint64_t transferId, const char* downloadDir, const char* itemRoot) {
    withNetwork(
        [&](ScriptedNetwork& network) { network.saved(transferId, downloadDir, itemRoot); });
}

void PlimoScripted_FileNamed(uint64_t transferId, uint64_t fileId, const char* localPath) {
    withNetwork(
        [&](ScriptedNetwork& network) { network.fileNamed(transferId, fileId, localPath); });
}

void PlimoScripted_FileUnnamed(uint64_t transferId, uint64_t fileId, const char* detail) {
    withNetwork([&](ScriptedNetwork& network) { network.fileUnnamed(transferId, fileId, detail); });
}

void PlimoScripted_Clipboard(const char* peerId, const char* text, int64_t timestampMs) {
    withNetwork([&](ScriptedNetwork& network) { network.clipboard(peerId, text, timestampMs); });
}

// Always returns the full log length, whatever the buffer size, and 0 when there is no network.
// With a buffer and a size above zero, it copies at most size minus one bytes and always
// terminates. Example: a 20-byte log and a size of 8 copy 7 bytes, put the terminator at index 7,
// and return 20.
size_t PlimoScripted_Commands(char* buffer, size_t size) {
    std::string all;
    withNetwork([&](ScriptedNetwork& network) { all = network.commands(); });
    if (buffer && size > 0) {
        const size_t copied = std::min(size - 1, all.size());
        std::memcpy(buffer, all.data(), copied);
        buffer[copied] = '\0';
    }
    return all.size();
}

// The number is cast to net::ErrorCode unchecked. With no network, the request is dropped.
void PlimoScripted_FailNext(int32_t errorCode) {
    withNetwork([&](ScriptedNetwork& network) {
        network.failNext(static_cast<net::ErrorCode>(errorCode));
    });
}

}  // extern "C"
