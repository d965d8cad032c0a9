/*
 * Handles what arrives from peers. onMessage drops pings, reads offers off the hub with readOffer
 * and sends everything else to message on the hub, which dispatches by frame kind. Each handler
 * looks the transfer up and checks that it belongs to the sending peer and runs the expected
 * direction, then turns the frame into a TransferEvent for runner_ or a call to an observer
 * through emit. Clipboard texts, offers and pending previews are charged to per-peer ledgers, and
 * offers also meet pending and size caps. Questions about transfers not run here queue in lookups_
 * and are answered one at a time from the lookup thread.
 */
#include <unistd.h>

#include <algorithm>

#include "net/manifest_wire.h"
#include "net/peer_network_impl.h"
#include "net/peer_text.h"

// The connections' side of PeerNetwork::Impl: peers coming and going, and
// the frames they send.

namespace plimo::net {

namespace {

void refuse(const std::shared_ptr<Connection>& conn, uint64_t transferId, const std::string& reason,
            bool busy = false) {
    peer::Frame f;
    f.mutable_offerrefused()->set_transferid(transferId);
    f.mutable_offerrefused()->set_reason(reason);
    f.mutable_offerrefused()->set_busy(busy);
    conn->reply(f);
}

// What a peer is told about a transfer this network does not run.
peer::Frame endedAnswer(uint64_t transferId, const std::optional<StateChange>& end) {
    // A Cancelled end with ReceiverRejected is told as REJECT and other cancels as CANCEL with the
    // reason number; no recorded end at all is told as FAIL with kUnknownTransfer.
    peer::Frame f;
    auto* control = f.mutable_control();
    control->set_transferid(transferId);
    if (end && end->state == TransferState::Completed) {
        control->set_action(peer::Control::COMPLETE);
    } else if (end && end->state == TransferState::Cancelled) {
        control->set_action(end->cancelReason == CancelReason::ReceiverRejected
                                ? peer::Control::REJECT
                                : peer::Control::CANCEL);
        control->set_cancelreason(static_cast<int32_t>(end->cancelReason));
    } else if (end && end->state == TransferState::Failed) {
        control->set_action(peer::Control::FAIL);
        control->set_failreason(static_cast<int32_t>(end->failReason));
        control->set_detail("the transfer had failed");
    } else {
        control->set_action(peer::Control::FAIL);
        control->set_detail(kUnknownTransfer);
    }
    return f;
}

}  // namespace

void PeerNetwork::Impl::onMessage(const std::shared_ptr<Connection>& conn, peer::Frame& frame) {
    // Pings end here, before any hub work.
    if (frame.body_case() == peer::Frame::kPing) {
        return;
    }
    if (frame.body_case() == peer::Frame::kOffer) {
        // What takes a while with many files is done before the hub: the
        // offer's size, its checks and the transfer it would make.
        onHub([this, conn, offer = readOffer(conn->peerId(), *frame.mutable_offer())]() mutable {
            onOffer(conn, std::move(offer));
        });
        return;
    }
    onHub([this, conn, frame = std::move(frame)]() mutable { message(conn, frame); });
}

void PeerNetwork::Impl::message(const std::shared_ptr<Connection>& conn, peer::Frame& frame) {
    const std::string& peerId = conn->peerId();
    switch (frame.body_case()) {
        case peer::Frame::kDeviceUpdate:
            onDeviceUpdate(peerId, frame.deviceupdate());
            break;
        case peer::Frame::kClipboard: {
            const size_t bytes = frame.clipboard().text().size();
            // Texts over maxClipboardBytes are dropped before the ledger is charged, so they do
            // not use up the peer's allowance.
            if (bytes > opts_.maxClipboardBytes) {
                refused(peerId, LogLevel::Warn,
                        "[PeerNetwork] clipboard text of " + std::to_string(bytes) +
                            " bytes from " + peerId + " dropped: longer than " +
                            std::to_string(opts_.maxClipboardBytes));
                break;
            }
            // Each accepted text charges the peer's ledger one item and its byte count, with a
            // separate allowance for known peers.
            if (!clipboardLedger_.charge(peerId, known(peerId), 1, bytes, clockNow())) {
                refused(
                    peerId, LogLevel::Warn,
                    "[PeerNetwork] too many clipboard texts for now, dropped one from " + peerId);
                break;
            }
            std::string text = peerText(frame.clipboard().text());
            int64_t ts = frame.clipboard().timestampms();
            emit([this, peerId, text = std::move(text), ts] {
                if (obs_.clipboardReceived) {
                    obs_.clipboardReceived(peerId, text, ts);
                }
            });
            break;
        }
        case peer::Frame::kOfferRefused:
            onOfferRefused(peerId, frame.offerrefused());
            break;
        case peer::Frame::kResumeFrom:
            onResumeFrom(conn, frame.resumefrom());
            break;
        case peer::Frame::kFilesDone:
            onFilesDone(peerId, frame.filesdone());
            break;
        case peer::Frame::kControl:
            onControl(conn, frame.control());
            break;
        case peer::Frame::kPreview:
            onPreview(peerId, *frame.mutable_preview());
            break;
        case peer::Frame::kReceivedUpTo:
            onReceivedUpTo(peerId, frame.receivedupto());
            break;
        case peer::Frame::kChunkDigestsAsked:
            onChunkDigestsAsked(conn, frame.chunkdigestsasked());
            break;
        case peer::Frame::kChunkDigests:
            onChunkDigests(peerId, *frame.mutable_chunkdigests());
            break;
        default:
            break;  // pings, and kinds from newer versions
    }
}

void PeerNetwork::Impl::onDeviceUpdate(const std::string& peerId, const peer::DeviceUpdate& u) {
    // Updates from a peer with no entry are ignored.
    PeerEntry* p = peers_.find(peerId);
    if (!p) {
        return;
    }
    PeerInfo& info = p->info;
    const std::string deviceName = peerText(u.devicename(), 256);
    const std::string userName = peerText(u.username(), 256);
    const std::string appVersion = peerText(u.appversion(), 64);
    // Fields are compared after the same peerText pass used for storing, so an update repeating
    // the hello changes nothing and reports nothing.
    if (deviceName == info.deviceName && userName == info.userName &&
        u.platform() == info.platform && appVersion == info.appVersion) {
        return;  // as its hello said
    }
    info.deviceName = deviceName;
    info.userName = userName;
    info.platform = u.platform();
    info.appVersion = appVersion;
    // Each change is a write and a read of the device table for the store:
    // a peer that keeps renaming itself is told once per interval.
    p->infoHeld = true;
    infoHeld_.insert(peerId);
    tellHeldInfo(peerId);
}

// Reports a peer's held info unless it was reported within deviceUpdateInterval; now forces the
// report, and a default infoToldAt means it was never reported, so the first change goes out at
// once.
void PeerNetwork::Impl::tellHeldInfo(const std::string& peerId, bool now) {
    PeerEntry* p = peers_.find(peerId);
    if (!p || !p->infoHeld) {
        infoHeld_.erase(peerId);
        return;
    }
    const auto at = clockNow();
    // With a 10 s interval, a report at 0 s and a rename at 3 s, the rename stays held and the
    // sweep reports it once 10 s have passed.
    if (!now && p->infoToldAt != std::chrono::steady_clock::time_point{} &&
        at - p->infoToldAt < opts_.deviceUpdateInterval) {
        return;  // the sweep tells it once the interval is over
    }
    p->infoHeld = false;
    p->infoToldAt = at;
    infoHeld_.erase(peerId);
    emit([this, info = p->info] {
        if (obs_.peerInfoChanged) {
            obs_.peerInfoChanged(info);
        }
    });
}

// Runs off the hub and only measures and builds; every decision is left to onOffer.
PeerNetwork::Impl::ReadOffer PeerNetwork::Impl::readOffer(const std::string& peerId,
                                                          peer::Offer& offer) const {
    ReadOffer out;
    out.transferId = offer.transferid();
    out.senderTimestampMs = offer.sendertimestampms();
    const uint64_t offerBytes = offer.ByteSizeLong();
    Manifest manifest;
    out.wellFormed = offerToManifest(std::move(offer), manifest, out.reason);
    uint64_t coverBytes = 0;
    for (const auto& item : manifest.items) {
        coverBytes += item.coverBytes.size();
    }
    // listBytes is the offer's encoded size minus its cover images, held at zero if the covers add
    // up to more than the offer.
    out.listBytes = offerBytes - std::min<uint64_t>(coverBytes, offerBytes);
    out.entries = manifest.files.size() + manifest.directories.size() + manifest.items.size();
    // The Transfer is built only for a well-formed offer within the larger of the two entry caps,
    // so an offer over both leaves it null, and onOffer's entry check refuses it before t is used.
    if (out.wellFormed &&
        out.entries <= std::max(opts_.maxKnownOfferEntries, opts_.maxStrangerOfferEntries)) {
        // Covers are trimmed to the pending preview budget and item count; the bytes kept become
        // the offer's starting preview charge.
        out.previewBytes =
            keepCoversWithin(manifest, opts_.pendingPreviewBudget, opts_.maxPreviewedItems);
        std::vector<uint64_t> sizes = fileSizesOf(manifest);
        out.transfer =
            std::make_shared<Transfer>(out.transferId, peerId, Direction::Receive,
                                       std::make_shared<const Manifest>(std::move(manifest)),
                                       TransferMachine(Direction::Receive, std::move(sizes)));
    }
    return out;
}

void PeerNetwork::Impl::onOffer(const std::shared_ptr<Connection>& conn, ReadOffer offer) {
    const std::string& peerId = conn->peerId();
    const uint64_t transferId = offer.transferId;
    const uint64_t entries = offer.entries;
    const uint64_t listBytes = offer.listBytes;
    std::shared_ptr<Transfer> t = std::move(offer.transfer);
    if (!offer.wellFormed) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] offer " + std::to_string(transferId) + " from " + peerId +
                    " refused: " + offer.reason);
        refuse(conn, transferId, offer.reason);
        return;
    }
    // The same id from the same peer, still incoming, is a repeat after a reconnect and is
    // ignored; any other clash is refused.
    if (auto existing = transfers_.find(transferId)) {
        if (existing->peerId != peerId || existing->dir != Direction::Receive) {
            refuse(conn, transferId, "transfer id already used");
        }
        return;  // the same offer again after a reconnect
    }
    if (transfers_.wasLetGo(transferId)) {
        return;  // the same offer again after it ended here
    }
    const bool isKnown = known(peerId);
    const TransferTable::Pending pending =
        transfers_.pendingOffers(peerId, [this](const std::string& p) { return known(p); });
    // Strangers share the cap in all; known peers have room beyond it.
    const bool full = isKnown ? pending.all >= opts_.maxPendingOffers + opts_.knownPendingOfferRoom
                              : pending.fromStrangers >= opts_.maxPendingOffers;
    if (pending.fromPeer >= opts_.maxPendingOffersPerPeer || full) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] too many pending offers, refused one from " + peerId);
        refuse(conn, transferId, "too many pending offers", true);
        return;
    }
    // Known peers have their own entry cap; strangers also face a cap on list bytes.
    if (entries > (isKnown ? opts_.maxKnownOfferEntries : opts_.maxStrangerOfferEntries) ||
        (!isKnown && listBytes > opts_.maxStrangerOfferBytes)) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] offer " + std::to_string(transferId) + " from " + peerId +
                    " refused: too large (" + std::to_string(entries) + " entries, " +
                    std::to_string(listBytes) + " bytes)");
        refuse(conn, transferId, "offer too large", true);
        return;
    }
    // The ledger is charged one offer, its list and kept preview bytes, and its entry count, and
    // only after every cap has passed.
    if (!offerLedger_.charge(peerId, isKnown, 1, listBytes + offer.previewBytes, clockNow(),
                             entries)) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] too many offers for now, refused one from " + peerId);
        refuse(conn, transferId, "too many offers, try again later", true);
        return;
    }
    t->pendingPreviewBytes = offer.previewBytes;
    t->senderTimestampMs = offer.senderTimestampMs;
    transfers_.add(t);
    logLine(LogLevel::Info, "[PeerNetwork] offer received, transferId=" + std::to_string(t->id) +
                                " from " + peerId);
    // The answer callback holds only a weak reference, so an unanswered offer does not keep a
    // closed connection alive.
    std::weak_ptr<Connection> weakConn = conn;
    emit([this, t, weakConn] {
        if (!obs_.incomingOffer) {
            return;
        }
        obs_.incomingOffer(
            t->peerId, t->id, t->manifest, t->senderTimestampMs,
            [this, t, weakConn, gate = answers_](bool keep) {
                if (keep) {
                    return;
                }
                std::lock_guard open(gate->mutex);
                if (gate->open) {
                    onHub([this, t, weakConn] { refuseUnansweredOffer(t, weakConn); });
                }
            });
    });
    // The saved record is written after the observer's task has been emitted, with an empty
    // SavedTransfer.
    transfers_.save(*t, {});
}

