// The life of one transfer on one side, as plain code: events (commands of
// the user here, messages of the peer, the link, the file threads) go in,
// the new state and the actions to take come out. The machine sends nothing
// and holds no lock; the peer network runs the actions in order.
//
// Rules it keeps:
// - Cancel: the receiver decides. A sender's cancel stops sending and waits
//   for the receiver's answer (Cancelled, or Completed when every file was
//   already verified there) until CancelTimeout or a lost link; a receiver's
//   cancel first lets the sink settle what it already has.
// - A lost link pauses a running transfer (pausedBy None); once the link is
//   back the receiver starts a new run, the sender asks the receiver (QUERY).
//   A manual pause stays until the side that paused resumes.
// - An end the peer could not be told of is told when the link is back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/peer_types.h"

namespace plimo::net {

// What a side says of a transfer it does not know (a FAIL's detail).
inline constexpr const char* kUnknownTransfer = "unknown transfer";

// Control messages between the two sides of a transfer.
enum class Notice { Pause, Resume, Cancel, Reject, Fail, Complete, Query };

struct TransferAction {
    enum class Kind {
        NotifyState,     // `change` goes to the record store
        SendNotice,      // `notice` to the peer, when connected
        StopPump,        // sender: stop reading and sending
        StartPump,       // sender: send run `run` from (fileIndex, offset)
        StartRun,        // receiver: the sink works out where run `run` starts
        SendResumeFrom,  // receiver: ask the sender for run `run` from (fileIndex, offset)
        RepairRun,       // receiver: the sink mends its file in run `run`
        SettleSink,      // receiver: the sink settles what it has, then SinkSettled
        ReleaseSink,     // receiver: the sink goes; `abort` removes its partial file
        StartCancelTimer,
        StopCancelTimer,
        ClearPreviews,    // sender: previews still waiting for the peer are dropped
        SendPreviews,     // sender: previews waiting for the peer go now
        SendOffer,        // sender: the offer again (the peer was away)
        ReportProgress,   // `force`: now, otherwise within the progress interval
        FlushFilesDone,   // receiver: verified files told to the sender; `force`: now
        ConfirmReceived,  // receiver: bytesDone told to the sender; `force`: now
        Redial,           // the peer is away and a user wants the transfer to go on
    };
    TransferAction(Kind k) : kind(k) {}  // NOLINT: actions are written as {Kind}
    Kind kind;
    Notice notice = Notice::Pause;
    StateChange change;  // NotifyState: the state fields (ids, peer and totals filled)
    uint32_t run = 0;
    uint32_t fileIndex = 0;
    uint64_t offset = 0;
    uint64_t end = 0;         // StartPump, SendResumeFrom: only up to here in the file (0: all)
    uint64_t resent = 0;      // StartPump: bytes sent before that this run sends again
    bool userResume = false;  // SendResumeFrom
    bool abort = false;       // ReleaseSink
    bool force = false;       // ReportProgress, FlushFilesDone, ConfirmReceived
    // SendNotice: what goes with Cancel and Fail.
    CancelReason cancelReason = CancelReason::Unknown;
    FailReason failReason = FailReason::Unknown;
    std::string detail;
};

struct TransferEvent {
    enum class Kind {
        Accept,    // receiver, by the user here: the targets are made next
        Accepted,  // receiver: the targets are ready and the sink made
        Reject,
        Pause,   // by the user here
        Resume,  // by the user here
        Cancel,  // by the user here
        PeerPause,
        PeerResume,
        PeerCancel,  // `cancelReason` as the peer said it (Unknown: the peer's side)
        PeerReject,
        PeerFail,        // `failReason`, `detail` as the peer said them
        PeerComplete,    // the receiver verified every file
        PeerQuery,       // the sender asks how the transfer stands
        PeerResumeFrom,  // the receiver asks for run `run` from (fileIndex, offset)
        PeerReceived,    // the receiver has `bytes` in all of run `run` written
        OfferRefused,    // `detail`: the receiving device's reason; `failReason`
        Sent,            // sender: `bytes` more of this run written to the connection
        Received,        // receiver: `bytes` in all are written
        ResumeReady,     // receiver: the sink can take run `run` from (fileIndex, offset);
                         // with `end`, it mends that range of the file in a run of its own
        AllVerified,     // receiver: the last file is verified and renamed
        SinkSettled,     // receiver: after SettleSink; `allDone`
        CancelTimeout,
        Failed,  // here: `failReason`, `detail`, and `peerDetail` for the peer
        LinkLost,
        LinkBack,
    };
    TransferEvent(Kind k) : kind(k) {}  // NOLINT: events are written as {Kind}
    Kind kind;
    // Whether the peer's main connection is up at the time of the event.
    bool linkUp = true;
    CancelReason cancelReason = CancelReason::Unknown;
    FailReason failReason = FailReason::Unknown;
    std::string detail;
    std::string peerDetail;
    uint32_t run = 0;
    uint32_t fileIndex = 0;
    uint64_t offset = 0;
    uint64_t end = 0;  // ResumeReady, PeerResumeFrom: a range of the file (0: to the end)
    // Sent, Received, ResumeReady and PeerReceived (all files), PeerResumeFrom (done before)
    uint64_t bytes = 0;
    bool userResume = false;   // PeerResumeFrom
    bool allDone = false;      // SinkSettled
    bool stalledHere = false;  // LinkLost: this side's own loop stood still before
};

struct TransferStep {
    Result result;  // commands: whether the event was taken
    std::vector<TransferAction> actions;
};

// The sizes of a manifest's files, in sending order.
std::vector<uint64_t> fileSizesOf(const Manifest& manifest);

class TransferMachine {
public:
    // A new transfer (the sender's offer or the receiver's incoming one) of
    // files of these sizes, in sending order.
    TransferMachine(Direction dir, std::vector<uint64_t> fileSizes);
    // A transfer taken up after a restart (Pending or Paused); a receiver's
    // is accepted unless Pending.
    TransferMachine(Direction dir, std::vector<uint64_t> fileSizes, const RestoredState& restored);

