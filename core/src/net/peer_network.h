// The peer network of the transfer core: identity, TLS connections to other
// devices, and the data path of transfers (offers, streaming, pause, resume,
// cancel, verification on the receiving side).
//
// Threading: a PeerNetwork runs its own I/O threads. Every public method is
// thread-safe and returns quickly; work happens on the network threads, its
// state on one strand of them that a caller waits for. Observer callbacks
// are invoked on threads of their own, off that strand, so an observer may
// call back into the PeerNetwork.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/link_timing.h"
#include "net/peer_types.h"

namespace plimo::net {

// ---------------------------------------------------------------------------
// Observer

// A received file and the final path it gets.
struct NamedFile {
    uint64_t fileId = 0;
    std::string localPath;
};

struct Observer {
    std::function<void(LogLevel, const std::string&)> log;
    std::function<void(const PeerInfo&)> peerConnected;
    std::function<void(const PeerInfo&)> peerInfoChanged;  // name/platform changed while connected
    std::function<void(const std::string& peerId)> peerDisconnected;
    // An outgoing connection failed (unreachable, handshake failed, or the
    // certificate does not belong to the peer id that was asked for).
    std::function<void(const std::string& peerId, const std::string& reason)> connectFailed;

    // A new incoming offer, already checked (names are safe, limits respected).
    // The network goes on with other frames meanwhile: call `answer` once,
    // from any thread, when it is decided (e.g. once its record is stored).
    // false refuses it (e.g. the transfer id is already used locally); true
    // keeps it Pending until acceptOffer/rejectOffer. An answer after the
    // PeerNetwork is destroyed is ignored.
    std::function<void(const std::string& peerId, uint64_t transferId,
                       std::shared_ptr<const Manifest>, int64_t senderTimestampMs,
                       std::function<void(bool keep)> answer)>
        incomingOffer;

    std::function<void(const std::string& peerId, const std::string& text, int64_t timestampMs)>
        clipboardReceived;
    // Receiver: the sender's preview image of one file of an incoming transfer
    // (at most Options::maxPreviewBytes). The bytes are the peer's; store them
    // under a name of your own.
    std::function<void(uint64_t transferId, uint64_t fileId, const std::string& image)>
        previewReceived;

    // Called at most every Options::progressInterval per transfer while bytes move.
    std::function<void(const Progress&)> progress;
    // Every state transition, on both sides.
    std::function<void(const StateChange&)> stateChanged;

    // Receiver: a folder of the transfer was created at localPath.
    std::function<void(uint64_t transferId, const std::string& relativePath,
                       const std::string& localPath)>
        directoryCreated;
    // Receiver: a file was verified and renamed to its final path; `digest` is
    // its digest in hex (chunked_digest.h). With filesNamed set, only for the
    // files whose final path is not the one filesNamed gave (taken meanwhile).
    // Sender: a file was fully sent and acknowledged (localPath = source path,
    // no digest).
    std::function<void(uint64_t transferId, Direction, uint64_t fileId,
                       const std::string& localPath, const std::string& digest)>
        fileCompleted;
    // Receiver: verified files, already durable, that are about to be renamed
    // to these final paths. Record them as completed, then call `recorded`
    // (from any thread); the renames wait for it, so a restart never finds a
    // final name that the record does not know.
    std::function<void(uint64_t transferId, const std::vector<NamedFile>& files,
                       std::function<void()> recorded)>
        filesNamed;
    // Receiver: files filesNamed gave names to that could not be renamed to
    // them; they are not under those names (`detail` says why). Take them
    // out of the record.
    std::function<void(uint64_t transferId, const std::vector<uint64_t>& fileIds,
                       const std::string& detail)>
        filesUnnamed;

