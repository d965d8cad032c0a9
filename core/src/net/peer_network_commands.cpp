// The commands of PeerNetwork::Impl: what takes time (encoding, checking,
// making folders) is done in the caller's thread, the rest on the hub, which
// the caller waits for.

#include <future>

#include "net/manifest_wire.h"
#include "net/peer_network_impl.h"

namespace plimo::net {

namespace {

// Wall-clock milliseconds since the epoch, not a steady clock, so values can jump with the system
// time; used for offer and clipboard timestamps.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The result handed to onHubWait as the fallback, and returned directly by acceptOffer's wait loop
// once stopped_ is set.
Result stopped() {
    return {ErrorCode::IoError, "the network has stopped"};
}

}  // namespace

// Checks the arguments and encodes the offer in the caller's thread, then registers and sends it
// on the hub through offerTransfer, and only after a successful send produces the saved record for
// the store.
Result PeerNetwork::Impl::sendOffer(uint64_t transferId, const std::string& peerId,
                                    std::shared_ptr<const Manifest> kept) {
    // Id 0 is refused here; answerUnknown also treats 0 as a transfer that cannot be looked up.
    if (transferId == 0) {
        return {ErrorCode::InvalidArgument, "transfer id 0"};
    }
    if (!kept || kept->items.empty()) {
        return {ErrorCode::InvalidArgument, "nothing to send"};
    }
    const Manifest& manifest = *kept;
    SavedTransfer saved;
    saved.transferId = transferId;
    saved.peerId = peerId;
    saved.direction = Direction::Send;
    // One timestamp is taken and shared by the encoded frame, the saved record and the Transfer,
    // so all three carry the same value.
    saved.senderTimestampMs = nowMs();
    // What takes time with many files is done off the hub, the encoding
    // too: other transfers' frames wait for it.
    Bytes encoded = encodeOfferFrame(manifest, transferId, saved.senderTimestampMs);
    // The encoded offer must fit in maxFrameSize with 16 bytes to spare, so with a maxFrameSize of
    // 1000 an offer encoding to 990 bytes makes 1006 and is refused as TooManyFiles before
    // anything reaches the hub.
    if (encodedMessageSize(encoded) + 16 > opts_.maxFrameSize) {
        return {ErrorCode::InvalidArgument, "too many files in one transfer",
                Refusal::TooManyFiles};
    }
    // `kept` stays: the transfer may end before the save below.
    auto t = std::make_shared<Transfer>(transferId, peerId, Direction::Send, kept,
                                        TransferMachine(Direction::Send, fileSizesOf(manifest)));
    t->senderTimestampMs = saved.senderTimestampMs;
    // The Transfer and the encoded bytes are moved into the hub task; from here the hub owns them
    // and the caller only waits for the Result.
    const Result offered = onHubWait(
        [this, t = std::move(t), encoded = std::move(encoded)]() mutable {
            return offerTransfer(std::move(t), std::move(encoded));
        },
        stopped());
    // A refused offer (duplicate id, peer not connected) returns before any save, so nothing is
    // stored for it.
    if (!offered.ok()) {
        return offered;
    }
    // Encoded once the offer is on its way; a sent offer is saved once, so
    // the save cannot overtake a later one.
    std::string savedBytes = encodeSavedTransfer(saved, manifest);
    // If the transferSavedByCaller hook exists and returns true, it has taken the bytes
    // synchronously; with no hook, or a false return, they go out later through emit to
    // transferSaved instead.
    if (!obs_.transferSavedByCaller ||
        !obs_.transferSavedByCaller(transferId, Direction::Send, savedBytes)) {
        emit([this, transferId, bytes = std::move(savedBytes)] {
            if (obs_.transferSaved) {
                obs_.transferSaved(transferId, Direction::Send, bytes);
            }
        });
    }
    return {};
}

// Runs on the hub. The duplicate-id check comes before the connection check, and the transfer is
// added to the table before its offer is sent, so any reply from the peer finds it.
Result PeerNetwork::Impl::offerTransfer(std::shared_ptr<Transfer> t, Bytes encoded) {
    const uint64_t transferId = t->id;
    if (transfers_.has(transferId)) {
        return {ErrorCode::InvalidArgument, "transfer id already used"};
    }
    auto conn = connOf(t->peerId);
    if (!conn) {
        return {ErrorCode::NotConnected, "device is not connected"};
    }
    // The file count is read before t is moved into the table.
    const size_t files = t->manifest->files.size();
    transfers_.add(std::move(t));
    conn->sendEncoded(std::move(encoded));
    logLine(LogLevel::Info, "[PeerNetwork] offer sent, transferId=" + std::to_string(transferId) +
                                ", files=" + std::to_string(files));
    return {};
}

// The text must fit with 64 bytes to spare under maxFrameSize; the frame and its timestamp are
// built in the caller's thread and only the connection lookup and send happen on the hub.
Result PeerNetwork::Impl::sendClipboardText(const std::string& peerId, const std::string& text) {
    if (text.size() + 64 > opts_.maxFrameSize) {
        return {ErrorCode::InvalidArgument, "text too long"};
    }
    peer::Frame f;
    f.mutable_clipboard()->set_text(text);
    f.mutable_clipboard()->set_timestampms(nowMs());
    return onHubWait(
        [this, peerId, f = std::move(f)]() -> Result {
            auto conn = connOf(peerId);
            if (!conn) {
                return {ErrorCode::NotConnected, "device is not connected"};
            }
            conn->send(f);
            return {};
        },
        stopped());
}

Result PeerNetwork::Impl::sendPreview(uint64_t transferId, uint64_t fileId,
                                      const std::string& image) {
    // A preview must be non-empty and at most maxPreviewBytes, the same bounds onPreview applies
    // on the receiving side.
    if (image.empty() || image.size() > opts_.maxPreviewBytes) {
        return {ErrorCode::InvalidArgument,
                "preview must hold 1 to " + std::to_string(opts_.maxPreviewBytes) + " bytes"};
    }
    return onHubWait(
        [this, transferId, fileId, image]() -> Result {
            auto t = transfers_.find(transferId);
            // A transfer no longer in the table may still be in the ended record; sendEndedPreview
            // decides whether it can take previews.
            if (!t) {
                return sendEndedPreview(transferId, fileId, image);
            }
            if (t->dir != Direction::Send) {
                return {ErrorCode::UnknownTransfer,
                        "no outgoing transfer " + std::to_string(transferId)};
            }
            if (!t->fileIndex.find(fileId)) {
                return {ErrorCode::InvalidArgument, "transfer " + std::to_string(transferId) +
                                                        " has no file " + std::to_string(fileId)};
            }
            const TransferState state = t->machine.state();
            if (state == TransferState::Cancelled || state == TransferState::Failed) {
                return {ErrorCode::InvalidState, "transfer has already ended"};
            }
            // Without a connection the preview is kept in unsentPreviews under its fileId, so a
            // later preview for the same file replaces the earlier one.
            if (auto conn = connOf(t->peerId)) {
                conn->send(TransferRunner::previewFrame(t->id, fileId, image));
            } else {
                t->unsentPreviews[fileId] = image;
            }
            return {};
        },
        stopped());
}

// A completed transfer let go still takes its files' previews, while the
// receiver is connected.
Result PeerNetwork::Impl::sendEndedPreview(uint64_t transferId, uint64_t fileId,
                                           const std::string& image) {
    // Only a completed outgoing transfer qualifies; a cancelled or failed one gives InvalidState,
    // and one that was never outgoing gives UnknownTransfer.
    const TransferTable::Ended* ended = transfers_.ended(transferId);
    if (!ended || ended->dir != Direction::Send) {
        return {ErrorCode::UnknownTransfer, "no outgoing transfer " + std::to_string(transferId)};
    }
    if (!ended->completed) {
        return {ErrorCode::InvalidState, "transfer has already ended"};
    }
    if (!ended->files.contains(fileId)) {
        return {ErrorCode::InvalidArgument, "transfer " + std::to_string(transferId) +
                                                " has no file " + std::to_string(fileId)};
    }
    auto conn = connOf(ended->peerId);
    if (!conn) {
        return {ErrorCode::NotConnected, "receiving device is not connected"};
    }
    conn->send(TransferRunner::previewFrame(transferId, fileId, image));
    return {};
}

// The folders are made on the file threads, off the hub; the transfer
// counts as answered meanwhile.
Result PeerNetwork::Impl::acceptOffer(uint64_t transferId) {
    // Carries the hub's answer back to this thread; transfer is set only when startAccept
    // succeeded, and base is downloadDir_ as read on the hub.
    struct Started {
        Result result;
        std::shared_ptr<Transfer> transfer;
        std::string base;
    };
    Started started = onHubWait(
        [this, transferId]() -> Started {
            auto t = transfers_.find(transferId);
            if (!t || t->dir != Direction::Receive) {
                return {transfers_.notRun(transferId, "no incoming transfer ",
                                          "transfer is not waiting for an answer"),
                        nullptr,
                        {}};
            }
            Result r = startAccept(t);
            return {r, r.ok() ? t : nullptr, downloadDir_};
        },
        Started{stopped(), nullptr, {}});
    // A null transfer means the accept was refused on the hub, and its result is returned
    // unchanged.
    if (!started.transfer) {
        return started.result;
    }
    // targets and the promise are shared pointers so the posted folder task keeps them alive even
    // if this call returns early on stop.
    auto targets = std::make_shared<ReceiveTargets>();
    auto made = std::make_shared<std::promise<Result>>();
    auto result = made->get_future();
    asio::post(fileThreads_.get(), [made, targets, manifest = started.transfer->manifest,
                                    base = started.base, margin = opts_.freeSpaceMargin] {
        made->set_value(prepareReceiveTargets(*manifest, base, margin, *targets));
    });
    // Polls every 100 ms so a stopping network is noticed while folders are made; returning here
    // leaves the file-thread task to finish on its own copies.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (stopped_.load()) {
            return stopped();
        }
    }
    // The folder result and targets are handed back to the hub, where finishAccept either fails
    // the transfer or wires up its sink.
    return onHubWait([this, t = std::move(started.transfer), base = std::move(started.base),
                      r = result.get(), targets] { return finishAccept(t, base, r, *targets); },
                     stopped());
}

