/*
 * Carries out what the TransferMachine decides. run() stamps the event with the current link
 * state, hands it to the machine, and then performs each returned action in order through host_,
 * the sink and wire frames. Some state changes are held back in heldState: a receiver's
 * Transferring after LinkBack waits until the sender answers, and a Paused after a stall and then
 * a lost link waits stallPause. A receiver's aborting end waits until its sink has ended. Progress
 * reports, confirmations, claim application and files-done flushes are rate limited by intervals_,
 * with later() keeping at most one deferred retry of each kind per transfer.
 */
#include "net/transfer_runner.h"

#include <optional>
#include <utility>

#include "net/manifest_wire.h"

namespace plimo::net {

namespace {

// An unforced FilesDone flush goes out before the progress interval is over once this many
// verified file ids are waiting.
constexpr size_t kFilesDoneBatch = 256;

// Maps each Notice to its wire action one to one; the final return is reached only by a value
// outside the enum.
peer::Control::Action wireAction(Notice n) {
    switch (n) {
        case Notice::Pause:
            return peer::Control::PAUSE;
        case Notice::Resume:
            return peer::Control::RESUME;
        case Notice::Cancel:
            return peer::Control::CANCEL;
        case Notice::Reject:
            return peer::Control::REJECT;
        case Notice::Fail:
            return peer::Control::FAIL;
        case Notice::Complete:
            return peer::Control::COMPLETE;
        case Notice::Query:
            return peer::Control::QUERY;
    }
    return peer::Control::QUERY;
}

}  // namespace

// The caller's linkUp is overwritten with the host's view. A Received event while heldAsked is set
// is the first data answering the ResumeFrom sent with a held state, so the held Transferring is
// told before anything this event produces.
Result TransferRunner::run(const std::shared_ptr<Transfer>& t, TransferEvent event,
                           const std::shared_ptr<Connection>& via) {
    event.linkUp = host_.linkUp(t->peerId);
    if (event.kind == TransferEvent::Kind::Received && t->heldAsked) {
        tellHeld(*t);  // the sender's first bytes of the run asked for
    }
    TransferStep step = t->machine.handle(event);
    // A receiver's end reaches the observer once the files verified before
    // it have their names: the store then neither lists a file that is not
    // there nor removes one that it lists. The transfer keeps its sink (and
    // stays live) until then.
    std::shared_ptr<ReceiveSink> ending;
    // The NotifyState that follows an aborting ReleaseSink in the same step is kept here. Any
    // later one replaces it, so only the last is told.
    std::optional<StateChange> end;
    // The run a receiver starts as the link comes back is told once the
    // sender answers it with data: a sender that ended meanwhile answers
    // with its end, which is then told straight after the pause.
    const bool backByLink =
        event.kind == TransferEvent::Kind::LinkBack && t->dir == Direction::Receive;
    // A link found lost as this side went on after its own stall: the peer
    // may have ended the transfer meanwhile, and says so once the link is back.
    const bool lostAfterStall = event.kind == TransferEvent::Kind::LinkLost && event.stalledHere &&
                                intervals_.stallPause > Clock::duration::zero();
    for (const auto& a : step.actions) {
        using K = TransferAction::Kind;
        if (a.kind == K::NotifyState) {
            // The ResumeFrom of this step has not gone out yet, so heldAsked starts false and is
            // set when the SendResumeFrom action comes later in this loop.
            if (backByLink && a.change.state == TransferState::Transferring) {
                t->heldState = a.change;
                t->heldAsked = false;
                continue;
            }
            // The pause is told only if nothing replaces it within stallPause. A peer's end
            // arriving once the link is back clears heldState, at the latest at the terminal check
            // below, so the pause is never shown.
            if (lostAfterStall && a.change.state == TransferState::Paused) {
                t->heldState = a.change;
                t->heldAsked = false;
                host_.at(*t, host_.now() + intervals_.stallPause,
                         [this](const std::shared_ptr<Transfer>& t2) { tellHeldPause(*t2); });
                continue;
            }
            // Any other state change is told now and makes a held one obsolete.
            t->heldState.reset();  // told now, or at the sink's end
            t->heldAsked = false;
        } else if (a.kind == K::SendResumeFrom) {
            // heldAsked is set only when something is held, so the next Received can tell it.
            t->heldAsked = t->heldState.has_value();
        } else if (a.kind == K::RepairRun) {
            tellHeld(*t);  // the sender's chunk digests answered
        }
        // An aborting release is postponed until host_.endSink is done, and the following
        // NotifyState goes into `end` instead of being told. Example: [ReleaseSink abort,
        // NotifyState Cancelled] ends the sink first and tells Cancelled in the callback.
        if (a.kind == K::ReleaseSink && a.abort && t->sink) {
            ending = t->sink;
        } else if (a.kind == K::NotifyState && ending) {
            end = a.change;
        } else {
            act(t, a, via);
        }
    }
    if (t->machine.terminal() || t->machine.cancelling()) {
        t->heldState.reset();  // its end is told instead
        t->heldAsked = false;
    }
    if (ending) {
        // The sink is reset only if it was not replaced meanwhile. The end is told only after
        // that, then the transfer may be let go.
        host_.endSink(ending, [this, t, ending, end] {
            if (t->sink == ending) {
                t->sink.reset();
            }
            if (end) {
                notifyState(*t, *end);
            }
            letGoIfSettled(t);
        });
    }
    // This also covers steps without a postponed sink end; the callback repeats the check after
    // the sink is gone.
    letGoIfSettled(t);
    return step.result;
}

// Any verified file ids still waiting are sent, forced, before the host is told the transfer
// ended.
void TransferRunner::letGoIfSettled(const std::shared_ptr<Transfer>& t) {
    if (t->settled()) {
        flushDone(*t, true);
        host_.ended(t);
    }
}

void TransferRunner::act(const std::shared_ptr<Transfer>& t, const TransferAction& a,
                         const std::shared_ptr<Connection>& via) {
    using K = TransferAction::Kind;
    switch (a.kind) {
        case K::NotifyState:
            notifyState(*t, a.change);
            break;
        case K::SendNotice:
            sendNotice(*t, a);
            break;
        case K::StopPump:
            host_.stopPump(*t);
            break;
        case K::StartPump:
            host_.log(LogLevel::Info,
                      "[PeerNetwork] transferId=" + std::to_string(t->id) + " send from file " +
                          std::to_string(a.fileIndex) + " offset " + std::to_string(a.offset) +
                          (a.end != 0 ? " to " + std::to_string(a.end) : "") + " (run " +
                          std::to_string(a.run) + "), " + std::to_string(a.resent) +
                          " bytes already sent go again");
            host_.startPump(t, via, a.run, a.fileIndex, a.offset, a.end);
            break;
        // Sink actions do nothing once the sink is gone.
        case K::StartRun:
            if (t->sink) {
                t->sink->prepareResume(a.run);
            }
            break;
        case K::SendResumeFrom:
            sendResumeFrom(*t, a);
            break;
        case K::RepairRun:
            if (t->sink) {
                t->sink->repairRun(a.run);
            }
            break;
        case K::SettleSink:
            if (t->sink) {
                host_.settleSink(t);
            }
            break;
        case K::ReleaseSink:
            // The sink stays reachable through releasedSink after the transfer drops it.
            if (t->sink) {
                if (a.abort) {
                    t->sink->abort();
                }
                t->releasedSink = t->sink;
                t->sink.reset();
            }
            break;
        case K::StartCancelTimer:
            host_.log(LogLevel::Info,
                      "[PeerNetwork] cancel asked, transferId=" + std::to_string(t->id));
            host_.startCancelTimer(t);
            break;
        case K::StopCancelTimer:
            if (t->cancelTimer) {
                t->cancelTimer->cancel();
            }
            break;
        case K::ClearPreviews:
            t->unsentPreviews.clear();
            break;
        // With the link down the previews are kept for a later SendPreviews instead of being
        // dropped.
        case K::SendPreviews:
            if (host_.linkUp(t->peerId)) {
                for (const auto& [fileId, image] : t->unsentPreviews) {
                    host_.send(t->peerId, previewFrame(t->id, fileId, image));
                }
                t->unsentPreviews.clear();
            }
            break;
        case K::SendOffer:
            if (host_.linkUp(t->peerId)) {
                peer::Frame f;
                manifestToOffer(*t->manifest, t->id, t->senderTimestampMs, *f.mutable_offer());
                host_.send(t->peerId, f);
            }
            break;
        case K::ReportProgress:
            progress(*t, a.force);
            break;
        case K::FlushFilesDone:
            flushDone(*t, a.force);
            break;
        case K::ConfirmReceived:
            confirm(t, a.force);
            break;
        case K::Redial:
            host_.redial(t->peerId);
            break;
    }
}

// The machine's change has no ids; they are filled in here. Failed is logged as a warning.
void TransferRunner::notifyState(Transfer& t, StateChange c) {
    c.transferId = t.id;
    c.peerId = t.peerId;
    host_.log(c.state == TransferState::Failed ? LogLevel::Warn : LogLevel::Info,
              "[PeerNetwork] transferId=" + std::to_string(t.id) +
                  " state=" + std::to_string(static_cast<int>(c.state)) +
                  (c.detail.empty() ? "" : ", " + c.detail));
    host_.stateChanged(c);
}

// The held state is taken out in every case, but it is told only while the machine is still
// Transferring and not cancelling; otherwise it is dropped.
void TransferRunner::tellHeld(Transfer& t) {
    std::optional<StateChange> held = std::exchange(t.heldState, std::nullopt);
    t.heldAsked = false;
    if (held && t.machine.state() == TransferState::Transferring && !t.machine.cancelling()) {
        notifyState(t, std::move(*held));
    }
}

// This is the stallPause timer's check. If the held state is no longer a Paused, or the machine
// has left Paused, nothing is told and heldState is left as it is.
void TransferRunner::tellHeldPause(Transfer& t) {
    if (t.heldState && t.heldState->state == TransferState::Paused &&
        t.machine.state() == TransferState::Paused) {
        StateChange c = *std::exchange(t.heldState, std::nullopt);
        notifyState(t, std::move(c));
    }
}

// Example with a 500 ms interval: the last report was at 1000 and a call comes at 1200, so one
// report is queued for 1500. When it runs, it passes the interval check. It is dropped if the
// transfer is by then neither Transferring nor Paused.
void TransferRunner::progress(Transfer& t, bool force) {
    const auto now = host_.now();
    if (!force && now - t.lastProgress < intervals_.progress) {
        // Bytes often come in bursts: report the last of a burst once the interval is over.
        later(t, &Transfer::progressQueued, t.lastProgress + intervals_.progress,
              [this](const std::shared_ptr<Transfer>& t2) {
                  const TransferState s = t2->machine.state();
                  if (s == TransferState::Transferring || s == TransferState::Paused) {
                      progress(*t2, false);
                  }
              });
        return;
    }
    t.lastProgress = now;
    host_.progress({t.id, t.dir, t.machine.bytesDone(), t.machine.total()});
}

// `queued` names the Transfer flag guarding this kind of retry. The flag is cleared before `again`
// runs, so `again` may queue a new retry.
void TransferRunner::later(Transfer& t, bool Transfer::*queued, Clock::time_point when,
                           std::function<void(const std::shared_ptr<Transfer>&)> again) {
    if (t.*queued) {
        return;
    }
    t.*queued = true;
    host_.at(t, when, [queued, again = std::move(again)](const std::shared_ptr<Transfer>& t2) {
        t2.get()->*queued = false;
        again(t2);
    });
}

// Receiver: how much is written, at most every confirm interval unless forced.
void TransferRunner::confirm(const std::shared_ptr<Transfer>& t, bool force) {
    // The same (run, bytesDone) is not sent twice. If the send fails, confirmed and lastConfirm
    // stay as they were, so the next call tries again; no retry is queued for it.
    const std::pair<uint32_t, uint64_t> now{t->machine.run(), t->machine.bytesDone()};
    if (t->confirmed == now) {
        return;
    }
    const auto time = host_.now();
    if (!force && time - t->lastConfirm < intervals_.confirm) {
        later(*t, &Transfer::confirmQueued, t->lastConfirm + intervals_.confirm,
              [this](const std::shared_ptr<Transfer>& t2) {
                  if (!t2->machine.terminal()) {
                      confirm(t2, false);
                  }
              });
        return;
    }
    peer::Frame f;
    auto* r = f.mutable_receivedupto();
    r->set_transferid(t->id);
    r->set_run(now.first);
    r->set_bytesdone(now.second);
    if (!host_.send(t->peerId, f)) {
        return;
    }
    t->confirmed = now;
    t->lastConfirm = time;
}

// While a claim waits, a claim of the same run keeps the larger count, and a claim of any other
// run replaces it. Example: waiting (3, 100); then (3, 80) keeps 100, and (4, 10) makes it (4,
// 10).
void TransferRunner::takeClaim(const std::shared_ptr<Transfer>& t, uint32_t run, uint64_t bytes) {
    if (t->claimWaiting && t->claimRun == run) {
        t->claimBytes = std::max(t->claimBytes, bytes);
    } else {
        t->claimRun = run;
        t->claimBytes = bytes;
    }
    t->claimWaiting = true;
    applyClaim(t);
}

// Sender: the receiver's latest count goes to the machine.
void TransferRunner::applyClaim(const std::shared_ptr<Transfer>& t) {
    // At most one PeerReceived per progress interval reaches the machine. A deferred call delivers
    // whatever claim is waiting by then.
    if (!t->claimWaiting) {
        return;
    }
    const auto now = host_.now();
    if (now - t->lastClaim < intervals_.progress) {
        later(*t, &Transfer::claimQueued, t->lastClaim + intervals_.progress,
              [this](const std::shared_ptr<Transfer>& t2) { applyClaim(t2); });
        return;
    }
    t->lastClaim = now;
    t->claimWaiting = false;
    TransferEvent e{TransferEvent::Kind::PeerReceived};
    e.run = t->claimRun;
    e.bytes = t->claimBytes;
    run(t, e);
}

void TransferRunner::sendNotice(Transfer& t, const TransferAction& a) {
    peer::Frame f;
    auto* c = f.mutable_control();
    c->set_transferid(t.id);
    c->set_action(wireAction(a.notice));
    // Fail carries its reason and detail, and Cancel its reason; the other notices carry only the
    // id and action. host_.send's result is not checked.
    if (a.notice == Notice::Fail) {
        c->set_failreason(static_cast<int32_t>(a.failReason));
        c->set_detail(a.detail);
    }
    if (a.notice == Notice::Cancel) {
        c->set_cancelreason(static_cast<int32_t>(a.cancelReason));
    }
    host_.send(t.peerId, f);
}

peer::Frame TransferRunner::previewFrame(uint64_t transferId, uint64_t fileId,
                                         const std::string& image) {
    peer::Frame f;
    f.mutable_preview()->set_transferid(transferId);
    f.mutable_preview()->set_fileid(fileId);
    f.mutable_preview()->set_image(image);
    return f;
}

void TransferRunner::sendResumeFrom(Transfer& t, const TransferAction& a) {
    peer::Frame f;
    auto* r = f.mutable_resumefrom();
    r->set_transferid(t.id);
    r->set_fileindex(a.fileIndex);
    r->set_offset(a.offset);
    r->set_run(a.run);
    r->set_userresume(a.userResume);
    r->set_end(a.end);
    host_.send(t.peerId, f);
}

// An unforced call sends once the batch size is reached or the progress interval has passed. With
// the link down, the ids are cleared without being sent.
void TransferRunner::flushDone(Transfer& t, bool force) {
    if (t.doneIds.empty()) {
        return;
    }
    const auto now = host_.now();
    if (!force && t.doneIds.size() < kFilesDoneBatch && now - t.lastFlush < intervals_.progress) {
        return;
    }
    t.lastFlush = now;
    if (host_.linkUp(t.peerId)) {
        peer::Frame f;
        f.mutable_filesdone()->set_transferid(t.id);
        for (uint64_t id : t.doneIds) {
            f.mutable_filesdone()->add_fileids(id);
        }
        host_.send(t.peerId, f);
    }
    t.doneIds.clear();
}

}  // namespace plimo::net
