#include "net/transfer_machine.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace plimo::net {

namespace {

using A = TransferAction::Kind;

bool isTerminal(TransferState s) {
    return s == TransferState::Completed || s == TransferState::Cancelled ||
           s == TransferState::Failed;
}

Result invalid(const char* why) {
    return {ErrorCode::InvalidState, why};
}

}  // namespace

std::vector<uint64_t> fileSizesOf(const Manifest& manifest) {
    std::vector<uint64_t> sizes;
    sizes.reserve(manifest.files.size());
    for (const auto& f : manifest.files) {
        sizes.push_back(f.size);
    }
    return sizes;
}

TransferMachine::TransferMachine(Direction dir, std::vector<uint64_t> fileSizes)
    : dir_(dir),
      sizes_(std::move(fileSizes)),
      total_(std::accumulate(sizes_.begin(), sizes_.end(), uint64_t{0})) {}

TransferMachine::TransferMachine(Direction dir, std::vector<uint64_t> fileSizes,
                                 const RestoredState& restored)
    : TransferMachine(dir, std::move(fileSizes)) {
    state_ = restored.state;
    if (state_ != TransferState::Pending) {
        const bool manual = restored.pauseReason == PauseReason::Manual;
        pauseReason_ = manual ? PauseReason::Manual : PauseReason::Unknown;
        pausedBy_ = manual ? restored.pausedBy : Side::None;
        accepted_ = dir_ == Direction::Receive;
    }
    bytesDone_ = restored.bytesDone;
    sent_ = bytesDone_;
    claimed_ = bytesDone_;
}

bool TransferMachine::terminal() const {
    return isTerminal(state_);
}

bool TransferMachine::takesRun(uint32_t run) const {
    return !runTaken_ || run >= run_;
}

TransferStep TransferMachine::handle(const TransferEvent& e) {
    TransferStep out;
    switch (e.kind) {
        case Kind::Accept:
        case Kind::Accepted:
        case Kind::Reject:
        case Kind::Pause:
        case Kind::Resume:
        case Kind::Cancel:
            onCommand(e, out);
            break;
        case Kind::PeerPause:
        case Kind::PeerResume:
        case Kind::PeerCancel:
        case Kind::PeerReject:
        case Kind::PeerFail:
        case Kind::PeerComplete:
        case Kind::PeerQuery:
            onPeerControl(e, out);
            break;
        case Kind::PeerResumeFrom:
            onResumeFrom(e, out);
            break;
        case Kind::OfferRefused:
            if (!terminal()) {
                failReason_ = e.failReason;
                detail_ = "refused by the receiving device: " + e.detail;
                peerDetail_ = detail_;
                enter(TransferState::Failed, out);
            }
            break;
        case Kind::Sent:
        case Kind::Received:
        case Kind::ResumeReady:
        case Kind::AllVerified:
        case Kind::SinkSettled:
        case Kind::PeerReceived:
            onProgress(e, out);
            break;
        case Kind::CancelTimeout:
            if (cancelling_ && !terminal()) {
                endCancelled(CancelReason::BySender, false, e.linkUp, out);
                awaitsEnd_ = true;
            }
            break;
        case Kind::Failed:
            fail(e.failReason, e.detail, e.peerDetail, e.linkUp, out);
            break;
        case Kind::LinkLost:
        case Kind::LinkBack:
            onLink(e, out);
            break;
    }
    return out;
}