Result PeerNetwork::Impl::startAccept(const std::shared_ptr<Transfer>& t) {
    // An offer already being accepted is refused, so a second acceptOffer cannot start a second
    // round of folder making.
    if (t->machine.state() != TransferState::Pending || t->machine.accepting()) {
        return {ErrorCode::InvalidState, "transfer is not waiting for an answer"};
    }
    if (!connOf(t->peerId)) {
        return {ErrorCode::NotConnected, "sending device is not connected"};
    }
    // accepted is set before the folders exist, so the transfer counts as answered while the file
    // threads work.
    t->accepted = true;
    runner_.run(t, {TransferEvent::Kind::Accept});
    return {};
}

Result PeerNetwork::Impl::finishAccept(const std::shared_ptr<Transfer>& t, const std::string& base,
                                       Result made, ReceiveTargets& targets) {
    // A NoSpace result becomes FailReason::NoSpace and anything else WriteFileError; the local
    // message goes only to detail, and the peer gets a fixed text.
    if (!made.ok()) {
        // The message names local folders; the sender learns only what went wrong.
        TransferEvent failed{TransferEvent::Kind::Failed};
        failed.failReason =
            made.code == ErrorCode::NoSpace ? FailReason::NoSpace : FailReason::WriteFileError;
        failed.detail = made.message;
        failed.peerDetail = made.code == ErrorCode::NoSpace ? "not enough free space"
                                                            : "cannot write to the download folder";
        runner_.run(t, failed);
        return made;
    }
    // Events ran on the hub during the wait, so the state is checked again; a transfer cancelled
    // meanwhile is not given a sink.
    if (t->machine.state() != TransferState::Pending) {
        return {ErrorCode::InvalidState, "transfer is not waiting for an answer"};
    }
    if (!targets.created.empty()) {
        emit([this, id = t->id, created = std::move(targets.created)] {
            if (obs_.directoryCreated) {
                for (const auto& [rel, local] : created) {
                    obs_.directoryCreated(id, rel, local);
                }
            }
        });
    }
    // The sink writes under the roots chosen for each item, owns the folders made for it, and is
    // routed before the record is saved and the Accepted event runs.
    t->sink = makeSink(t, targetDirsOf(*t->manifest, base, targets.roots));
    t->sink->ownFolders(targets.made);
    routeSink(*t);
    SavedTransfer saved;
    saved.accepted = true;
    saved.downloadDir = base;
    saved.itemRoots = std::move(targets.roots);
    transfers_.save(*t, std::move(saved));
    logLine(LogLevel::Info, "[PeerNetwork] offer accepted, transferId=" + std::to_string(t->id));
    return runner_.run(t, {TransferEvent::Kind::Accepted});
}