void PeerNetwork::Impl::refuseUnansweredOffer(const std::shared_ptr<Transfer>& t,
                                              const std::weak_ptr<Connection>& weakConn) {
    // Only a transfer still pending and actually removed here is refused, so an offer accepted or
    // ended meanwhile is left alone.
    if (t->machine.state() == TransferState::Pending && transfers_.remove(t)) {
        if (auto c = weakConn.lock()) {
            refuse(c, t->id, "refused by the receiving device");
        }
    }
}

void PeerNetwork::Impl::onOfferRefused(const std::string& peerId, const peer::OfferRefused& m) {
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Send) {
        return;
    }
    TransferEvent e{TransferEvent::Kind::OfferRefused};
    e.detail = peerText(m.reason(), 200);
    // A busy refusal becomes ReceiverBusy and any other becomes Unknown; the reason text is passed
    // through peerText with a limit of 200.
    e.failReason = m.busy() ? FailReason::ReceiverBusy : FailReason::Unknown;
    runner_.run(t, e);
}

void PeerNetwork::Impl::onResumeFrom(const std::shared_ptr<Connection>& conn,
                                     const peer::ResumeFrom& m) {
    const std::string& peerId = conn->peerId();
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Send) {
        // Only Send is asked about, since a ResumeFrom is meant for the sending side.
        answerUnknown(conn, m.transferid(), {Direction::Send});
        return;
    }
    // Messages come over the peer's main connection. One read from a
    // connection just replaced (or a lane) would start the pump there, and a
    // run older than the one under way was on its way before it: either would
    // send again what the receiver has.
    if (conn != connOf(peerId) || !t->machine.takesRun(m.run())) {
        refused(peerId, LogLevel::Info,
                "[PeerNetwork] transferId=" + std::to_string(t->id) + " stale ResumeFrom of run " +
                    std::to_string(m.run()) + " ignored (" +
                    (conn != connOf(peerId)
                         ? std::string("not the main connection")
                         : "run " + std::to_string(t->machine.run()) + " under way") +
                    ")");
        return;
    }
    TransferEvent e{TransferEvent::Kind::PeerResumeFrom};
    e.fileIndex = m.fileindex();
    e.offset = m.offset();
    e.run = m.run();
    e.end = m.end();
    e.userResume = m.userresume();
    runner_.run(t, e, conn);
    // The resumed run and index are remembered only when the event left this run current, the
    // offset is past 0 and end is 0.
    if (t->machine.run() == m.run() && m.offset() > 0 && m.end() == 0) {
        t->resumedRun = m.run();
        t->resumedIndex = m.fileindex();
    }
}

