#include <algorithm>

#include "net/manifest_wire.h"
#include "net/peer_network_impl.h"

// Carries out what the transfer machines decide: frames to the peer, state
// changes to the observer, send pumps and receive sinks started and stopped.

namespace plimo::net {

namespace {

constexpr size_t kFilesDoneBatch = 256;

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

Result PeerNetwork::Impl::runLocked(const std::shared_ptr<Transfer>& t, TransferEvent event,
                                    const std::shared_ptr<Connection>& via) {
    event.linkUp = connOf(t->peerId) != nullptr;
    TransferStep step = t->machine.handle(event);
    for (const auto& a : step.actions) {
        act(t, a, via);
    }
    return step.result;
}

void PeerNetwork::Impl::act(const std::shared_ptr<Transfer>& t, const TransferAction& a,
                            const std::shared_ptr<Connection>& via) {
    using K = TransferAction::Kind;
    switch (a.kind) {
        case K::NotifyState:
            notifyStateLocked(*t, a.change);
            break;
        case K::SendNotice:
            sendNoticeLocked(*t, a);
            break;
        case K::StopPump:
            stopPumpLocked(*t);
            break;
        case K::StartPump:
            logLocked(LogLevel::Info,
                      "[PeerNetwork] transferId=" + std::to_string(t->id) + " send from file " +
                          std::to_string(a.fileIndex) + " offset " + std::to_string(a.offset) +
                          (a.end != 0 ? " to " + std::to_string(a.end) : "") + " (run " +
                          std::to_string(a.run) + "), " + std::to_string(a.resent) +
                          " bytes already sent go again");
            startPumpLocked(t, via ? via : connOf(t->peerId), a.run, a.fileIndex, a.offset, a.end);
            break;
        case K::StartRun:
            if (t->sink) {
                t->sink->prepareResume(a.run);
            }
            break;
        case K::SendResumeFrom:
            sendResumeFromLocked(*t, a);
            break;
        case K::RepairRun:
            if (t->sink) {
                t->sink->repairRun(a.run);
            }
            break;
        case K::SettleSink:
            settleSinkLocked(t);
            break;
        case K::ReleaseSink:
            if (t->sink) {
                if (a.abort) {
                    t->sink->abort();
                }
                t->sink.reset();
            }
            break;
        case K::StartCancelTimer:
            startCancelTimerLocked(t);
            break;
        case K::StopCancelTimer:
            if (t->cancelTimer) {
                t->cancelTimer->cancel();
            }
            break;
        case K::ClearPreviews:
            t->unsentPreviews.clear();
            break;
        case K::SendPreviews:
            if (auto conn = connOf(t->peerId)) {
                for (const auto& [fileId, image] : t->unsentPreviews) {
                    sendPreviewFrame(*conn, t->id, fileId, image);
                }
                t->unsentPreviews.clear();
            }
            break;
        case K::SendOffer:
            if (auto conn = connOf(t->peerId)) {
                peer::Frame f;
                manifestToOffer(*t->manifest, t->id, t->senderTimestampMs, *f.mutable_offer());
                conn->send(f);
            }
            break;
        case K::ReportProgress:
            progressLocked(*t, a.force);
            break;
        case K::FlushFilesDone:
            flushDoneLocked(*t, a.force);
            break;
        case K::ConfirmReceived:
            confirmLocked(t, a.force);
            break;
        case K::Redial:
            peers_.redialIfIdle(t->peerId);
            break;
    }
}

void PeerNetwork::Impl::notifyStateLocked(Transfer& t, StateChange c) {
    c.transferId = t.id;
    c.peerId = t.peerId;
    if (c.state == TransferState::Transferring || c.state == TransferState::Completed) {
        knownPeers_.insert(t.peerId);  // an accepted transfer
    }
    logLocked(c.state == TransferState::Failed ? LogLevel::Warn : LogLevel::Info,
              "[PeerNetwork] transferId=" + std::to_string(t.id) +
                  " state=" + std::to_string(static_cast<int>(c.state)) +
                  (c.detail.empty() ? "" : ", " + c.detail));
    emit([this, c = std::move(c)] {
        if (obs_.stateChanged) {
            obs_.stateChanged(c);
        }
    });
}

void PeerNetwork::Impl::progressLocked(Transfer& t, bool force) {
    auto now = std::chrono::steady_clock::now();
    if (!force && now - t.lastProgress < opts_.progressInterval) {
        // Bytes often come in bursts: report the last of a burst once the interval is over.
        laterLocked(t, &Transfer::progressQueued, t.lastProgress + opts_.progressInterval,
                    [this](const std::shared_ptr<Transfer>& t2) {
                        const TransferState s = t2->machine.state();
                        if (s == TransferState::Transferring || s == TransferState::Paused) {
                            progressLocked(*t2, false);
                        }
                    });
        return;
    }
    t.lastProgress = now;
    Progress p{t.id, t.dir, t.machine.bytesDone(), t.machine.total()};
    emit([this, p] {
        if (obs_.progress) {
            obs_.progress(p);
        }
    });
}

void PeerNetwork::Impl::laterLocked(Transfer& t, bool Transfer::*queued,
                                    std::chrono::steady_clock::time_point at,
                                    std::function<void(const std::shared_ptr<Transfer>&)> again) {
    if (t.*queued) {
        return;
    }
    t.*queued = true;
    auto timer = std::make_shared<asio::steady_timer>(io_, at);
    timer->async_wait(
        [this, timer, id = t.id, queued, again = std::move(again)](const asio::error_code& e) {
            if (e) {
                return;
            }
            std::lock_guard lock(mu_);
            if (auto t2 = transfers_.find(id)) {
                t2.get()->*queued = false;
                again(t2);
            }
        });
}

// Receiver: how much is written, at most every confirmInterval unless forced.
void PeerNetwork::Impl::confirmLocked(const std::shared_ptr<Transfer>& t, bool force) {
    const std::pair<uint32_t, uint64_t> now{t->machine.run(), t->machine.bytesDone()};
    if (t->confirmed == now) {
        return;
    }
    const auto time = std::chrono::steady_clock::now();
    if (!force && time - t->lastConfirm < opts_.confirmInterval) {
        laterLocked(*t, &Transfer::confirmQueued, t->lastConfirm + opts_.confirmInterval,
                    [this](const std::shared_ptr<Transfer>& t2) {
                        if (!t2->machine.terminal()) {
                            confirmLocked(t2, false);
                        }
                    });
        return;
    }
    auto conn = connOf(t->peerId);
    if (!conn) {
        return;
    }
    peer::Frame f;
    auto* r = f.mutable_receivedupto();
    r->set_transferid(t->id);
    r->set_run(now.first);
    r->set_bytesdone(now.second);
    conn->send(f);
    t->confirmed = now;
    t->lastConfirm = time;
}

// Sender: the receiver's latest count goes to the machine, at most every
// progressInterval however often the peer sends it.
void PeerNetwork::Impl::applyClaimLocked(const std::shared_ptr<Transfer>& t) {
    if (!t->claimWaiting) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - t->lastClaim < opts_.progressInterval) {
        laterLocked(*t, &Transfer::claimQueued, t->lastClaim + opts_.progressInterval,
                    [this](const std::shared_ptr<Transfer>& t2) { applyClaimLocked(t2); });
        return;
    }
    t->lastClaim = now;
    t->claimWaiting = false;
    TransferEvent e{TransferEvent::Kind::PeerReceived};
    e.run = t->claimRun;
    e.bytes = t->claimBytes;
    runLocked(t, e);
}

void PeerNetwork::Impl::sendNoticeLocked(Transfer& t, const TransferAction& a) {
    auto conn = connOf(t.peerId);
    if (!conn) {
        return;
    }
    peer::Frame f;
    auto* c = f.mutable_control();
    c->set_transferid(t.id);
    c->set_action(wireAction(a.notice));
    if (a.notice == Notice::Fail) {
        c->set_failreason(static_cast<int32_t>(a.failReason));
        c->set_detail(a.detail);
    }
    if (a.notice == Notice::Cancel) {
        c->set_cancelreason(static_cast<int32_t>(a.cancelReason));
    }
    conn->send(f);
}

void PeerNetwork::Impl::sendPreviewFrame(Connection& conn, uint64_t transferId, uint64_t fileId,
                                         const std::string& image) {
    peer::Frame f;
    f.mutable_preview()->set_transferid(transferId);
    f.mutable_preview()->set_fileid(fileId);
    f.mutable_preview()->set_image(image);
    conn.send(f);
}

// Sender: without an answer to its cancel in time, the cancel stands.
void PeerNetwork::Impl::startCancelTimerLocked(const std::shared_ptr<Transfer>& t) {
    logLocked(LogLevel::Info, "[PeerNetwork] cancel asked, transferId=" + std::to_string(t->id));
    t->cancelTimer = std::make_unique<asio::steady_timer>(io_, opts_.cancelTimeout);
    std::weak_ptr<Transfer> weak = t;
    t->cancelTimer->async_wait([this, weak](const asio::error_code& ec) {
        if (ec) {
            return;
        }
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            runLocked(t2, {TransferEvent::Kind::CancelTimeout});
        }
    });
}