void TransferMachine::onCommand(const TransferEvent& e, TransferStep& out) {
    const bool waitsForAnswer = state_ == TransferState::Pending && !accepting_;
    switch (e.kind) {
        case Kind::Accept:
            if (!waitsForAnswer) {
                out.result = invalid("transfer is not waiting for an answer");
                return;
            }
            accepting_ = true;
            return;
        case Kind::Accepted:
            if (state_ != TransferState::Pending) {
                out.result = invalid("transfer is not waiting for an answer");
                return;
            }
            accepting_ = false;
            accepted_ = true;
            if (!e.linkUp) {
                // The sender went away meanwhile: it goes on once the link is back.
                enter(TransferState::Paused, out);
                return;
            }
            startRun(false, out);
            return;
        case Kind::Reject:
            if (!waitsForAnswer) {
                out.result = invalid("transfer is not waiting for an answer");
                return;
            }
            cancelReason_ = CancelReason::ReceiverRejected;
            enter(TransferState::Cancelled, out);
            notifyPeer(Notice::Reject, e.linkUp, out);
            return;
        case Kind::Cancel:
            if (terminal()) {
                out.result = invalid("transfer has already ended");
                return;
            }
            if (cancelling_) {
                return;
            }
            if (dir_ == Direction::Receive) {
                cancelHere(CancelReason::ByReceiver, e.linkUp, out);
            } else if (e.linkUp) {
                // The receiver answers CANCEL, or COMPLETE when every file was
                // already verified there; without an answer in time the cancel stands.
                cancelling_ = true;
                cancelReason_ = CancelReason::BySender;
                add(out, A::StopPump);
                out.actions.push_back(notice(Notice::Cancel));
                add(out, A::StartCancelTimer);
            } else {
                cancelReason_ = CancelReason::BySender;
                enter(TransferState::Cancelled, out);
                owesNotice_ = true;
                awaitsEnd_ = true;
            }
            return;
        default:
            break;
    }
    if (cancelling_) {
        out.result = invalid("transfer is being cancelled");
        return;
    }
    if (e.kind == Kind::Pause) {
        if (state_ == TransferState::Paused && pauseReason_ == PauseReason::Manual) {
            return;
        }
        if (state_ != TransferState::Transferring && state_ != TransferState::Paused) {
            out.result = invalid("transfer is not running");
            return;
        }
        pauseBy(mySide(), out);
        out.actions.push_back(notice(Notice::Pause));
        return;
    }
    // Resume
    if (state_ == TransferState::Transferring) {
        return;
    }
    if (state_ != TransferState::Paused) {
        out.result = invalid("transfer is not paused");
        return;
    }
    if (!e.linkUp) {
        // Waits for the peer; goes on by itself once connected.
        if (pauseReason_ == PauseReason::Manual) {
            pauseReason_ = PauseReason::Unknown;
            pausedBy_ = Side::None;
            enter(TransferState::Paused, out);
        }
        add(out, A::Redial);
        return;
    }
    if (dir_ == Direction::Receive) {
        const bool overSenderPause =
            pauseReason_ == PauseReason::Manual && pausedBy_ == Side::Sender;
        startRun(true, out);
        overridingSenderPause_ = overSenderPause;
    } else {
        enter(TransferState::Transferring, out);
        out.actions.push_back(notice(Notice::Resume));
    }
}

void TransferMachine::onPeerControl(const TransferEvent& e, TransferStep& out) {
    if (terminal()) {
        if (awaitsEnd_) {
            takeReceiversEnd(e, out);
        } else if (e.kind == Kind::PeerQuery || e.kind == Kind::PeerResume) {
            out.actions.push_back(notice(endNotice()));
        }
        return;
    }
    switch (e.kind) {
        case Kind::PeerPause:
            if (overridingSenderPause_ && state_ == TransferState::Transferring) {
                break;  // the sender's pause, told again: the coming ResumeFrom overrides it
            }
            // A sender still waiting for the first ResumeFrom hears PAUSE when the
            // receiver accepted and paused before its sink asked for data.
            if (!cancelling_ &&
                (state_ == TransferState::Transferring ||
                 (state_ == TransferState::Paused && pauseReason_ != PauseReason::Manual) ||
                 (dir_ == Direction::Send && state_ == TransferState::Pending))) {
                pauseBy(peerSide(), out);
            }
            break;
        case Kind::PeerResume:
            if (dir_ == Direction::Receive && state_ == TransferState::Paused && !cancelling_) {
                startRun(true, out);
            }
            break;
        case Kind::PeerCancel: {
            // The sender's own cancel comes back as the receiver's answer.
            CancelReason reason = e.cancelReason;
            if (reason != CancelReason::BySender && reason != CancelReason::ByReceiver) {
                reason =
                    peerSide() == Side::Sender ? CancelReason::BySender : CancelReason::ByReceiver;
            }
            if (dir_ == Direction::Receive) {
                if (!cancelling_) {  // the first cancel stands
                    cancelHere(reason, e.linkUp, out);
                }
            } else {
                cancelReason_ = reason;
                enter(TransferState::Cancelled, out);
            }
            break;
        }
        case Kind::PeerReject:
            if (dir_ == Direction::Send) {
                cancelReason_ = CancelReason::ReceiverRejected;
                enter(TransferState::Cancelled, out);
            }
            break;
        case Kind::PeerFail:
            failReason_ = e.failReason;
            detail_ = "failed on the other device: " + e.detail;
            peerDetail_ = detail_;
            enter(TransferState::Failed, out);
            break;
        case Kind::PeerComplete:
            if (dir_ == Direction::Send) {
                bytesDone_ = total_;
                enter(TransferState::Completed, out);
            }
            break;
        case Kind::PeerQuery:
            // The sender asks to go on, so a pause of its that this side holds is
            // one it no longer has (resumed while away, or lost in a restart).
            if (dir_ == Direction::Receive && state_ == TransferState::Paused &&
                pauseReason_ == PauseReason::Manual && pausedBy_ == Side::Sender && !cancelling_) {
                startRun(false, out);
            }
            break;  // a query of a running transfer: the answer comes as it goes on
        default:
            break;
    }
}