void PeerNetwork::Impl::onFilesDone(const std::string& peerId, const peer::FilesDone& m) {
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Send) {
        return;
    }
    // One event for the frame; the observer still hears of each file.
    std::vector<std::pair<uint64_t, size_t>> done;
    // File ids not in this transfer are skipped, and a frame with none known emits nothing.
    done.reserve(static_cast<size_t>(m.fileids_size()));
    for (uint64_t fileId : m.fileids()) {
        if (auto index = t->fileIndex.find(fileId)) {
            done.emplace_back(fileId, *index);
        }
    }
    if (done.empty()) {
        return;
    }
    emit([this, id = t->id, manifest = t->manifest, done = std::move(done)] {
        if (!obs_.fileCompleted) {
            return;
        }
        for (const auto& [fileId, index] : done) {
            obs_.fileCompleted(id, Direction::Send, fileId, manifest->files[index].sourcePath, {});
        }
    });
}

// Sender: a flood of these costs a lookup each; frames of transfers not sent
// to this peer are dropped without a word, and the latest count of one is
// taken at most every progressInterval.
void PeerNetwork::Impl::onReceivedUpTo(const std::string& peerId, const peer::ReceivedUpTo& m) {
    auto t = transfers_.find(m.transferid());
    if (!t || t->peerId != peerId || t->dir != Direction::Send) {
        return;
    }
    // takeClaim is given the run with the count, so counts from an older run can be told apart.
    runner_.takeClaim(t, m.run(), m.bytesdone());
}

