// Values the peer network takes and gives: identities, peers, manifests,
// transfer states and results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plimo::net {

// ---------------------------------------------------------------------------
// Identity and peers

struct LocalIdentity {
    std::string peerId;    // base32 SHA-256 of the certificate's public key (identity.h)
    std::string deviceId;  // derived from peerId, stable per installation
    // The names damaged identity files were kept under when this start replaced them; empty
    // otherwise.
    std::string damagedKeptAs;
};

// What this device tells its peers about itself. Changeable at run time.
struct LocalDevice {
    std::string deviceName;
    std::string userName;
    int32_t platform = 0;  // DevicePlatform number
    std::string appVersion;
};

// A connected peer, as authenticated at the handshake: peerId and deviceId
// are computed from the peer's certificate, never taken from its claims.
struct PeerInfo {
    std::string peerId;
    std::string deviceId;
    std::string deviceName;
    std::string userName;
    int32_t platform = 0;
    std::string appVersion;
    std::vector<std::string>
        addrs;  // addresses the peer listens on (as it reports, plus the one seen)
    uint16_t listenPort = 0;
    uint32_t protocolVersion = 0;  // as said in its hello
};

// ---------------------------------------------------------------------------
// Manifest: what a transfer carries

enum class ItemKind : int32_t {
    File = 1,
    Directory = 2,
    Media = 3
};  // TransferItemNodeType numbers

struct ManifestItem {
    ItemKind kind = ItemKind::File;
    std::string name;  // file name, folder name or media display name
    uint64_t mediaId = 0;
    int32_t mediaKind = 0;  // TransferMediaKind number
    int64_t presentationTimestampUs = 0;
    std::string coverBytes;  // optional card preview image, travels with the offer
};

struct ManifestDirectory {
    uint32_t itemIndex = 0;    // the top-level item it belongs to
    std::string relativePath;  // '/'-separated, starts with the top folder's name
};

struct ManifestFile {
    uint64_t fileId = 0;  // unique within the transfer, never 0
    uint32_t itemIndex = 0;
    // '/'-separated: "name.ext" for a top-level file or media resource,
    // "folder/sub/name.ext" inside a folder.
    std::string relativePath;
    uint64_t size = 0;
    int64_t modifiedUnixNano = 0;
    int32_t mediaRole = 0;  // TransferMediaResourceRole number, 0 for plain files
    std::string mimeType;
    std::string sourcePath;  // sender side only; never leaves this device
    // Sender side only: the file the walk found (0 when not known).
    uint64_t sourceDevice = 0;
    uint64_t sourceInode = 0;
};

struct Manifest {
    uint32_t protocolVersion = 2;
    int32_t dynamicPhotoDeliveryProfile = 0;
    std::vector<ManifestItem> items;             // in order
    std::vector<ManifestDirectory> directories;  // every folder, also empty ones, parents first
    std::vector<ManifestFile> files;             // in sending order
    uint64_t totalSize() const;
};

// ---------------------------------------------------------------------------
// Transfer states, mapped one to one onto the record states

enum class Direction { Send, Receive };

enum class TransferState : int32_t {  // TransferStatus numbers
    Pending = 1,
    Transferring = 2,
    Paused = 3,
    Completed = 4,
    Cancelled = 5,
    Failed = 6,
};

enum class Side { None, Sender, Receiver };  // who paused: pausedBy

enum class PauseReason : int32_t { Unknown = 0, Manual = 1 };  // Unknown: connection lost
enum class CancelReason : int32_t {
    Unknown = 0,
    BySender = 1,
    ByReceiver = 2,
    ReceiverRejected = 3
};
enum class FailReason : int32_t {
    Unknown = 0,
    OriginalFileNotFound = 1,
    OriginalFileModified = 2,
    WriteFileError = 3,
    DataCorrupted = 4,
    NoSpace = 5,       // the receiver's disk is full
    ReceiverBusy = 6,  // the receiver refused the offer for its own limits
};

struct StateChange {
    uint64_t transferId = 0;
    std::string peerId;
    Direction direction = Direction::Send;
    TransferState state = TransferState::Pending;
    Side pausedBy = Side::None;  // with Paused
    PauseReason pauseReason = PauseReason::Unknown;
    CancelReason cancelReason = CancelReason::Unknown;  // with Cancelled
    FailReason failReason = FailReason::Unknown;        // with Failed
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
    std::string detail;  // human-readable cause, for logs and errInfo
    // The sender's end (a cancel the receiver had not answered) replaced by
    // the end the receiver reported.
    bool revisesEnd = false;
};

struct Progress {
    uint64_t transferId = 0;
    Direction direction = Direction::Send;
    uint64_t bytesDone = 0;
    uint64_t bytesTotal = 0;
};

// ---------------------------------------------------------------------------
// Results of commands

enum class ErrorCode {
    Ok,
    InvalidArgument,  // bad parameters (PARAM_ERROR)
    UnknownTransfer,  // no such transfer (PARAM_ERROR)
    InvalidState,     // e.g. accepting twice, pausing a finished transfer (PARAM_ERROR)
    NotConnected,     // the peer is not connected (SYSTEM_ERROR)
    NoSpace,          // not enough free space to accept (SYSTEM_ERROR; the transfer fails)
    IoError,          // local file system error (SYSTEM_ERROR)
};

// The state a transfer taken up after a restart starts in (restoreTransfer).
struct RestoredState {
    TransferState state = TransferState::Paused;  // Pending or Paused
    Side pausedBy = Side::None;
    PauseReason pauseReason = PauseReason::Unknown;  // Manual: paused by a user
    uint64_t bytesDone = 0;
    // Receiver: the files already verified and renamed, a prefix of the
    // manifest's files.
    size_t filesDone = 0;
};

// Why a send was refused before it was offered, for the user to be told.
enum class Refusal {
    None,
    NameNotAllowed,  // a name other systems cannot hold
    NameNotUtf8,
    PathTooLong,
    EntryUnreadable,
    EntryMissing,
    TooManyFiles,  // the offer would not fit in a frame
    NotConnected,
    // The core did not start, or cannot listen.
    StoreUnavailable,
    IdentityUnavailable,
    PortUnavailable,
};

struct Result {
    ErrorCode code = ErrorCode::Ok;
    std::string message;  // for the log
    Refusal refusal = Refusal::None;
    std::string entry = {};  // the entry refused, relative to what was selected
    bool ok() const { return code == ErrorCode::Ok; }
};

enum class LogLevel { Debug, Info, Warn, Error };

}  // namespace plimo::net
