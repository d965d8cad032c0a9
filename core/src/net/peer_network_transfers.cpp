/*
 * Gives the transfer runner its reach into the network through RunnerHost: frames go over the
 * peer's main connection, state and progress reach the observer through emit, and timers run on
 * the hub strand. Send pumps are attached to the main connection and the peer's lanes, and receive
 * sinks are routed to them. Pump and sink callbacks become TransferEvents run on the hub, checked
 * through a weak pointer so a freed transfer is skipped. interrupt and syncPeer feed LinkLost and
 * LinkBack to each of a peer's transfers, and sweepSettled lets go of settled transfers once a
 * second.
 */
#include <algorithm>

#include "net/peer_network_impl.h"

// What the transfer runner reaches of the network (frames over the peer's
// main connection, the observer's events, the send pumps, receive sinks and
// timers), the receive sinks made, and the peer's link lost and back.

namespace plimo::net {

bool PeerNetwork::Impl::RunnerHost::send(const std::string& peerId, const peer::Frame& frame) {
    // Only the connection from connOf is used; false means the peer has no such connection.
    auto conn = net_.connOf(peerId);
    if (!conn) {
        return false;
    }
    conn->send(frame);
    return true;
}

void PeerNetwork::Impl::RunnerHost::stateChanged(const StateChange& change) {
    if (change.state == TransferState::Transferring || change.state == TransferState::Completed) {
        // Transferring or Completed puts the peer in knownPeers_; the change is copied into the
        // emitted task, so the observer may see it after this call returns.
        net_.knownPeers_.insert(change.peerId);  // an accepted transfer
    }
    net_.emit([&net = net_, change] {
        if (net.obs_.stateChanged) {
            net.obs_.stateChanged(change);
        }
    });
}

void PeerNetwork::Impl::RunnerHost::progress(const Progress& progress) {
    net_.emit([&net = net_, progress] {
        if (net.obs_.progress) {
            net.obs_.progress(progress);
        }
    });
}

void PeerNetwork::Impl::RunnerHost::at(const Transfer& t, TransferRunner::Clock::time_point when,
                                       std::function<void(const std::shared_ptr<Transfer>&)> fn) {
    // The timer is held only by its own handler; the transfer is looked up again by id when it
    // fires, so one forgotten meanwhile is skipped, and a cancelled wait does nothing.
    auto timer = std::make_shared<asio::steady_timer>(net_.strand_, when);
    timer->async_wait(
        [&net = net_, timer, id = t.id, fn = std::move(fn)](const asio::error_code& e) {
            if (e) {
                return;
            }
            if (auto t2 = net.transfers_.find(id)) {
                fn(t2);
            }
        });
}

// Sender: without an answer to its cancel in time, the cancel stands.
void PeerNetwork::Impl::RunnerHost::startCancelTimer(const std::shared_ptr<Transfer>& t) {
    // Assigning a new timer replaces any earlier one the transfer held; the weak pointer keeps the
    // timer from holding the transfer alive.
    t->cancelTimer = std::make_unique<asio::steady_timer>(net_.strand_, net_.opts_.cancelTimeout);
    std::weak_ptr<Transfer> weak = t;
    t->cancelTimer->async_wait([&net = net_, weak](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        if (auto t2 = weak.lock()) {
            net.runner_.run(t2, {TransferEvent::Kind::CancelTimeout});
        }
    });
}

// Receiver: the sink writes what it has first, then says whether that was all.
void PeerNetwork::Impl::RunnerHost::settleSink(const std::shared_ptr<Transfer>& t) {
    std::weak_ptr<Transfer> weak = t;
    // allDone comes back from the sink off the hub and is run as SinkSettled through runLater.
    t->sink->abort([&net = net_, weak](bool allDone) {
        TransferEvent e{TransferEvent::Kind::SinkSettled};
        e.allDone = allDone;
        net.runLater(weak, e);
    });
}

void PeerNetwork::Impl::RunnerHost::endSink(std::shared_ptr<ReceiveSink> sink,
                                            std::function<void()> ended) {
    // The allDone flag is ignored here; ended runs on the hub once the sink calls back.
    sink->abort(
        [&net = net_, ended = std::move(ended)](bool) mutable { net.onHub(std::move(ended)); });
}

void PeerNetwork::Impl::RunnerHost::stopPump(Transfer& t) {
    if (!t.pump) {
        return;
    }
    t.pump->stop();
    // The pump is detached from every connection it was added to, main and lanes, before the
    // transfer drops it.
    for (const auto& c : t.pumpConns->all()) {
        c->removeSource(t.pump);
    }
    t.pump.reset();
    t.pumpConns.reset();
}

void PeerNetwork::Impl::RunnerHost::startPump(const std::shared_ptr<Transfer>& t,
                                              const std::shared_ptr<Connection>& via, uint32_t run,
                                              size_t index, uint64_t offset, uint64_t end) {
    Impl& net = net_;
    // With no given connection the main one is used; with neither, the transfer gets no pump.
    const auto conn = via ? via : net.connOf(t->peerId);
    if (!conn) {
        return;
    }
    std::weak_ptr<Transfer> weak = t;
    auto conns = std::make_shared<ConnectionSet>();
    // The pump's address is stored after it is built, since the hooks must exist first; failed
    // compares it with t->pump so a failure from a replaced pump is ignored.
    auto holder = std::make_shared<SendPump*>(nullptr);
    SendPump::Hooks hooks;
    hooks.ready = [conns] { conns->kick(); };
    // Each pump takes the next value of pumpsStarted; bytes written by an earlier pump arrive with
    // an older value and are dropped.
    hooks.written = [&net, weak, pumpRun = ++t->pumpsStarted](uint64_t n) {
        net.onHub([&net, weak, pumpRun, n] {
            auto t2 = weak.lock();
            if (t2 && t2->pumpsStarted == pumpRun) {
                TransferEvent e{TransferEvent::Kind::Sent};
                e.bytes = n;
                net.runner_.run(t2, e);
            }
        });
    };
    hooks.failed = [&net, weak, holder](FailReason reason, const std::string& detail,
                                        const std::string& peerDetail) {
        net.onHub([&net, weak, holder, reason, detail, peerDetail] {
            auto t2 = weak.lock();
            if (t2 && t2->pump.get() == *holder) {
                TransferEvent e{TransferEvent::Kind::Failed};
                e.failReason = reason;
                e.detail = detail;
                e.peerDetail = peerDetail;
                net.runner_.run(t2, e);
            }
        });
    };
    t->pump = std::make_shared<SendPump>(net.fileThreads_.get(), t->manifest, t->id, run, index,
                                         offset, net.opts_.chunkSize, std::move(hooks), end);
    *holder = t->pump.get();
    t->pumpConns = conns;
    conns->add(conn);
    conn->addSource(t->pump);
    // Lanes are shared only when the pump runs on the main connection; a pump started on another
    // given connection stays on it.
    if (net.connOf(t->peerId) == conn) {
        for (const auto& lane : net.peers_.lanesOf(t->peerId)) {
            conns->add(lane);
            lane->addSource(t->pump);
        }
        // left is the bytes from the start of file index to the end of the manifest, or the range
        // end when one is given; e.g. files of 10 MB and 20 MB from index 0 at offset 4 MB leave
        // 26 MB, and lanes are dialled when that reaches laneThreshold and extraLanes is above
        // zero.
        uint64_t left = 0;
        for (size_t i = index; i < t->manifest->files.size(); ++i) {
            left += t->manifest->files[i].size;
        }
        if (end != 0) {
            left = end;  // a range
        }
        if (net.opts_.extraLanes > 0 && left - offset >= net.opts_.laneThreshold) {
            net.peers_.dialLanes(t->peerId);
        }
    }
    // Started last, once it is attached to its connections.
    t->pump->start();
}

void PeerNetwork::Impl::runLater(const std::weak_ptr<Transfer>& weak, TransferEvent e) {
    // Events from off-hub callers run on the hub and are dropped if the transfer has been freed by
    // then.
    onHub([this, weak, e = std::move(e)] {
        if (auto t = weak.lock()) {
            runner_.run(t, e);
        }
    });
}

std::shared_ptr<ReceiveSink> PeerNetwork::Impl::makeSink(const std::shared_ptr<Transfer>& t,
                                                         std::vector<std::string> targetDirs) {
    return std::make_shared<ReceiveSink>(fileThreads_.get(), syncThreads_.get(), t->manifest, t->id,
                                         std::move(targetDirs), sinkHooks(t));
}

// The sink calls these on its strand and the file threads; they reach the
// hub by posting, but for chunkDigestsWanted, whose answer the sink waits for.
void PeerNetwork::Impl::routeSink(const Transfer& t, const std::shared_ptr<Connection>& to) {
    // Only receiving transfers with a sink are routed; a given connection gets just this route,
    // otherwise the main connection and every lane do.
    if (!t.sink || t.dir != Direction::Receive) {
        return;
    }
    if (to) {
        to->route(t.id, t.sink);
        return;
    }
    if (auto main = connOf(t.peerId)) {
        main->route(t.id, t.sink);
    }
    for (const auto& lane : peers_.lanesOf(t.peerId)) {
        lane->route(t.id, t.sink);
    }
}

ReceiveSink::Hooks PeerNetwork::Impl::sinkHooks(const std::shared_ptr<Transfer>& t) {
    std::weak_ptr<Transfer> weak = t;
    ReceiveSink::Hooks hooks;
    hooks.progress = [this, weak](uint64_t done) {
        TransferEvent e{TransferEvent::Kind::Received};
        e.bytes = done;
        runLater(weak, e);
    };
    // The files' ids and the transfer's come from the manifest, not the
    // transfer: the files verified before an end get their names after it.
    const uint64_t transferId = t->id;
    const std::shared_ptr<const Manifest> manifest = t->manifest;
    // Each done file's id is found through its fileIndex in the manifest captured here, and the
    // ids are added to doneIds while the transfer is still alive.
    hooks.filesDone = [this, weak, transferId, manifest](std::vector<ReceiveSink::DoneFile> files) {
        onHub([this, weak, transferId, manifest, files = std::move(files)]() mutable {
            std::vector<uint64_t> ids;
            ids.reserve(files.size());
            for (const auto& f : files) {
                ids.push_back(manifest->files[f.fileIndex].fileId);
            }
            if (auto t2 = weak.lock()) {
                t2->doneIds.insert(t2->doneIds.end(), ids.begin(), ids.end());
            }
            // The names filesNamed recorded stand: only the files that got
            // another are told again.
            if (obs_.filesNamed) {
                size_t kept = 0;
                for (size_t i = 0; i < files.size(); ++i) {
                    if (files[i].renamed) {
                        ids[kept] = ids[i];
                        files[kept++] = std::move(files[i]);
                    }
                }
                ids.resize(kept);
                files.resize(kept);
            }
            if (files.empty()) {
                return;
            }
            // One event for the batch; the observer still hears of each file.
            emit([this, id = transferId, ids = std::move(ids), files = std::move(files)] {
                if (!obs_.fileCompleted) {
                    return;
                }
                for (size_t i = 0; i < files.size(); ++i) {
                    obs_.fileCompleted(id, Direction::Receive, ids[i], files[i].path,
                                       files[i].digest);
                }
            });
        });
    };
    hooks.naming = [this, transferId, manifest](std::vector<ReceiveSink::NamedFile> files,
                                                std::function<void()> recorded) {
        // Without a filesNamed observer the sink is told at once that the names are recorded;
        // otherwise the observer gets the callback to call once it has recorded them.
        if (!obs_.filesNamed) {
            recorded();
            return;
        }
        std::vector<NamedFile> named;
        named.reserve(files.size());
        for (auto& f : files) {
            named.push_back({manifest->files[f.fileIndex].fileId, std::move(f.path)});
        }
        obs_.filesNamed(transferId, named, std::move(recorded));
    };
    hooks.unnamed = [this, transferId, manifest](std::vector<ReceiveSink::NamedFile> files,
                                                 const std::string& detail) {
        std::vector<uint64_t> ids;
        ids.reserve(files.size());
        for (const auto& f : files) {
            ids.push_back(manifest->files[f.fileIndex].fileId);
        }
        // The ids are worked out before posting, so only ids and detail cross to the hub.
        onHub([this, transferId, ids = std::move(ids), detail] {
            logLine(LogLevel::Warn, "[PeerNetwork] transferId=" + std::to_string(transferId) +
                                        ": " + std::to_string(ids.size()) +
                                        " received file(s) could not be given their recorded "
                                        "names and are taken out of the record: " +
                                        detail);
            emit([this, transferId, ids, detail] {
                if (obs_.filesUnnamed) {
                    obs_.filesUnnamed(transferId, ids, detail);
                }
            });
        });
    };
    hooks.checkpoint = opts_.checkpoint;
    hooks.allDone = [this, weak] { runLater(weak, {TransferEvent::Kind::AllVerified}); };
    hooks.failed = [this, weak](FailReason reason, const std::string& detail,
                                const std::string& peerDetail) {
        TransferEvent e{TransferEvent::Kind::Failed};
        e.failReason = reason;
        e.detail = detail;
        e.peerDetail = peerDetail;
        runLater(weak, e);
    };
    hooks.chunkDigestsWanted = [this, weak](uint32_t run, size_t index) {
        // Blocks the sink until the hub answers: true when the transfer is gone or askChunkDigests
        // sent the ask or left it to a later run, false when the peer cannot give the digests.
        return onHubWait(
            [this, weak, run, index] {
                auto t2 = weak.lock();
                return !t2 || askChunkDigests(*t2, run, index);
            },
            true);
    };
    // repairReady and resumeReady both make ResumeReady; only repairReady sets end, marking a
    // range.
    hooks.repairReady = [this, weak](uint32_t run, uint32_t index, uint64_t begin, uint64_t end,
                                     uint64_t done) {
        TransferEvent e{TransferEvent::Kind::ResumeReady};
        e.run = run;
        e.fileIndex = index;
        e.offset = begin;
        e.end = end;
        e.bytes = done;
        runLater(weak, e);
    };
    hooks.resumeReady = [this, weak](uint32_t run, uint32_t index, uint64_t offset, uint64_t done) {
        TransferEvent e{TransferEvent::Kind::ResumeReady};
        e.run = run;
        e.fileIndex = index;
        e.offset = offset;
        e.bytes = done;
        runLater(weak, e);
    };
    return hooks;
}

// Connection lost: running transfers wait for the peer.
void PeerNetwork::Impl::interrupt(const std::string& peerId, bool stalledHere) {
    // Each of the peer's transfers gets LinkLost, with stalledHere passed on in the event.
    for (const auto& t : transfers_.ofPeer(peerId)) {
        TransferEvent lost{TransferEvent::Kind::LinkLost};
        lost.stalledHere = stalledHere;
        runner_.run(t, lost);
    }
}

// The peer is (back) connected: bring both sides in line.
void PeerNetwork::Impl::syncPeer(const std::string& peerId,
                                 const std::shared_ptr<Connection>& conn) {
    for (const auto& t : transfers_.ofPeer(peerId)) {
        // Each transfer gets LinkBack, with the new connection passed alongside the event.
        runner_.run(t, {TransferEvent::Kind::LinkBack}, conn);
    }
}

void PeerNetwork::Impl::sweepSettled() {
    // Reschedules itself every second until its wait is cancelled; the held-peer set is copied
    // first, so the loop stays valid if tellHeldInfo changes infoHeld_.
    sweep_.expires_after(std::chrono::seconds(1));
    sweep_.async_wait([this](const asio::error_code& e) {
        if (e) {
            return;
        }
        for (const auto& t : transfers_.settled()) {
            forgetEnded(t);
        }
        for (const auto& peerId : std::vector<std::string>(infoHeld_.begin(), infoHeld_.end())) {
            tellHeldInfo(peerId);
        }
        sweepSettled();
    });
}

void PeerNetwork::Impl::forgetEnded(const std::shared_ptr<Transfer>& t) {
    // Logged only when the table actually let the transfer go.
    if (transfers_.forgetEnded(t)) {
        logLine(LogLevel::Debug,
                "[PeerNetwork] ended transfer let go, transferId=" + std::to_string(t->id));
    }
}

// A completed transfer let go still takes previews of as many files.
void PeerNetwork::Impl::onEndedPreview(const std::string& peerId, peer::Preview& m) {
    TransferTable::Ended* ended = transfers_.ended(m.transferid());
    if (!ended || ended->peerId != peerId || ended->dir != Direction::Receive ||
        !ended->completed || !ended->files.contains(m.fileid()) || m.image().empty() ||
        m.image().size() > opts_.maxPreviewBytes) {
        return;
    }
    auto& previewed = ended->previewedFiles;
    // A file already previewed may send more previews; a new file is counted only while fewer than
    // maxPreviewedItems files have been, after the checks above that this was a completed receive
    // from this peer holding the file and that the image is nonempty and within maxPreviewBytes.
    if (std::find(previewed.begin(), previewed.end(), m.fileid()) == previewed.end()) {
        if (previewed.size() >= opts_.maxPreviewedItems) {
            return;
        }
        previewed.push_back(m.fileid());
    }
    previewReceived(m.transferid(), m.fileid(), std::move(*m.mutable_image()));
}

void PeerNetwork::Impl::previewReceived(uint64_t transferId, uint64_t fileId, std::string image) {
    emit([this, transferId, fileId, image = std::move(image)] {
        if (obs_.previewReceived) {
            obs_.previewReceived(transferId, fileId, image);
        }
    });
}

}  // namespace plimo::net
