// The transfer machine alone: sequences of events against the state they
// leave and the actions the last of them asks for. No sockets, no threads.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "net/transfer_machine.h"
#include "transfer_events.h"

namespace plimo::net {
namespace {

using namespace test_events;
using Events = std::vector<TransferEvent>;
using Actions = std::vector<std::string>;

// Two files of 100 and 50 bytes, 150 in all, shared by every machine built here. Row positions are
// checked against these sizes: file index 1 offset 51 lies past the 50-byte second file and fails,
// while file index 2 offset 0 is the end of the last file. The sums received(150), bytesTotal 150
// and bytesDone 150 rely on this total.
const std::vector<uint64_t> kSizes{100, 50};  // two files, 150 bytes

// Spells each state so that EXPECT_EQ compares plain strings, and a failing row prints a readable
// name rather than an enum's integer.
const char* stateName(TransferState s) {
    switch (s) {
        case TransferState::Pending:
            return "Pending";
        case TransferState::Transferring:
            return "Transferring";
        case TransferState::Paused:
            return "Paused";
        case TransferState::Completed:
            return "Completed";
        case TransferState::Cancelled:
            return "Cancelled";
        case TransferState::Failed:
            return "Failed";
    }
    // Reached only when s holds a value that matches none of the listed enumerators, because the
    // switch has no default.
    return "?";
}

// Spells each notice in upper case, the form the rows use inside "send ..." strings such as "send
// PAUSE" or "send QUERY"; an unlisted value yields "?".
const char* noticeName(Notice n) {
    switch (n) {
        case Notice::Pause:
            return "PAUSE";
        case Notice::Resume:
            return "RESUME";
        case Notice::Cancel:
            return "CANCEL";
        case Notice::Reject:
            return "REJECT";
        case Notice::Fail:
            return "FAIL";
        case Notice::Complete:
            return "COMPLETE";
        case Notice::Query:
            return "QUERY";
    }
    return "?";
}

// One short text per action, so that a row reads like what happens.
std::string describe(const TransferAction& a) {
    using A = TransferAction::Kind;
    // Builds the row text one action at a time. Optional parts such as an end, a resent count or a
    // reason are written only when they carry a value, so a row names just what matters for that
    // action.
    std::ostringstream out;
    switch (a.kind) {
        case A::NotifyState:
            out << "state " << stateName(a.change.state);
            break;
        case A::SendNotice:
            out << "send " << noticeName(a.notice);
            // Only CANCEL carries a reason, printed as the enumerator's integer value, which gives
            // strings such as "send CANCEL(1)" for the sender's cancel and "send CANCEL(2)" for
            // the receiver's. Reordering CancelReason would change these expected strings in the
            // table.
            if (a.notice == Notice::Cancel) {
                out << "(" << static_cast<int>(a.cancelReason) << ")";
            }
            break;
        case A::StopPump:
            out << "stop pump";
            break;
        case A::StartPump:
            // Reads as run, then file index, then offset: resumeFrom(0, 40, 3) is expected as
            // "pump run 3 from 0@40", run 3 starting at byte 40 of file 0.
            out << "pump run " << a.run << " from " << a.fileIndex << "@" << a.offset;
            // An end of zero stands for no end bound and is left out. A range pump has one, for
            // example rangeFrom(0, 64, 96, 2) reads "pump run 2 from 0@64 to 96".
            if (a.end != 0) {
                out << " to " << a.end;
            }
            // The count of bytes pumped a second time. After sent(60) and a receiver asking from
            // offset 50, 60 - 50 = 10 bytes go again, read as ", 10 sent again"; zero is left out.
            if (a.resent != 0) {
                out << ", " << a.resent << " sent again";
            }
            break;
        case A::RepairRun:
            out << "repair run " << a.run;
            break;
        case A::StartRun:
            out << "run " << a.run;
            break;
        case A::SendResumeFrom:
            // Both arms of the ternary become std::string, so an empty end adds nothing. The "by
            // user" suffix appears only when userResume is set, as the first ask after a local
            // resume shows.
            out << "ask run " << a.run << " from " << a.fileIndex << "@" << a.offset
                << (a.end != 0 ? " to " + std::to_string(a.end) : "")
                << (a.userResume ? " by user" : "");
            break;
        case A::SettleSink:
            out << "settle sink";
            break;
        case A::ReleaseSink:
            // The same action reads two ways. Rows expect "abort sink" where the transfer ends
            // cancelled or failed, and "release sink" where it completes.
            out << (a.abort ? "abort sink" : "release sink");
            break;
        case A::StartCancelTimer:
            out << "start cancel timer";
            break;
        case A::StopCancelTimer:
            out << "stop cancel timer";
            break;
        case A::ClearPreviews:
            out << "clear previews";
            break;
        case A::SendPreviews:
            out << "send previews";
            break;
        case A::SendOffer:
            out << "send offer";
            break;
        case A::ReportProgress:
            // The force flag tells an immediate report ("progress now") from an ordinary one. The
            // same split applies to files done and confirm just below.
            out << (a.force ? "progress now" : "progress");
            break;
        case A::FlushFilesDone:
            out << (a.force ? "files done now" : "files done");
            break;
        case A::ConfirmReceived:
            // A forced confirm appears where a receiver pauses, so its count goes out at once;
            // ordinary bytes give the plain "confirm".
            out << (a.force ? "confirm now" : "confirm");
            break;
        case A::Redial:
            out << "redial";
            break;
    }
    // Only the text is kept; the fields of the action that are not printed for its kind are not
    // compared by the table.
    return out.str();
}

// The outcome of playing a sequence. It holds the machine as the events left it, plus the actions
// and result of the last event only, because each earlier step's text is overwritten.
struct Played {
    TransferMachine machine;
    Actions last;
    Result lastResult;
};

// Takes the machine by value and moves it into the result, then hands it every event in order.
// With no events, last stays empty and lastResult keeps its default.
Played play(TransferMachine machine, const Events& events) {
    Played run{std::move(machine), {}, {}};
    for (const auto& e : events) {
        TransferStep step = run.machine.handle(e);
        // Cleared on each step, so the rows' expected actions are those of the final event alone,
        // not an accumulation of the whole sequence.
        run.last.clear();
        for (const auto& a : step.actions) {
            run.last.push_back(describe(a));
        }
        // Overwritten with each step as well, so a refused event counts only when it is the last
        // one played.
        run.lastResult = step.result;
    }
    return run;
}

// Sender streaming run 1 from the start; receiver accepted and streaming run 1.
const Events kSenderStreaming{resumeFrom(0, 0, 1)};
// A receiver becomes Transferring only after both Accept and Accepted. Accept alone leaves it
// Pending, as the "second accept" row shows, and Accepted then yields "state Transferring" and
// "run 1".
const Events kReceiverStreaming{ev(K::Accept), ev(K::Accepted)};

// head arrives as a copy, so the shared prefixes kSenderStreaming and kReceiverStreaming stay
// unchanged. The tail events are appended after it, in order.
Events then(Events head, const Events& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// One table case: a direction, the events to play from a fresh machine, and the state, final-event
// actions and result code expected.
struct Row {
    const char* name;
    Direction dir;
    Events events;
    TransferState state;
    Actions last;  // the actions of the last event
    // Defaults to Ok, so only rows whose last event is refused need to name a code, InvalidState
    // in every such row here.
    ErrorCode result = ErrorCode::Ok;
};

// Found by googletest through argument-dependent lookup, so a failing parameter prints as its row
// name instead of a dump of the struct's bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Short aliases keep each row on few lines. kBySender and kByReceiver feed peerCancel, while kSend
// and kRecv pick the side the machine plays.
const CancelReason kBySender = CancelReason::BySender;
const CancelReason kByReceiver = CancelReason::ByReceiver;
const Direction kSend = Direction::Send;
const Direction kRecv = Direction::Receive;

// Rows are grouped by topic. A row whose name starts with "..." repeats the events of the row
// before it and adds one or more, so it checks what follows that situation. An empty expected
// action list means the last event asked for nothing, which is how ignored or duplicate events are
// proven.
const std::vector<Row> kRows = {
    // Offers and answers.
    {"receiver accepts: a first run starts",
     kRecv,
     kReceiverStreaming,
     TransferState::Transferring,
     {"state Transferring", "run 1"}},
    {"sender streams what the receiver asks for",
     kSend,
     {resumeFrom(0, 40, 3)},
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 3 from 0@40"}},
    {"a position past the files fails both sides",
     kSend,
     {resumeFrom(1, 51, 1)},
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed", "send FAIL"}},
    {"asked from the end, the sender waits for COMPLETE",
     kSend,
     {resumeFrom(2, 0, 1)},
     TransferState::Transferring,
     {"stop pump", "state Transferring"}},
    {"reject tells the sender",
     kRecv,
     {ev(K::Reject)},
     TransferState::Cancelled,
     {"state Cancelled", "send REJECT"}},
    {"reject while the sender is away is told when it is back",
     kRecv,
     {offline(ev(K::Reject)), ev(K::LinkBack)},
     TransferState::Cancelled,
     {"send REJECT"}},
    {"a refused offer fails without a notice",
     kSend,
     {ev(K::OfferRefused)},
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed"}},
    {"a second accept is refused",
     kRecv,
     {ev(K::Accept), ev(K::Accept)},
     TransferState::Pending,
     {},
     ErrorCode::InvalidState},
    {"reject while the folders are being made is refused",
     kRecv,
     {ev(K::Accept), ev(K::Reject)},
     TransferState::Pending,
     {},
     ErrorCode::InvalidState},
    {"a cancel while the folders are made wins over the accept",
     kRecv,
     {ev(K::Accept), peerCancel(kBySender), ev(K::Accepted)},
     TransferState::Cancelled,
     {},
     ErrorCode::InvalidState},
    {"the sender leaves while the folders are made: paused by the link",
     kRecv,
     {ev(K::Accept), offline(ev(K::Accepted))},
     TransferState::Paused,
     {"state Paused"}},
    {"... and the run starts once it is back",
     kRecv,
     {ev(K::Accept), offline(ev(K::Accepted)), ev(K::LinkBack)},
     TransferState::Transferring,
     {"state Transferring", "run 1"}},

    // Sender's cancel: the receiver decides.
    {"sender's cancel stops and asks",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel)}),
     TransferState::Transferring,
     {"stop pump", "send CANCEL(1)", "start cancel timer"}},
    {"the receiver's CANCEL ends it",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), peerCancel(kBySender)}),
     TransferState::Cancelled,
     {"clear previews", "stop cancel timer", "stop pump", "state Cancelled"}},
    {"COMPLETE after the cancel: every file was there already",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::PeerComplete)}),
     TransferState::Completed,
     {"stop cancel timer", "stop pump", "state Completed"}},
    {"no answer in time: the cancel stands, nothing more is sent",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout)}),
     TransferState::Cancelled,
     {"clear previews", "stop cancel timer", "stop pump", "state Cancelled"}},
    // A cancel that stood without an answer gives way to the receiver's end.
    {"COMPLETE after the cancel stood: every file was there, both complete",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout), ev(K::PeerComplete)}),
     TransferState::Completed,
     {"stop cancel timer", "stop pump", "state Completed"}},
    {"CANCEL after the cancel stood confirms it",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout), peerCancel(kBySender)}),
     TransferState::Cancelled,
     {}},
    {"... and a COMPLETE after that changes nothing",
     kSend,
     then(kSenderStreaming,
          {ev(K::Cancel), ev(K::CancelTimeout), peerCancel(kBySender), ev(K::PeerComplete)}),
     TransferState::Cancelled,
     {}},
    {"the receiver's own cancel after the cancel stood: its reason",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout), peerCancel(kByReceiver)}),
     TransferState::Cancelled,
     {"clear previews", "stop cancel timer", "stop pump", "state Cancelled"}},
    {"FAIL after the cancel stood: the receiver failed",
     kSend,
     then(kSenderStreaming,
          {ev(K::Cancel), ev(K::CancelTimeout), peerFail(FailReason::WriteFileError, "full")}),
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed"}},
    {"a receiver that does not know the transfer leaves the cancel",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout),
                             peerFail(FailReason::Unknown, kUnknownTransfer), ev(K::PeerComplete)}),
     TransferState::Cancelled,
     {}},
    {"the cancel stood: on the next link it asks again",
     kSend,
     then(kSenderStreaming,
          {ev(K::Cancel), ev(K::CancelTimeout), ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Cancelled,
     {"send CANCEL(1)", "send QUERY"}},
    {"... and takes the COMPLETE that answers",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout), ev(K::LinkLost), ev(K::LinkBack),
                             ev(K::PeerComplete)}),
     TransferState::Completed,
     {"stop cancel timer", "stop pump", "state Completed"}},
    {"a timer of an answered cancel changes nothing",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::PeerComplete), ev(K::CancelTimeout)}),
     TransferState::Completed,
     {}},
    {"link lost while asking: the cancel stands",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::LinkLost)}),
     TransferState::Cancelled,
     {"clear previews", "stop cancel timer", "stop pump", "state Cancelled"}},
    {"... and the receiver is told and asked once the link is back",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Cancelled,
     {"send CANCEL(1)", "send QUERY"}},
    {"cancel while the receiver is away ends at once",
     kSend,
     then(kSenderStreaming, {offline(ev(K::Cancel))}),
     TransferState::Cancelled,
     {"clear previews", "stop cancel timer", "stop pump", "state Cancelled"}},
    {"... and the receiver's end is taken once it is back",
     kSend,
     then(kSenderStreaming, {offline(ev(K::Cancel)), ev(K::LinkBack), ev(K::PeerComplete)}),
     TransferState::Completed,
     {"stop cancel timer", "stop pump", "state Completed"}},
    {"a second cancel while asking does nothing",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::Cancel)}),
     TransferState::Transferring,
     {}},
    {"pause while cancelling is refused",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::Pause)}),
     TransferState::Transferring,
     {},
     ErrorCode::InvalidState},
    {"a ResumeFrom while cancelling starts nothing",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), resumeFrom(0, 10, 2)}),
     TransferState::Transferring,
     {}},
    {"the receiver's PAUSE while cancelling is ignored",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::PeerPause)}),
     TransferState::Transferring,
     {}},
    {"cancel of an ended transfer is refused",
     kSend,
     then(kSenderStreaming, {ev(K::PeerComplete), ev(K::Cancel)}),
     TransferState::Completed,
     {},
     ErrorCode::InvalidState},

    // Receiver's cancel: what the sink has is settled first.
    {"receiver's cancel settles the sink first",
     kRecv,
     then(kReceiverStreaming, {ev(K::Cancel)}),
     TransferState::Transferring,
     {"settle sink"}},
    {"cancel after the last byte, before verification: it completes",
     kRecv,
     then(kReceiverStreaming, {received(150), ev(K::Cancel), settled(true)}),
     TransferState::Completed,
     {"files done now", "release sink", "state Completed", "send COMPLETE"}},
    {"cancel with files left: cancelled, partial file removed",
     kRecv,
     then(kReceiverStreaming, {received(60), ev(K::Cancel), settled(false)}),
     TransferState::Cancelled,
     {"abort sink", "state Cancelled", "send CANCEL(2)"}},
    {"verified before the sink settled: completed, the settle changes nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::Cancel), ev(K::AllVerified), settled(true)}),
     TransferState::Completed,
     {}},
    {"the sender's CANCEL settles the sink too",
     kRecv,
     then(kReceiverStreaming, {peerCancel(kBySender), settled(false)}),
     TransferState::Cancelled,
     {"abort sink", "state Cancelled", "send CANCEL(1)"}},
    {"the sender's CANCEL after a local one: the first stands",
     kRecv,
     then(kReceiverStreaming, {ev(K::Cancel), peerCancel(kBySender)}),
     TransferState::Transferring,
     {}},
    {"a CANCEL without reason is the sender's",
     kRecv,
     then(kReceiverStreaming, {peerCancel(CancelReason::Unknown), settled(false)}),
     TransferState::Cancelled,
     {"abort sink", "state Cancelled", "send CANCEL(1)"}},
    {"CANCEL of a pending offer ends it at once",
     kRecv,
     {peerCancel(kBySender)},
     TransferState::Cancelled,
     {"state Cancelled", "send CANCEL(1)"}},
    {"the sink fails while settling: failed",
     kRecv,
     then(kReceiverStreaming, {ev(K::Cancel), failed(FailReason::WriteFileError)}),
     TransferState::Failed,
     {"abort sink", "state Failed", "send FAIL"}},
    {"resume while cancelling is refused",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Cancel), ev(K::Resume)}),
     TransferState::Paused,
     {},
     ErrorCode::InvalidState},

    // Pause and resume, by either side.
    {"pause here tells the peer",
     kSend,
     then(kSenderStreaming, {ev(K::Pause)}),
     TransferState::Paused,
     {"stop pump", "state Paused", "send PAUSE"}},
    {"a second pause does nothing",
     kSend,
     then(kSenderStreaming, {ev(K::Pause), ev(K::Pause)}),
     TransferState::Paused,
     {}},
    {"resume of a pending offer is refused",
     kRecv,
     {ev(K::Resume)},
     TransferState::Pending,
     {},
     ErrorCode::InvalidState},
    {"receiver's resume starts a new run",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Resume)}),
     TransferState::Transferring,
     {"state Transferring", "run 2"}},
    {"... whose ResumeFrom says a user resumed",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Resume), resumeReady(2, 0, 30, 30)}),
     TransferState::Transferring,
     {"ask run 2 from 0@30 by user", "progress now"}},
    {"... once only",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Resume), resumeReady(2, 0, 30, 30),
                               ev(K::LinkLost), ev(K::LinkBack), resumeReady(3, 0, 30, 30)}),
     TransferState::Transferring,
     {"ask run 3 from 0@30", "progress now"}},
    {"sender's resume asks the receiver",
     kSend,
     then(kSenderStreaming, {ev(K::Pause), ev(K::Resume)}),
     TransferState::Transferring,
     {"state Transferring", "send RESUME"}},
    {"peer's pause racing a local resume: the pause comes last and holds",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Resume), ev(K::PeerPause)}),
     TransferState::Paused,
     {"state Paused", "confirm now"}},
    {"... and the run the resume started is not asked for",
     kRecv,
     then(kReceiverStreaming,
          {ev(K::Pause), ev(K::Resume), ev(K::PeerPause), resumeReady(2, 0, 30, 30)}),
     TransferState::Paused,
     {}},
    {"a resume over the sender's pause outlasts that pause told again",
     kRecv,
     then(kReceiverStreaming,
          {ev(K::PeerPause), ev(K::Resume), ev(K::PeerPause), resumeReady(2, 0, 30, 30)}),
     TransferState::Transferring,
     {"ask run 2 from 0@30 by user", "progress now"}},
    {"... and a pause of the sender after it was told holds",
     kRecv,
     then(kReceiverStreaming,
          {ev(K::PeerPause), ev(K::Resume), resumeReady(2, 0, 30, 30), ev(K::PeerPause)}),
     TransferState::Paused,
     {"state Paused", "confirm now"}},
    {"the sink's answer for an older run is dropped",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::Resume), resumeReady(1, 0, 30, 30)}),
     TransferState::Transferring,
     {}},
    {"peer's RESUME starts a run on the receiver",
     kRecv,
     then(kReceiverStreaming, {ev(K::PeerPause), ev(K::PeerResume)}),
     TransferState::Transferring,
     {"state Transferring", "run 2"}},
    {"a repeated PAUSE of the peer does nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::PeerPause), ev(K::PeerPause)}),
     TransferState::Paused,
     {}},
    // The receiver pauses after its accept, before its sink asked for the first run.
    {"a receiver paused before its sink answered asks for nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), resumeReady(1, 0, 0, 0)}),
     TransferState::Paused,
     {}},
    {"the sender of an offer still waiting takes the receiver's PAUSE",
     kSend,
     {ev(K::PeerPause)},
     TransferState::Paused,
     {"stop pump", "state Paused"}},
    {"... the receiver's resume starts its first run",
     kSend,
     {ev(K::PeerPause), resumeFrom(0, 0, 2, true)},
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 2 from 0@0"}},
    {"... a link back offers nothing again",
     kSend,
     {ev(K::PeerPause), ev(K::LinkLost), ev(K::LinkBack)},
     TransferState::Paused,
     {"send previews"}},
    {"... the sender's resume asks the receiver",
     kSend,
     {ev(K::PeerPause), ev(K::Resume)},
     TransferState::Transferring,
     {"state Transferring", "send RESUME"}},
    {"a receiver's PAUSE does not end a sender's wait for the cancel's answer",
     kSend,
     {ev(K::Cancel), ev(K::PeerPause)},
     TransferState::Pending,
     {}},
    {"a pending offer is not paused by its sender",
     kRecv,
     {ev(K::PeerPause)},
     TransferState::Pending,
     {}},
    {"a paused sender answers a reconnect's ResumeFrom with PAUSE",
     kSend,
     then(kSenderStreaming, {ev(K::Pause), resumeFrom(0, 30, 2)}),
     TransferState::Paused,
     {"send PAUSE"}},
    {"... but goes on when a user resumed there",
     kSend,
     then(kSenderStreaming, {ev(K::Pause), resumeFrom(0, 30, 2, true)}),
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 2 from 0@30"}},
    {"resume while the peer is away waits for it, no longer manual",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), offline(ev(K::Resume))}),
     TransferState::Paused,
     {"state Paused", "redial"}},
    {"progress of a paused sender is not counted",
     kSend,
     then(kSenderStreaming, {sent(10), ev(K::Pause), sent(10)}),
     TransferState::Paused,
     {}},

    // The link.
    {"link lost: a running transfer pauses",
     kSend,
     then(kSenderStreaming, {ev(K::LinkLost)}),
     TransferState::Paused,
     {"stop pump", "state Paused"}},
    {"link lost twice: once paused",
     kSend,
     then(kSenderStreaming, {ev(K::LinkLost), ev(K::LinkLost)}),
     TransferState::Paused,
     {}},
    {"link back: the sender asks how it stands",
     kSend,
     then(kSenderStreaming, {ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Paused,
     {"send previews", "send QUERY"}},
    {"link back: the receiver starts a run",
     kRecv,
     then(kReceiverStreaming, {ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Transferring,
     {"state Transferring", "run 2"}},
    {"link back: a manual pause here is told again",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Paused,
     {"send PAUSE"}},
    {"link back: a pause of the sender waits for it, asking how it stands",
     kRecv,
     then(kReceiverStreaming, {ev(K::PeerPause), ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Paused,
     {"send QUERY"}},
    {"link back: a pause of the receiver waits for it",
     kSend,
     then(kSenderStreaming, {ev(K::PeerPause), ev(K::LinkLost), ev(K::LinkBack)}),
     TransferState::Paused,
     {"send previews"}},
    {"the sender's QUERY: a pause it no longer has ends, the run starts",
     kRecv,
     then(kReceiverStreaming,
          {ev(K::PeerPause), ev(K::LinkLost), ev(K::LinkBack), ev(K::PeerQuery)}),
     TransferState::Transferring,
     {"state Transferring", "run 2"}},
    {"the sender's QUERY leaves a pause of the receiver",
     kRecv,
     then(kReceiverStreaming, {ev(K::Pause), ev(K::LinkLost), ev(K::LinkBack), ev(K::PeerQuery)}),
     TransferState::Paused,
     {}},
    {"link back: a pending offer is made again",
     kSend,
     {ev(K::LinkLost), ev(K::LinkBack)},
     TransferState::Pending,
     {"send offer", "send previews"}},
    {"a pending offer does not pause", kRecv, {ev(K::LinkLost)}, TransferState::Pending, {}},
    {"the receiver's QUERY of a completed transfer: COMPLETE",
     kRecv,
     then(kReceiverStreaming, {ev(K::AllVerified), ev(K::PeerQuery)}),
     TransferState::Completed,
     {"send COMPLETE"}},
    {"the receiver's QUERY of a rejected transfer: REJECT",
     kRecv,
     {ev(K::Reject), ev(K::PeerQuery)},
     TransferState::Cancelled,
     {"send REJECT"}},
    {"a running receiver answers a QUERY by going on",
     kRecv,
     then(kReceiverStreaming, {ev(K::PeerQuery)}),
     TransferState::Transferring,
     {}},
    // Asks of the receiver that come late: only the bytes in flight go again.
    {"a ResumeFrom of an older run than the one sent is stale",
     kSend,
     then(kSenderStreaming,
          {sent(60), ev(K::LinkLost), ev(K::LinkBack), resumeFrom(0, 50, 3), resumeFrom(0, 20, 2)}),
     TransferState::Transferring,
     {}},
    {"... and the run sent goes on, counting what it sends",
     kSend,
     then(kSenderStreaming, {sent(60), ev(K::LinkLost), ev(K::LinkBack), resumeFrom(0, 50, 3),
                             resumeFrom(0, 20, 2), sent(30), peerReceived(3, 80)}),
     TransferState::Transferring,
     {"progress"}},
    {"a resume sends again only what was sent past the receiver's position",
     kSend,
     then(kSenderStreaming, {sent(60), ev(K::LinkLost), ev(K::LinkBack), resumeFrom(0, 50, 2)}),
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 2 from 0@50, 10 sent again"}},
    {"the run of the last range goes on with the next file",
     kSend,
     {resumeFrom(0, 0, 1), rangeFrom(0, 64, 96, 2), resumeFrom(1, 0, 2)},
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 2 from 1@0"}},
    {"after a lost link any run is taken: the receiver may count from 1 again",
     kSend,
     then(kSenderStreaming,
          {resumeFrom(0, 50, 3), ev(K::LinkLost), ev(K::LinkBack), resumeFrom(0, 50, 1)}),
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 1 from 0@50"}},
    {"a ResumeFrom for a cancelled transfer: CANCEL",
     kSend,
     then(kSenderStreaming, {ev(K::Cancel), ev(K::CancelTimeout), resumeFrom(0, 0, 2)}),
     TransferState::Cancelled,
     {"send CANCEL(1)"}},
    {"a ResumeFrom for a completed transfer: nothing",
     kSend,
     then(kSenderStreaming, {ev(K::PeerComplete), resumeFrom(0, 0, 2)}),
     TransferState::Completed,
     {}},
    {"an end while the peer is away is told when it is back",
     kRecv,
     then(kReceiverStreaming, {offline(failed(FailReason::WriteFileError)), ev(K::LinkBack)}),
     TransferState::Failed,
     {"send FAIL"}},

    // The end of a receive.
    {"the last file verified: completed, the sender told",
     kRecv,
     then(kReceiverStreaming, {received(150), ev(K::AllVerified)}),
     TransferState::Completed,
     {"files done now", "release sink", "state Completed", "send COMPLETE"}},
    {"the sink ready past the last file completes",
     kRecv,
     then(kReceiverStreaming, {resumeReady(1, 2, 0, 150)}),
     TransferState::Completed,
     {"files done now", "release sink", "state Completed", "send COMPLETE"}},
    // Mending a file taken up from a partial file: each range in a run of its own.
    {"the sink asks for a range: a new run for it",
     kRecv,
     then(kReceiverStreaming, {rangeReady(1, 0, 64, 96)}),
     TransferState::Transferring,
     {"repair run 2", "ask run 2 from 0@64 to 96", "progress now"}},
    {"a range asked by a run before changes nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::LinkLost), ev(K::LinkBack), rangeReady(1, 0, 64, 96)}),
     TransferState::Transferring,
     {}},
    {"a range while the sender is away waits for the next run",
     kRecv,
     then(kReceiverStreaming, {offline(rangeReady(1, 0, 64, 96))}),
     TransferState::Transferring,
     {}},
    {"the sender sends the range alone",
     kSend,
     {rangeFrom(0, 64, 96, 2)},
     TransferState::Transferring,
     {"stop pump", "state Transferring", "pump run 2 from 0@64 to 96"}},
    {"a range outside the file fails both sides",
     kSend,
     {rangeFrom(1, 40, 51, 2)},
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed", "send FAIL"}},
    {"an empty range fails both sides",
     kSend,
     {rangeFrom(0, 64, 64, 2)},
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed", "send FAIL"}},
    {"bytes sent again are not counted twice",
     kSend,
     {resumeFrom(1, 0, 1), rangeFrom(0, 64, 96, 2), sent(32)},
     TransferState::Transferring,
     {}},
    {"bytes after the end change nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::AllVerified), received(150)}),
     TransferState::Completed,
     {}},
    {"a failure after the end changes nothing",
     kRecv,
     then(kReceiverStreaming, {ev(K::AllVerified), failed(FailReason::DataCorrupted)}),
     TransferState::Completed,
     {}},
    {"a duplicate COMPLETE changes nothing",
     kSend,
     then(kSenderStreaming, {ev(K::PeerComplete), ev(K::PeerComplete)}),
     TransferState::Completed,
     {}},
    {"the peer's FAIL ends it without an answer",
     kSend,
     then(kSenderStreaming, {ev(K::PeerFail)}),
     TransferState::Failed,
     {"clear previews", "stop cancel timer", "stop pump", "state Failed"}},
    {"bytes while streaming are reported",
     kRecv,
     then(kReceiverStreaming, {received(60)}),
     TransferState::Transferring,
     {"progress", "confirm", "files done"}},

    // What the receiver has written, as the sender shows it.
    {"a receiver that pauses tells its count before the notice",
     kRecv,
     then(kReceiverStreaming, {received(60), ev(K::Pause)}),
     TransferState::Paused,
     {"state Paused", "confirm now", "send PAUSE"}},
    {"a receiver paused by the sender tells its count",
     kRecv,
     then(kReceiverStreaming, {received(60), ev(K::PeerPause)}),
     TransferState::Paused,
     {"state Paused", "confirm now"}},
    {"bytes landing after a pause are shown and told",
     kRecv,
     then(kReceiverStreaming, {received(60), ev(K::Pause), received(80)}),
     TransferState::Paused,
     {"progress", "confirm", "files done"}},
    {"the receiver's count is the sender's progress",
     kSend,
     then(kSenderStreaming, {sent(40), peerReceived(1, 30)}),
     TransferState::Transferring,
     {"progress"}},
    {"bytes sent alone report nothing",
     kSend,
     then(kSenderStreaming, {sent(40)}),
     TransferState::Transferring,
     {}},
    {"a paused sender shows counts that come after the pause",
     kSend,
     then(kSenderStreaming, {sent(40), ev(K::PeerPause), peerReceived(1, 40)}),
     TransferState::Paused,
     {"progress"}},
};

// A parameterized fixture with no state of its own; each row arrives through GetParam.
class TransferMachineTable : public ::testing::TestWithParam<Row> {};

// Each row gets a new machine over kSizes, so no state passes from one row to the next and rows
// may run in any order.
TEST_P(TransferMachineTable, EndsInStateWithActions) {
    const Row& row = GetParam();
    Played run = play(TransferMachine(row.dir, kSizes), row.events);
    // Compares names as strings so a mismatch shows, say, "Paused" against "Transferring" rather
    // than two integers.
    EXPECT_EQ(stateName(run.machine.state()), std::string(stateName(row.state)));
    // A vector comparison, so both the actions and their order must match. A row that expects
    // "state Paused" before "confirm now" fails if the two are swapped.
    EXPECT_EQ(run.last, row.last);
    // On a mismatch the machine's message is appended, which names why an event was refused.
    EXPECT_EQ(run.lastResult.code, row.result) << run.lastResult.message;
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example "link lost: a running transfer pauses" becomes
// "link_lost__a_running_transfer_pauses".
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != '\0'; ++c) {
        // The cast to unsigned char matters because std::isalnum has undefined behaviour for
        // negative values other than EOF, which a plain char can hold for non-ASCII bytes.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    // The row index is put in front so that names stay unique even if two row texts map to the
    // same characters, and so the output order follows the table.
    return std::to_string(info.index) + "_" + name;
}

// One test per row of kRows, named by rowName.
INSTANTIATE_TEST_SUITE_P(Rows, TransferMachineTable, ::testing::ValuesIn(kRows), rowName);

// What the record store hears: reasons, who paused, the bytes.
TEST(TransferMachine, StateChangesCarryReasonsAndBytes) {
    // The receiver confirms 30 of the 40 bytes sent, then pauses. Playing this exposes the
    // accessors that the row table does not check.
    Played run = play(TransferMachine(kSend, kSizes),
                      then(kSenderStreaming, {sent(40), peerReceived(1, 30), ev(K::PeerPause)}));
    // The pause came from the peer of a sending machine, so it is put down to the receiver and
    // counted as manual.
    EXPECT_EQ(run.machine.pausedBy(), Side::Receiver);
    EXPECT_EQ(run.machine.pauseReason(), PauseReason::Manual);
    EXPECT_EQ(run.machine.bytesDone(), 30u);  // what the receiver has, not what was sent
    // A sender still waiting on its offer records who paused and why in the same way, with no
    // bytes done, as nothing was sent or confirmed.
    Played waiting = play(TransferMachine(kSend, kSizes), {ev(K::PeerPause)});
    EXPECT_EQ(waiting.machine.pausedBy(), Side::Receiver);
    EXPECT_EQ(waiting.machine.pauseReason(), PauseReason::Manual);
    EXPECT_EQ(waiting.machine.bytesDone(), 0u);

    // Handled directly rather than through play, so the returned step's action fields can be read
    // in full and not just as text.
    TransferMachine receiver(kRecv, kSizes);
    receiver.handle(ev(K::Accept));
    receiver.handle(ev(K::Accepted));
    // The event is built by hand to carry a specific fail reason and detail text.
    TransferEvent fail(K::PeerFail);
    fail.failReason = FailReason::OriginalFileModified;
    fail.detail = "changed";
    TransferStep step = receiver.handle(fail);
    // Asserted first, because calling back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(step.actions.empty());
    // The state change is read from the last action of the step. The test expects it to hold the
    // Failed state with the peer's reason.
    const StateChange& c = step.actions.back().change;
    EXPECT_EQ(c.state, TransferState::Failed);
    EXPECT_EQ(c.failReason, FailReason::OriginalFileModified);
    // The peer's text is kept behind a fixed prefix, so a stored record shows that the failure
    // happened on the other device.
    EXPECT_EQ(c.detail, "failed on the other device: changed");
    // The total is the sum of kSizes, 100 + 50, whatever was received so far.
    EXPECT_EQ(c.bytesTotal, 150u);

    // A local failure: the peer reads only the peer detail.
    TransferMachine other(kRecv, kSizes);
    // A second receiver in the same streaming state, this time failing on its own side.
    other.handle(ev(K::Accept));
    other.handle(ev(K::Accepted));
    // With a local failure the last action is the notice to the peer, not the state change.
    step = other.handle(failed(FailReason::WriteFileError));
    ASSERT_EQ(step.actions.back().kind, TransferAction::Kind::SendNotice);
    // The notice sent to the peer and the machine's own record carry different detail strings. A
    // maintainer changing either must keep the two apart.
    EXPECT_EQ(step.actions.back().detail, "peer detail");
    EXPECT_EQ(other.detail(), "local detail");

    // The store replaces a finished record only where the end is revised.
    TransferMachine sender(kSend, kSizes);
    // The sender streams, cancels, and the cancel times out with no answer, so it ends cancelled
    // on its own.
    sender.handle(resumeFrom(0, 0, 1));
    sender.handle(ev(K::Cancel));
    step = sender.handle(ev(K::CancelTimeout));
    // That first end is not a revision, so a store writes it as a new finished record.
    EXPECT_FALSE(step.actions.back().change.revisesEnd);
    // A COMPLETE after the cancel stood turns the end into Completed. The change is marked as
    // revising the end, so the record already stored may be replaced.
    step = sender.handle(ev(K::PeerComplete));
    ASSERT_EQ(step.actions.back().kind, TransferAction::Kind::NotifyState);
    EXPECT_TRUE(step.actions.back().change.revisesEnd);
    // Completion reports the full 150 bytes even though no sent or confirmed counts were played in
    // this sequence.
    EXPECT_EQ(step.actions.back().change.bytesDone, 150u);
}

// The sender's count is the receiver's, within what was sent in the run.
TEST(TransferMachine, SenderCountsWhatTheReceiverConfirmed) {
    // One case: a label, the events played after kSenderStreaming, and the expected bytesDone.
    struct Case {
        const char* name;
        Events events;
        uint64_t bytesDone;
    };
    // The count is the receiver's claim capped by what was sent in its run. For example, sent(40)
    // then a claim of 60 gives 40. A later sent(30) makes 70 sent, so the pending claim of 60 then
    // stands. In the new-run case the run-1 claim of 35 is ignored after resumeFrom(0, 30, 2), and
    // 30 + 10 sent caps the run-2 claim of 50 at 40.
    const Case cases[] = {
        {"confirmed", {sent(40), peerReceived(1, 30)}, 30},
        {"no more than was sent", {sent(40), peerReceived(1, 60)}, 40},
        {"a claim waits for the bytes sent", {sent(40), peerReceived(1, 60), sent(30)}, 60},
        {"never back within a run", {sent(40), peerReceived(1, 30), peerReceived(1, 20)}, 30},
        {"another run's count is ignored", {sent(40), peerReceived(2, 30)}, 0},
        {"frames on their way at a pause count",
         {sent(40), ev(K::Pause), sent(20), peerReceived(1, 60)},
         60},
        {"a new run starts where the receiver asks",
         {sent(40), peerReceived(1, 40), resumeFrom(0, 30, 2), peerReceived(1, 35), sent(10),
          peerReceived(2, 50)},
         40},
        {"after the end the count stays",
         {sent(150), ev(K::PeerComplete), peerReceived(1, 20)},
         150},
    };
    // SCOPED_TRACE attaches each case's label to any failure inside the loop, since all cases
    // share one test.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Each case gets its own sender that first streams run 1 from the start, so runs in the
        // claims refer to that run.
        Played run = play(TransferMachine(kSend, kSizes), then(kSenderStreaming, each.events));
        EXPECT_EQ(run.machine.bytesDone(), each.bytesDone);
    }
}

// A transfer taken up after a restart goes on as after a lost link.
TEST(TransferMachine, RestoredTransfersGoOnOnceConnected) {
    // A machine built from saved values instead of from the start. Only the state and bytesDone
    // are set here; the other fields keep their defaults. With these values the receiver's
    // LinkBack starts run 1, just as a live receiver starts a run after a lost link.
    RestoredState linkPause;
    linkPause.state = TransferState::Paused;
    linkPause.bytesDone = 70;
    Played receiver = play(TransferMachine(kRecv, kSizes, linkPause), {ev(K::LinkBack)});
    EXPECT_EQ(receiver.last, (Actions{"state Transferring", "run 1"}));

    // A copy of the paused record, now marked as a manual pause by the sender. On LinkBack the
    // sender sends its previews, then PAUSE again rather than going on, and keeps the 70 bytes it
    // was restored with.
    RestoredState manual = linkPause;
    manual.pauseReason = PauseReason::Manual;
    manual.pausedBy = Side::Sender;
    Played sender = play(TransferMachine(kSend, kSizes, manual), {ev(K::LinkBack)});
    EXPECT_EQ(sender.last, (Actions{"send previews", "send PAUSE"}));
    EXPECT_EQ(sender.machine.bytesDone(), 70u);

    // A restored pending offer takes Accept and Accepted exactly as a new one does, ending in
    // "state Transferring" and "run 1".
    RestoredState pending;
    pending.state = TransferState::Pending;
    Played offer = play(TransferMachine(kRecv, kSizes, pending), {ev(K::Accept), ev(K::Accepted)});
    EXPECT_EQ(offer.last, (Actions{"state Transferring", "run 1"}));
}

}  // namespace
}  // namespace plimo::net