// Receiver: the sink writes what it has first, then says whether that was all.
void PeerNetwork::Impl::settleSinkLocked(const std::shared_ptr<Transfer>& t) {
    if (!t->sink) {
        return;
    }
    std::weak_ptr<Transfer> weak = t;
    t->sink->abort([this, weak](bool allDone) {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            TransferEvent e{TransferEvent::Kind::SinkSettled};
            e.allDone = allDone;
            runLocked(t2, e);
        }
    });
}

void PeerNetwork::Impl::stopPumpLocked(Transfer& t) {
    if (!t.pump) {
        return;
    }
    t.pump->stop();
    for (const auto& c : t.pumpConns->all()) {
        c->removeSource(t.pump);
    }
    t.pump.reset();
    t.pumpConns.reset();
}

void PeerNetwork::Impl::startPumpLocked(const std::shared_ptr<Transfer>& t,
                                        std::shared_ptr<Connection> conn, uint32_t run,
                                        size_t index, uint64_t offset, uint64_t end) {
    if (!conn) {
        return;
    }
    std::weak_ptr<Transfer> weak = t;
    auto conns = std::make_shared<ConnectionSet>();
    auto holder = std::make_shared<SendPump*>(nullptr);
    SendPump::Hooks hooks;
    hooks.ready = [conns] { conns->kick(); };
    hooks.written = [this, weak, pumpRun = ++t->pumpsStarted](uint64_t n) {
        std::lock_guard lock(mu_);
        auto t2 = weak.lock();
        if (t2 && t2->pumpsStarted == pumpRun) {
            TransferEvent e{TransferEvent::Kind::Sent};
            e.bytes = n;
            runLocked(t2, e);
        }
    };
    hooks.failed = [this, weak, holder](FailReason reason, const std::string& detail,
                                        const std::string& peerDetail) {
        std::lock_guard lock(mu_);
        auto t2 = weak.lock();
        if (t2 && t2->pump.get() == *holder) {
            TransferEvent e{TransferEvent::Kind::Failed};
            e.failReason = reason;
            e.detail = detail;
            e.peerDetail = peerDetail;
            runLocked(t2, e);
        }
    };
    t->pump = std::make_shared<SendPump>(fileIo_, t->manifest, t->id, run, index, offset,
                                         opts_.chunkSize, std::move(hooks), end);
    *holder = t->pump.get();
    t->pumpConns = conns;
    conns->add(conn);
    conn->addSource(t->pump);
    if (connOf(t->peerId) == conn) {
        for (const auto& lane : peers_.lanesOf(t->peerId)) {
            conns->add(lane);
            lane->addSource(t->pump);
        }
        uint64_t left = 0;
        for (size_t i = index; i < t->manifest->files.size(); ++i) {
            left += t->manifest->files[i].size;
        }
        if (end != 0) {
            left = end;  // a range
        }
        if (opts_.extraLanes > 0 && left - offset >= opts_.laneThreshold) {
            peers_.dialLanes(t->peerId);
        }
    }
    t->pump->start();
}