    // What a transfer needs to go on after a restart of this core: given when
    // an offer is sent or received and again when it is accepted. Keep the
    // latest with the record and hand it to restoreTransfer after a restart.
    std::function<void(uint64_t transferId, Direction, const std::string& saved)> transferSaved;
    // Asked first when an offer is sent, on the thread that sends it (once the
    // offer is on its way; it must not call the network): true when it stored
    // `saved` there and then, so that sendOffer returns only once it is kept;
    // false hands it to transferSaved as usual.
    std::function<bool(uint64_t transferId, Direction, const std::string& saved)>
        transferSavedByCaller;
    // The peer asks about a transfer this network does not run (it ended
    // before this core restarted, or never existed): how it ended, as the
    // store recorded it for that peer, or nullopt when unknown. Runs on a
    // thread of its own, one call at a time; the peer is told the answer.
    std::function<std::optional<StateChange>(const std::string& peerId, uint64_t transferId,
                                             Direction)>
        endedTransfer;
};

// ---------------------------------------------------------------------------
// Options; the defaults are the product's, tests shrink them.

// What this core speaks to its peers: file digests chunked in kDigestChunkSize
// with XXH3-128 (chunked_digest.h), data frames over extra connections
// (lanes), Control QUERY after a reconnect, and pings at least every sixth of
// Options::idleTimeout; from 7 on, chunk digests asked to mend a partial
// file (ChunkDigestsAsked, ResumeFrom.end). A peer that says a version below
// the minimum would fail every file on the digest and is refused at its hello.
inline constexpr uint32_t kPeerProtocolVersion = 7;
// The first version that answers ChunkDigestsAsked.
inline constexpr uint32_t kChunkDigestsVersion = 7;
inline constexpr uint32_t kMinPeerProtocolVersion = 6;

struct Options {
    std::string identityDir;  // holds the certificate and key (mode 0600); created if missing
    std::string downloadDir;  // initial download folder (setDownloadDir changes it)
    LocalDevice device;
    uint32_t protocolVersion = kPeerProtocolVersion;  // said in hellos; tests speak older ones
    uint32_t chunkSize = 1u << 20;
    uint32_t maxFrameSize = 8u << 20;        // after the handshake
    uint32_t maxHelloFrameSize = 64u << 10;  // before the peer is known
    std::chrono::milliseconds handshakeTimeout{10000};
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds progressInterval{50};
    // A receiver tells the sender how much it has written at most this often
    // (and at once when the transfer pauses); the sender shows that count.
    std::chrono::milliseconds confirmInterval{250};
    // No frame at all for this long, and no answer to a fresh connection to the
    // peer, closes the connection (the transfers pause): a link that is gone
    // shows within 4.5 s (connection.cpp, checkLink).
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    std::chrono::milliseconds stallPauseHold = kStallPauseHold;
    // Bytes that trickle in without completing a frame for this long close
    // the connection too (unless this side stopped reading).
    std::chrono::milliseconds frameDeadline = kFrameDeadline;
    LinkClock clock;  // tests drive the time of the limits above
    // A peer's new name, platform or version is told at most this often; the
    // latest of those it sent meanwhile comes at the end of the interval.
    std::chrono::milliseconds deviceUpdateInterval{1000};
    // A sender's cancel waits this long for the receiver's answer, then stands.
    std::chrono::milliseconds cancelTimeout{10000};
    // Offers waiting for an answer, from one peer and from all strangers (peers
    // with no completed or accepted transfer here); known peers have room of
    // their own beyond it.
    uint32_t maxPendingOffersPerPeer = 16;
    uint32_t maxPendingOffers = 32;
    uint32_t knownPendingOfferRoom = 16;
    // What one offer not yet accepted may list (files, folders and items) and
    // weigh (its frame less its covers), from a stranger and from a known peer.
    uint32_t maxStrangerOfferEntries = 20000;
    uint64_t maxStrangerOfferBytes = 2u << 20;
    uint32_t maxKnownOfferEntries = 200000;
    // Offers a peer may make, and the bytes they make this device keep, per
    // window, whatever they end in.
    std::chrono::milliseconds offerWindow{10 * 60 * 1000};
    uint32_t strangerOffersPerWindow = 32;
    uint64_t strangerOfferBytesPerWindow = 24u << 20;
    uint32_t knownOffersPerWindow = 1000;
    uint64_t knownOfferBytesPerWindow = 256u << 20;
    uint64_t knownOfferEntriesPerWindow = 1'000'000;
    // What a known device's offers may make this device keep over a longer
    // time, so that offers that never get accepted cannot grow the store
    // without end however they are spread.
    std::chrono::milliseconds knownOfferLongWindow{24 * 60 * 60 * 1000};
    uint64_t knownOfferBytesPerLongWindow = 1u << 30;
    uint64_t knownOfferEntriesPerLongWindow = 4'000'000;
    uint32_t strangersOffersPerWindow = 128;  // all strangers together
    uint64_t strangersOfferBytesPerWindow = 64u << 20;
    // Clipboard texts taken from peers: each at most maxClipboardBytes (as
    // much as this side sends), and per clipboardWindow a count and bytes per
    // peer, tighter for strangers, and for all strangers together; the others
    // are dropped. Each text taken is shown: a flood would queue without end.
    uint32_t maxClipboardBytes = 1u << 20;
    std::chrono::milliseconds clipboardWindow{60 * 1000};
    uint32_t strangerClipboardTexts = 30;
    uint64_t strangerClipboardBytes = 2u << 20;
    uint32_t knownClipboardTexts = 600;
    uint64_t knownClipboardBytes = 64u << 20;
    uint32_t strangersClipboardTexts = 60;  // all strangers together
    uint64_t strangersClipboardBytes = 4u << 20;
    // Questions one peer may have waiting for Observer::endedTransfer; more
    // are dropped unanswered.
    uint32_t maxLookupsPerPeer = 32;
    // Refusals of one peer's frames are logged in full once per interval, the
    // others counted in one line.
    std::chrono::milliseconds refusalLogInterval{10000};
    // Answers to a peer's frames it leaves unread; one more closes it.
    size_t maxUnsentReplyBytes = 4u << 20;
    uint32_t maxPreviewBytes = 2u << 20;  // a preview image sent to or taken from a peer
    // Covers and previews taken of one offer until it is accepted (more are dropped).
    uint64_t pendingPreviewBudget = 1u << 20;
    // Items with a cover, and files with a preview, that one transfer may have
    // (a card shows four): more are dropped, however small.
    uint32_t maxPreviewedItems = 4;
    // Connections peers open to this device (in all, and from one address), and
    // connections it dials; more are refused.
    uint32_t maxIncomingConnections = 32;
    uint32_t maxIncomingPerAddress = 8;
    uint32_t maxOutgoingConnections = 32;
    // Beyond those, room in each only known peers may use.
    uint32_t knownConnectionRoom = 8;
    // Peers with a completed or accepted transfer in an earlier run.
    std::vector<std::string> knownPeers;
    // Frame buffers left unused this long go back to the system. Fresh pages
    // cost far more than reused ones, so a transfer that follows another
    // within this time finds the buffers of the last one.
    std::chrono::milliseconds bufferIdleTime{30000};
    uint64_t freeSpaceMargin = 16u << 20;  // kept free beyond the transfer's size
    // Redialling a peer that dropped while transfers were unfinished (only
    // peers dialled through connectPeer, at the addresses given there).
    std::chrono::milliseconds reconnectDelay{1000};
    std::chrono::milliseconds maxReconnectDelay{30000};
    // A run with at least laneThreshold bytes left to send stripes its frames
    // over this many extra connections to the peer (lanes): one TLS stream is
    // bound by the one thread that encrypts or decrypts it.
    uint32_t extraLanes = 2;
    uint64_t laneThreshold = 64u << 20;
    unsigned ioThreads = 2;
    // Reading, writing and hashing files (a large file received hashes on all of them;
    // small files are opened, created and renamed on all of them, a folder's
    // on one at a time).
    unsigned fileThreads = 4;
    // Test builds only: called at named points of a received file's way to
    // its final name ("written": every byte on disk, not yet checked;
    // "recorded", "renamed"), and ("resuming") on the file thread before the
    // sink works out where a run starts; a test ends its process or waits there.
    std::function<void(const char* point)> checkpoint;
};

// ---------------------------------------------------------------------------

class PeerNetwork {
public:
    PeerNetwork(Options options, Observer observer);
    ~PeerNetwork();  // stops
    PeerNetwork(const PeerNetwork&) = delete;
    PeerNetwork& operator=(const PeerNetwork&) = delete;