void PeerNetwork::Impl::onPreview(const std::string& peerId, peer::Preview& m) {
    auto t = transfers_.find(m.transferid());
    // A transfer missing from the table may have ended; onEndedPreview decides what is done with
    // the preview.
    if (!t) {
        onEndedPreview(peerId, m);
        return;
    }
    if (t->peerId != peerId || t->dir != Direction::Receive) {
        return;
    }
    const bool ofFile = t->fileIndex.find(m.fileid()).has_value();
    if (!ofFile || m.image().empty() || m.image().size() > opts_.maxPreviewBytes) {
        refused(peerId, LogLevel::Warn,
                "[PeerNetwork] preview ignored, transferId=" + std::to_string(t->id) +
                    ", fileId=" + std::to_string(m.fileid()));
        return;
    }
    // An offer that ended without being accepted keeps no previews.
    if (!t->accepted && t->machine.state() != TransferState::Pending) {
        // Ended without an accept: nothing of it is kept.
        refused(peerId, LogLevel::Debug,
                "[PeerNetwork] preview of an offer that ended dropped, transferId=" +
                    std::to_string(t->id) + ", fileId=" + std::to_string(m.fileid()));
        return;
    }
    auto& previewed = t->previewedFiles;
    // fresh is found with a linear search; the maxPreviewedItems cap applies only to files not
    // previewed before, so replacements always pass it.
    const bool fresh = std::find(previewed.begin(), previewed.end(), m.fileid()) == previewed.end();
    if (fresh && previewed.size() >= opts_.maxPreviewedItems) {
        refused(peerId, LogLevel::Debug,
                "[PeerNetwork] preview over the count of a transfer dropped, transferId=" +
                    std::to_string(t->id) + ", fileId=" + std::to_string(m.fileid()));
        return;
    }
    if (!t->accepted) {
        // Until the offer is accepted its previews share a small budget.
        if (m.image().size() > opts_.pendingPreviewBudget - t->pendingPreviewBytes ||
            !offerLedger_.charge(peerId, known(peerId), 0, m.image().size(), clockNow())) {
            refused(peerId, LogLevel::Debug,
                    "[PeerNetwork] preview over the budget of a pending offer dropped, "
                    "transferId=" +
                        std::to_string(t->id) + ", fileId=" + std::to_string(m.fileid()));
            return;
        }
        t->pendingPreviewBytes += m.image().size();
    }
    if (fresh) {
        previewed.push_back(m.fileid());
    }
    // The image is moved out of the frame, which is not used again.
    previewReceived(t->id, m.fileid(), std::move(*m.mutable_image()));
}