std::shared_ptr<ReceiveSink> PeerNetwork::Impl::makeSinkLocked(
    const std::shared_ptr<Transfer>& t, std::vector<std::string> targetDirs) {
    std::weak_ptr<Transfer> weak = t;
    ReceiveSink::Hooks hooks;
    hooks.progress = [this, weak](uint64_t done) {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            TransferEvent e{TransferEvent::Kind::Received};
            e.bytes = done;
            runLocked(t2, e);
        }
    };
    hooks.filesDone = [this, weak](std::vector<ReceiveSink::DoneFile> files) {
        std::lock_guard lock(mu_);
        auto t2 = weak.lock();
        if (!t2) {
            return;
        }
        std::vector<uint64_t> ids;
        ids.reserve(files.size());
        for (const auto& f : files) {
            ids.push_back(t2->manifest->files[f.fileIndex].fileId);
        }
        t2->doneIds.insert(t2->doneIds.end(), ids.begin(), ids.end());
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
        emit([this, id = t2->id, ids = std::move(ids), files = std::move(files)] {
            if (!obs_.fileCompleted) {
                return;
            }
            for (size_t i = 0; i < files.size(); ++i) {
                obs_.fileCompleted(id, Direction::Receive, ids[i], files[i].path, files[i].digest);
            }
        });
    };
    hooks.naming = [this, weak](std::vector<ReceiveSink::NamedFile> files,
                                std::function<void()> recorded) {
        uint64_t id = 0;
        std::vector<NamedFile> named;
        {
            std::lock_guard lock(mu_);
            auto t2 = weak.lock();
            if (t2) {
                id = t2->id;
                for (const auto& f : files) {
                    named.push_back({t2->manifest->files[f.fileIndex].fileId, f.path});
                }
            }
        }
        if (id != 0 && obs_.filesNamed) {
            obs_.filesNamed(id, named, std::move(recorded));
        } else {
            recorded();
        }
    };
    hooks.checkpoint = opts_.checkpoint;
    hooks.allDone = [this, weak] {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            runLocked(t2, {TransferEvent::Kind::AllVerified});
        }
    };
    hooks.failed = [this, weak](FailReason reason, const std::string& detail,
                                const std::string& peerDetail) {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            TransferEvent e{TransferEvent::Kind::Failed};
            e.failReason = reason;
            e.detail = detail;
            e.peerDetail = peerDetail;
            runLocked(t2, e);
        }
    };
    hooks.chunkDigestsWanted = [this, weak](uint32_t run, size_t index) {
        std::lock_guard lock(mu_);
        auto t2 = weak.lock();
        return !t2 || askChunkDigestsLocked(*t2, run, index);
    };
    hooks.repairReady = [this, weak](uint32_t run, uint32_t index, uint64_t begin, uint64_t end,
                                     uint64_t done) {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            TransferEvent e{TransferEvent::Kind::ResumeReady};
            e.run = run;
            e.fileIndex = index;
            e.offset = begin;
            e.end = end;
            e.bytes = done;
            runLocked(t2, e);
        }
    };
    hooks.resumeReady = [this, weak](uint32_t run, uint32_t index, uint64_t offset, uint64_t done) {
        std::lock_guard lock(mu_);
        if (auto t2 = weak.lock()) {
            TransferEvent e{TransferEvent::Kind::ResumeReady};
            e.run = run;
            e.fileIndex = index;
            e.offset = offset;
            e.bytes = done;
            runLocked(t2, e);
        }
    };
    return std::make_shared<ReceiveSink>(fileIo_, t->manifest, t->id, std::move(targetDirs),
                                         std::move(hooks));
}