Result PeerNetwork::Impl::rejectOffer(uint64_t transferId) {
    return onHubWait(
        [this, transferId] {
            auto t = transfers_.find(transferId);
            // An unknown id and an outgoing one both go to notRun, which picks between the two
            // messages.
            if (!t || t->dir != Direction::Receive) {
                return transfers_.notRun(transferId, "no incoming transfer ",
                                         "transfer is not waiting for an answer");
            }
            return runner_.run(t, {TransferEvent::Kind::Reject});
        },
        stopped());
}

// Shared path for per-transfer commands given as an event kind; the transfer machine decides
// whether the kind applies in the current state.
Result PeerNetwork::Impl::command(uint64_t transferId, TransferEvent::Kind kind) {
    return onHubWait(
        [this, transferId, kind] {
            auto t = transfers_.find(transferId);
            if (!t) {
                return transfers_.notRun(transferId, "no transfer ", "transfer has already ended");
            }
            return runner_.run(t, {kind});
        },
        stopped());
}

Result PeerNetwork::Impl::restoreTransfer(const std::string& bytes, const RestoredState& state) {
    SavedTransfer saved;
    std::string reason;
    if (!decodeSavedTransfer(bytes, saved, reason)) {
        return {ErrorCode::InvalidArgument, reason};
    }
    // Only Pending and Paused states are restored; anything else is refused before a Transfer is
    // built.
    const bool pending = state.state == TransferState::Pending;
    if (!pending && state.state != TransferState::Paused) {
        return {ErrorCode::InvalidState, "only pending or paused transfers are taken up"};
    }
    // A paused incoming transfer needs a record saved at accept time, since the download folder
    // and item roots come from it.
    if (saved.direction == Direction::Receive && !pending && !saved.accepted) {
        return {ErrorCode::InvalidArgument, "the transfer was accepted without its folders"};
    }
    TransferMachine machine(saved.direction, fileSizesOf(saved.manifest), state);
    auto t = std::make_shared<Transfer>(saved.transferId, saved.peerId, saved.direction,
                                        std::make_shared<const Manifest>(std::move(saved.manifest)),
                                        std::move(machine));
    t->senderTimestampMs = saved.senderTimestampMs;
    // A restored transfer that is not pending was accepted before, so accepted is true for every
    // Paused restore.
    t->accepted = !pending;
    return onHubWait(
        [this, t, pending, filesDone = state.filesDone, downloadDir = saved.downloadDir,
         itemRoots = saved.itemRoots]() -> Result {
            if (transfers_.has(t->id)) {
                return {ErrorCode::InvalidArgument, "transfer id already used"};
            }
            // Only an accepted incoming transfer gets a sink, started after filesDone files so
            // completed files are not written again.
            if (t->dir == Direction::Receive && !pending) {
                t->sink = makeSink(t, targetDirsOf(*t->manifest, downloadDir, itemRoots));
                t->sink->startAt(filesDone);
                routeSink(*t);
            }
            transfers_.add(t);
            logLine(LogLevel::Info,
                    "[PeerNetwork] transfer taken up again, transferId=" + std::to_string(t->id));
            // If the peer is already connected, LinkBack runs at once; otherwise the transfer
            // waits in the table for a connection.
            if (auto conn = connOf(t->peerId)) {
                runner_.run(t, {TransferEvent::Kind::LinkBack}, conn);
            }
            return {};
        },
        stopped());
}

}  // namespace plimo::net