void TransferMachine::onResumeFrom(const TransferEvent& e, TransferStep& out) {
    if (terminal()) {
        if (state_ != TransferState::Completed) {
            notifyPeer(state_ == TransferState::Cancelled ? Notice::Cancel : Notice::Fail, e.linkUp,
                       out);
        }
        return;
    }
    if (cancelling_ || !takesRun(e.run)) {
        return;  // the receiver answers the cancel next; or a stale ask
    }
    if (state_ == TransferState::Paused && pauseReason_ == PauseReason::Manual &&
        pausedBy_ == Side::Sender && !e.userResume) {
        out.actions.push_back(notice(Notice::Pause));
        return;
    }
    const size_t n = sizes_.size();
    if (e.fileIndex > n || (e.fileIndex == n && e.offset != 0) ||
        (e.fileIndex < n && e.offset > sizes_[e.fileIndex]) ||
        (e.end != 0 && (e.fileIndex == n || e.end <= e.offset || e.end > sizes_[e.fileIndex]))) {
        const std::string why = "receiver asked for a position outside the files";
        fail(FailReason::Unknown, why, why, e.linkUp, out);
        return;
    }
    add(out, A::StopPump);
    run_ = e.run;
    runTaken_ = true;
    // Bytes mended again count as done already.
    mending_ = e.end != 0;
    uint64_t resent = 0;
    if (!mending_) {
        bytesDone_ = e.offset;
        for (size_t i = 0; i < e.fileIndex; ++i) {
            bytesDone_ += sizes_[i];
        }
        resent = sent_ > bytesDone_ ? sent_ - bytesDone_ : 0;
    }
    sent_ = bytesDone_;
    claimed_ = bytesDone_;
    enter(TransferState::Transferring, out);
    if (e.fileIndex == n) {
        return;  // nothing left to send; the receiver completes
    }
    TransferAction start{A::StartPump};
    start.run = run_;
    start.fileIndex = e.fileIndex;
    start.offset = e.offset;
    start.end = e.end;
    start.resent = resent;
    out.actions.push_back(start);
}

void TransferMachine::onProgress(const TransferEvent& e, TransferStep& out) {
    switch (e.kind) {
        case Kind::Sent:
            // Frames already on their way when the pump stopped count too:
            // the receiver may confirm them.
            if (!terminal() && !mending_) {
                sent_ += e.bytes;
                confirmUpTo(claimed_, out);
            }
            break;
        case Kind::PeerReceived:
            if (dir_ == Direction::Send && !terminal() && e.run == run_) {
                confirmUpTo(e.bytes, out);
            }
            break;
        case Kind::Received:
            if (!terminal()) {
                bytesDone_ = e.bytes;
                // Data already on its way lands after a pause too: both sides show it.
                if (state_ == TransferState::Transferring || state_ == TransferState::Paused) {
                    add(out, A::ReportProgress);
                    add(out, A::ConfirmReceived);
                }
                add(out, A::FlushFilesDone);
            }
            break;
        case Kind::ResumeReady: {
            if (e.run != run_ || state_ != TransferState::Transferring) {
                break;  // an older run, or paused meanwhile
            }
            bytesDone_ = e.bytes;
            if (e.fileIndex >= sizes_.size()) {
                complete(e.linkUp, out);
                break;
            }
            if (!e.linkUp) {
                break;
            }
            if (e.end != 0) {
                // Frames of the run before (of later files) are dropped from now on.
                TransferAction repair{A::RepairRun};
                repair.run = ++run_;
                out.actions.push_back(repair);
            }
            TransferAction ask{A::SendResumeFrom};
            ask.run = run_;
            ask.fileIndex = e.fileIndex;
            ask.offset = e.offset;
            ask.end = e.end;
            ask.userResume = std::exchange(userResumePending_, false);
            overridingSenderPause_ = false;
            out.actions.push_back(ask);
            TransferAction report{A::ReportProgress};
            report.force = true;
            out.actions.push_back(report);
            break;
        }
        case Kind::AllVerified:
            complete(e.linkUp, out);
            break;
        case Kind::SinkSettled:
            if (terminal()) {
                break;
            }
            if (e.allDone) {
                complete(e.linkUp, out);
            } else {
                endCancelled(settleReason_, true, e.linkUp, out);
            }
            break;
        default:
            break;
    }
}