void PeerNetwork::Impl::sendResumeFromLocked(Transfer& t, const TransferAction& a) {
    auto conn = connOf(t.peerId);
    if (!conn) {
        return;
    }
    peer::Frame f;
    auto* r = f.mutable_resumefrom();
    r->set_transferid(t.id);
    r->set_fileindex(a.fileIndex);
    r->set_offset(a.offset);
    r->set_run(a.run);
    r->set_userresume(a.userResume);
    r->set_end(a.end);
    conn->send(f);
}

void PeerNetwork::Impl::flushDoneLocked(Transfer& t, bool force) {
    if (t.doneIds.empty()) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (!force && t.doneIds.size() < kFilesDoneBatch &&
        now - t.lastFlush < opts_.progressInterval) {
        return;
    }
    t.lastFlush = now;
    if (auto conn = connOf(t.peerId)) {
        peer::Frame f;
        f.mutable_filesdone()->set_transferid(t.id);
        for (uint64_t id : t.doneIds) {
            f.mutable_filesdone()->add_fileids(id);
        }
        conn->send(f);
    }
    t.doneIds.clear();
}

// Connection lost: running transfers wait for the peer.
void PeerNetwork::Impl::interruptLocked(const std::string& peerId) {
    for (const auto& t : transfers_.ofPeer(peerId)) {
        runLocked(t, {TransferEvent::Kind::LinkLost});
    }
}

// The peer is (back) connected: bring both sides in line.
void PeerNetwork::Impl::syncLocked(const std::string& peerId,
                                   const std::shared_ptr<Connection>& conn) {
    for (const auto& t : transfers_.ofPeer(peerId)) {
        syncTransferLocked(t, conn);
        forgetEndedOfferLocked(t);
    }
}

void PeerNetwork::Impl::forgetEndedOfferLocked(const std::shared_ptr<Transfer>& t) {
    if (transfers_.forgetEndedOffer(t)) {
        logLocked(LogLevel::Debug,
                  "[PeerNetwork] ended offer let go, transferId=" + std::to_string(t->id));
    }
}

void PeerNetwork::Impl::syncTransferLocked(const std::shared_ptr<Transfer>& t,
                                           const std::shared_ptr<Connection>& conn) {
    runLocked(t, {TransferEvent::Kind::LinkBack}, conn);
}

}  // namespace plimo::net