    // Builds the process-wide objects that networks' threads use and that are otherwise built
    // on first use (asio's error categories, OpenSSL's set-up). An exit handler registered
    // after this call runs before they are destroyed.
    static void buildSharedObjects();

    // Loads or creates the identity. Fails when the identity folder is unusable.
    // On success `message` tells of damaged identity files kept aside and
    // replaced by a new identity (empty otherwise).
    Result loadIdentity();
    LocalIdentity localIdentity() const;

    struct Listening {
        uint16_t port = 0;
        std::vector<std::string> addrs;  // this host's non-loopback addresses (loopback when none)
    };
    // Starts listening on `port` (0: any free port) of `bindAddress`.
    Result start(uint16_t port, Listening& out, const std::string& bindAddress = "0.0.0.0");
    void stop();

    void setLocalDevice(const LocalDevice&);  // tells connected peers
    void setDownloadDir(const std::string&);  // for offers accepted from now on

    // Connects unless already connected. Tries the addresses in order; the
    // outcome comes as peerConnected or connectFailed.
    void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                     uint16_t port);
    void disconnectPeer(const std::string& peerId);
    bool isConnected(const std::string& peerId) const;

    // Sender. transferId is chosen by the caller: non-zero, unique on this
    // device. The manifest comes from buildManifest (manifest_builder.h).
    Result sendOffer(uint64_t transferId, const std::string& peerId, const Manifest&);
    // The same without a copy of the manifest (a large one takes a while to copy).
    Result sendOffer(uint64_t transferId, const std::string& peerId,
                     std::shared_ptr<const Manifest> manifest);
    Result sendClipboardText(const std::string& peerId, const std::string& text);
    // Sender: the preview image of one file of a transfer, for the receiver's
    // card. Sent now, or when the peer is back if it is away.
    Result sendPreview(uint64_t transferId, uint64_t fileId, const std::string& image);

    // Receiver.
    Result acceptOffer(uint64_t transferId);
    Result rejectOffer(uint64_t transferId);

    // After a restart: takes up a transfer saved before (Observer::
    // transferSaved) in the state its record had, without a stateChanged for
    // it. Once the peer is connected it goes on as after a lost connection:
    // from the verified bytes on disk, unless a user paused it.
    Result restoreTransfer(const std::string& saved, const RestoredState& state);

    // Either side.
    Result pause(uint64_t transferId);
    Result resume(uint64_t transferId);
    Result cancel(uint64_t transferId);

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Serves a peer on the connected socket `fd` without TLS, as if its
    // certificate were peerId's. Only after start().
    void servePlain(int fd, const std::string& peerId);
#endif

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plimo::net