// Sender: what the receiver has, as far as it was sent in this run. A claim
// beyond that waits for the bytes sent that make it true.
void TransferMachine::confirmUpTo(uint64_t claimed, TransferStep& out) {
    claimed_ = std::max(claimed_, claimed);
    const uint64_t confirmed = std::min(claimed_, sent_);
    if (confirmed <= bytesDone_) {
        return;
    }
    bytesDone_ = confirmed;
    if (state_ == TransferState::Transferring || state_ == TransferState::Paused) {
        add(out, A::ReportProgress);
    }
}

void TransferMachine::onLink(const TransferEvent& e, TransferStep& out) {
    if (e.kind == Kind::LinkLost) {
        runTaken_ = false;
        if (terminal()) {
            return;
        }
        if (cancelling_) {
            // The sender cannot wait for an answer now; the receiver learns
            // of the cancel when the peer is back.
            if (dir_ == Direction::Send) {
                endCancelled(CancelReason::BySender, false, false, out);
                owesNotice_ = true;
                awaitsEnd_ = true;
            }
            return;
        }
        if (state_ == TransferState::Transferring) {
            add(out, A::StopPump);
            pauseReason_ = PauseReason::Unknown;
            pausedBy_ = Side::None;
            enter(TransferState::Paused, out);
        }
        return;
    }
    // The peer is (back) connected: bring both sides in line.
    if (awaitsEnd_) {
        // The cancel again for a receiver still running it, and the question
        // for one that ended it: either answers with its end.
        owesNotice_ = false;
        out.actions.push_back(notice(Notice::Cancel));
        out.actions.push_back(notice(Notice::Query));
        return;
    }
    if (owesNotice_) {
        owesNotice_ = false;
        out.actions.push_back(notice(endNotice()));
        return;
    }
    if (dir_ == Direction::Send && state_ == TransferState::Pending) {
        add(out, A::SendOffer);
    }
    if (dir_ == Direction::Send) {
        add(out, A::SendPreviews);  // after the offer, so that the receiver knows the transfer
    }
    if (state_ != TransferState::Paused || cancelling_) {
        return;
    }
    if (pauseReason_ == PauseReason::Manual) {
        if (pausedBy_ == mySide()) {
            out.actions.push_back(notice(Notice::Pause));
        } else if (dir_ == Direction::Receive) {
            // The sender tells its pause again; one that no longer has the
            // transfer answers with its end.
            out.actions.push_back(notice(Notice::Query));
        }
    } else if (dir_ == Direction::Receive) {
        startRun(false, out);
    } else {
        // The receiver resumes it, unless it ended there meanwhile.
        out.actions.push_back(notice(Notice::Query));
    }
}

// ---- transitions ------------------------------------------------------------

void TransferMachine::enter(TransferState state, TransferStep& out) {
    state_ = state;
    if (state != TransferState::Transferring) {
        overridingSenderPause_ = false;
    }
    if (state != TransferState::Paused) {
        pausedBy_ = Side::None;
        pauseReason_ = PauseReason::Unknown;
    }
    if (isTerminal(state)) {
        cancelling_ = false;
        accepting_ = false;
        if (dir_ == Direction::Send) {
            if (state != TransferState::Completed) {
                add(out, A::ClearPreviews);
            }
            add(out, A::StopCancelTimer);
            add(out, A::StopPump);
        } else if (accepted_) {
            TransferAction release{A::ReleaseSink};
            release.abort = state != TransferState::Completed;
            out.actions.push_back(release);
            accepted_ = false;
        }
    }
    TransferAction notify{A::NotifyState};
    StateChange& c = notify.change;
    c.direction = dir_;
    c.state = state;
    c.pausedBy = pausedBy_;
    c.pauseReason = pauseReason_;
    c.cancelReason = cancelReason_;
    c.failReason = failReason_;
    c.bytesDone = bytesDone_;
    c.bytesTotal = total_;
    c.detail = detail_;
    out.actions.push_back(std::move(notify));
}

TransferAction TransferMachine::notice(Notice n) const {
    TransferAction a{A::SendNotice};
    a.notice = n;
    if (n == Notice::Fail) {
        a.failReason = failReason_;
        a.detail = peerDetail_;
    }
    if (n == Notice::Cancel) {
        a.cancelReason = cancelReason_;
    }
    return a;
}