void PeerNetwork::Impl::onControl(const std::shared_ptr<Connection>& conn, const peer::Control& c) {
    const std::string& peerId = conn->peerId();
    auto t = transfers_.find(c.transferid());
    const bool asks = c.action() == peer::Control::QUERY || c.action() == peer::Control::RESUME;
    // QUERY or RESUME about a transfer not run here, or run here as a sender, gets no event; only
    // a missing transfer is answered through answerUnknown.
    if (asks && (!t || t->dir != Direction::Receive)) {
        // A sender waits for a transfer this side does not run, or a receiver
        // paused by this side asks how it stands (this side's own notice answers).
        if (!t) {
            answerUnknown(conn, c.transferid(), {Direction::Receive, Direction::Send});
        }
        return;
    }
    if (!t || t->peerId != peerId) {
        return;
    }
    using K = TransferEvent::Kind;
    // PeerQuery is only the starting value; every handled action sets its own kind, and unknown
    // actions return.
    TransferEvent e{K::PeerQuery};
    switch (c.action()) {
        case peer::Control::PAUSE:
            e.kind = K::PeerPause;
            break;
        case peer::Control::RESUME:
            e.kind = K::PeerResume;
            break;
        case peer::Control::QUERY:
            e.kind = K::PeerQuery;
            break;
        case peer::Control::CANCEL: {
            e.kind = K::PeerCancel;
            const int32_t r = c.cancelreason();
            // Only BySender and ByReceiver are taken from the peer; every other number,
            // ReceiverRejected included, becomes Unknown.
            e.cancelReason =
                r == static_cast<int32_t>(CancelReason::BySender)     ? CancelReason::BySender
                : r == static_cast<int32_t>(CancelReason::ByReceiver) ? CancelReason::ByReceiver
                                                                      : CancelReason::Unknown;
            break;
        }
        case peer::Control::REJECT:
            e.kind = K::PeerReject;
            break;
        case peer::Control::FAIL: {
            e.kind = K::PeerFail;
            const int32_t r = c.failreason();
            // Numbers from 0 up to ReceiverBusy are taken as they are, anything else as Unknown.
            e.failReason = (r >= 0 && r <= static_cast<int32_t>(FailReason::ReceiverBusy))
                               ? static_cast<FailReason>(r)
                               : FailReason::Unknown;
            e.detail = peerText(c.detail(), 200);
            break;
        }
        case peer::Control::COMPLETE:
            e.kind = K::PeerComplete;
            break;
        default:
            return;  // kinds from newer versions
    }
    runner_.run(t, e);
}