    TransferStep handle(const TransferEvent& event);

    TransferState state() const { return state_; }
    Side pausedBy() const { return pausedBy_; }
    PauseReason pauseReason() const { return pauseReason_; }
    CancelReason cancelReason() const { return cancelReason_; }
    FailReason failReason() const { return failReason_; }
    const std::string& detail() const { return detail_; }
    bool cancelling() const { return cancelling_; }
    bool owesNotice() const { return owesNotice_; }
    bool awaitsEnd() const { return awaitsEnd_; }
    bool terminal() const;
    uint32_t run() const { return run_; }
    // Sender: whether a ResumeFrom of `run` is taken. One of a run older than
    // the run already taken over this link is stale (it was on its way, or
    // read from a connection being replaced, when the newer one came).
    bool takesRun(uint32_t run) const;
    // The receiver: bytes written. The sender: bytes the receiver confirmed
    // of what was sent, never going back within a run.
    uint64_t bytesDone() const { return bytesDone_; }
    uint64_t total() const { return total_; }
    Direction direction() const { return dir_; }
    bool accepting() const { return accepting_; }

private:
    using Kind = TransferEvent::Kind;
    void onCommand(const TransferEvent& e, TransferStep& out);
    void onPeerControl(const TransferEvent& e, TransferStep& out);
    void onResumeFrom(const TransferEvent& e, TransferStep& out);
    void onProgress(const TransferEvent& e, TransferStep& out);
    void confirmUpTo(uint64_t claimed, TransferStep& out);
    void onLink(const TransferEvent& e, TransferStep& out);

    void enter(TransferState state, TransferStep& out);
    void notifyPeer(Notice notice, bool linkUp, TransferStep& out);
    TransferAction notice(Notice n) const;
    Notice endNotice() const;
    void fail(FailReason reason, const std::string& detail, const std::string& peerDetail,
              bool linkUp, TransferStep& out);
    void startRun(bool userResume, TransferStep& out);
    void complete(bool linkUp, TransferStep& out);
    void takeReceiversEnd(const TransferEvent& e, TransferStep& out);
    void reviseEnd(TransferState state, TransferStep& out);
    void endCancelled(CancelReason reason, bool tellPeer, bool linkUp, TransferStep& out);
    void cancelHere(CancelReason reason, bool linkUp, TransferStep& out);
    void pauseBy(Side side, TransferStep& out);
    Side mySide() const { return dir_ == Direction::Send ? Side::Sender : Side::Receiver; }
    Side peerSide() const { return dir_ == Direction::Send ? Side::Receiver : Side::Sender; }
    static void add(TransferStep& out, TransferAction::Kind kind) { out.actions.push_back({kind}); }

    const Direction dir_;
    const std::vector<uint64_t> sizes_;
    const uint64_t total_;
    TransferState state_ = TransferState::Pending;
    Side pausedBy_ = Side::None;
    PauseReason pauseReason_ = PauseReason::Unknown;
    CancelReason cancelReason_ = CancelReason::Unknown;
    FailReason failReason_ = FailReason::Unknown;
    std::string detail_;
    std::string peerDetail_;  // what the peer is told of a failure here
    bool accepting_ = false;  // receiver: the targets are being made
    bool accepted_ = false;   // receiver: the sink exists
    // A cancel is under way: the sender waits for the receiver's answer, the
    // receiver for its sink to settle (then with settleReason_).
    bool cancelling_ = false;
    CancelReason settleReason_ = CancelReason::Unknown;
    bool owesNotice_ = false;  // ended while the peer was away
    // Sender: cancelled without the receiver's answer (in time, or with the
    // link up); the receiver's end, when it comes, replaces it.
    bool awaitsEnd_ = false;
    bool userResumePending_ = false;  // receiver: the next ResumeFrom says a user resumed
    // Receiver: that resume overrides a pause of the sender, which the sender
    // may restate before the ResumeFrom reaches it.
    bool overridingSenderPause_ = false;
    bool mending_ = false;  // sender: the run sends a range again (no progress)
    // Sender: a run was taken since the link was last lost. A receiver that
    // restarted counts its runs from 1 again, on a new link.
    bool runTaken_ = false;
    uint32_t run_ = 0;
    uint64_t bytesDone_ = 0;
    // Sender, in this run: bytes sent in all, and the most the receiver said it has.
    uint64_t sent_ = 0;
    uint64_t claimed_ = 0;
};

}  // namespace plimo::net