// Tells the peer about an end it caused here, now or when it is back.
void TransferMachine::notifyPeer(Notice n, bool linkUp, TransferStep& out) {
    if (linkUp) {
        out.actions.push_back(notice(n));
    } else {
        owesNotice_ = true;
    }
}

Notice TransferMachine::endNotice() const {
    if (state_ == TransferState::Completed) {
        return Notice::Complete;
    }
    if (state_ == TransferState::Cancelled) {
        return cancelReason_ == CancelReason::ReceiverRejected ? Notice::Reject : Notice::Cancel;
    }
    return Notice::Fail;
}

void TransferMachine::fail(FailReason reason, const std::string& detail,
                           const std::string& peerDetail, bool linkUp, TransferStep& out) {
    if (terminal()) {
        return;
    }
    failReason_ = reason;
    detail_ = detail;
    peerDetail_ = peerDetail;
    enter(TransferState::Failed, out);
    notifyPeer(Notice::Fail, linkUp, out);
}

// Receiver: a new run from whatever is on disk.
void TransferMachine::startRun(bool userResume, TransferStep& out) {
    ++run_;
    if (userResume) {
        userResumePending_ = true;
    }
    enter(TransferState::Transferring, out);
    if (accepted_) {
        TransferAction start{A::StartRun};
        start.run = run_;
        out.actions.push_back(start);
    }
}

void TransferMachine::complete(bool linkUp, TransferStep& out) {
    if (terminal()) {
        return;
    }
    TransferAction flush{A::FlushFilesDone};
    flush.force = true;
    out.actions.push_back(flush);
    bytesDone_ = total_;
    enter(TransferState::Completed, out);
    notifyPeer(Notice::Complete, linkUp, out);
}

// Sender, cancelled here without the receiver's answer: the end the
// receiver reports is the transfer's (what its disk holds decides).
void TransferMachine::takeReceiversEnd(const TransferEvent& e, TransferStep& out) {
    switch (e.kind) {
        case Kind::PeerComplete:
            bytesDone_ = total_;
            reviseEnd(TransferState::Completed, out);
            break;
        case Kind::PeerCancel:
            if (e.cancelReason == CancelReason::ByReceiver) {
                cancelReason_ = e.cancelReason;
                reviseEnd(TransferState::Cancelled, out);
            }
            awaitsEnd_ = false;
            break;
        case Kind::PeerFail:
            // A receiver without the transfer has no end to tell.
            if (e.detail != kUnknownTransfer) {
                failReason_ = e.failReason;
                detail_ = "failed on the other device: " + e.detail;
                peerDetail_ = detail_;
                reviseEnd(TransferState::Failed, out);
            }
            awaitsEnd_ = false;
            break;
        case Kind::PeerQuery:
        case Kind::PeerResume:
            out.actions.push_back(notice(endNotice()));
            break;
        default:
            break;
    }
}

void TransferMachine::reviseEnd(TransferState state, TransferStep& out) {
    awaitsEnd_ = false;
    enter(state, out);
    out.actions.back().change.revisesEnd = true;
}

void TransferMachine::endCancelled(CancelReason reason, bool tellPeer, bool linkUp,
                                   TransferStep& out) {
    cancelReason_ = reason;
    enter(TransferState::Cancelled, out);
    if (tellPeer) {
        notifyPeer(Notice::Cancel, linkUp, out);
    }
}

// Receiver: data already handed to the sink is settled first; when it turns
// out complete the transfer completes, otherwise it is cancelled and the
// partial file removed. Either way the sender is told.
void TransferMachine::cancelHere(CancelReason reason, bool linkUp, TransferStep& out) {
    if (!accepted_) {
        endCancelled(reason, true, linkUp, out);
        return;
    }
    cancelling_ = true;
    settleReason_ = reason;
    add(out, A::SettleSink);
}

void TransferMachine::pauseBy(Side side, TransferStep& out) {
    if (dir_ == Direction::Send) {
        add(out, A::StopPump);
    }
    pauseReason_ = PauseReason::Manual;
    pausedBy_ = side;
    enter(TransferState::Paused, out);
    if (dir_ == Direction::Receive) {
        // Before the pause notice: the sender pauses at the count shown here.
        TransferAction confirm{A::ConfirmReceived};
        confirm.force = true;
        out.actions.push_back(confirm);
    }
}

}  // namespace plimo::net