// The peer asked about a transfer not run here: it learns how it ended
// as far as the store knows, or that it is unknown.
void PeerNetwork::Impl::answerUnknown(const std::shared_ptr<Connection>& conn, uint64_t transferId,
                                      std::vector<Direction> sides) {
    // Ids are unique on this device: one that runs here for another peer, or
    // the wrong way, is unknown for this one without asking the store.
    if (!obs_.endedTransfer || transferId == 0 || transfers_.find(transferId)) {
        // Without the endedTransfer observer, or for id 0 or an id running here, the answer is
        // given at once with no store lookup.
        conn->reply(endedAnswer(transferId, std::nullopt));
        return;
    }
    // The first side is asked first; more than one side sets eitherSide, so the lookup tries the
    // other direction too.
    switch (lookups_.add({conn->peerId(), transferId, sides.front(), sides.size() > 1})) {
        case EndedLookups::Added::Full:
            refused(conn->peerId(), LogLevel::Warn,
                    "[PeerNetwork] too many questions about unknown transfers, dropped "
                    "one from " +
                        conn->peerId());
            return;
        case EndedLookups::Added::AlreadyQueued:
            return;  // answered once
        case EndedLookups::Added::Queued:
            break;
    }
    // lookingUp_ keeps a single chain of lookups going; a new question joins the queue while one
    // is under way.
    if (!lookingUp_) {
        lookingUp_ = true;
        lookUpNext();
    }
}

// One question at a time on the lookup thread, peers in turn; the answer
// goes out from the hub.
void PeerNetwork::Impl::lookUpNext() {
    std::optional<EndedLookups::Lookup> lookup = lookups_.next();
    if (!lookup) {
        // An empty queue ends the chain, so the next queued question starts a new one.
        lookingUp_ = false;
        return;
    }
    // The store is asked on the lookup thread and the answer goes back to the hub, which replies
    // only if the peer is still connected and then starts the next lookup.
    asio::post(lookupThreads_.get(), [this, lookup = *lookup] {
        auto end = obs_.endedTransfer(lookup.peerId, lookup.transferId, lookup.dir);
        if (!end && lookup.eitherSide) {
            const Direction other =
                lookup.dir == Direction::Send ? Direction::Receive : Direction::Send;
            end = obs_.endedTransfer(lookup.peerId, lookup.transferId, other);
        }
        onHub([this, peerId = lookup.peerId, transferId = lookup.transferId, end] {
            if (auto conn = connOf(peerId)) {
                conn->reply(endedAnswer(transferId, end));
            }
            lookUpNext();
        });
    });
}

}  // namespace plimo::net
