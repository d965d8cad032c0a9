/*
 * Runs one core. init opens the log, the worker executor, the database, the context and the
 * network identity in that order, and records the failing stage and message so that later requests
 * are refused with them. submit and most network reports are posted to the single SerialExecutor
 * and run against the CoreContext there, and replies go back through the port poster. Bursts of
 * file completions and created folders are collected under mutexes, and one worker task writes
 * each burst. shutdown stops the network, queues a final count-keeping task, stops the worker, and
 * then releases the context, database and log.
 */
#include "runtime/core.h"

#include <chrono>
#include <filesystem>
#include <future>

#include "dispatch/dispatcher.h"
#include "net/peer_text.h"
#include "runtime/request_id.h"
#include "store/open_store.h"
#include "transfer/network_reports.h"
#include "transfer/restart_recovery.h"
#include "transfer/unaccepted_offers.h"
#include "util/folder_check.h"

namespace plimo::runtime {

namespace fs = std::filesystem;

namespace {

// Monotonic milliseconds, handed to CoreContext as its clock, so changes to the wall clock do not
// move it.
int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock milliseconds since the epoch, used only to stamp the local-state-replaced events.
int64_t wallMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Maps each network log level onto the core level of the same name; the trailing return covers a
// value outside the listed cases.
events::LogLevel toCoreLevel(net::LogLevel level) {
    switch (level) {
        case net::LogLevel::Debug:
            return events::LogLevel::Debug;
        case net::LogLevel::Info:
            return events::LogLevel::Info;
        case net::LogLevel::Warn:
            return events::LogLevel::Warn;
        case net::LogLevel::Error:
            return events::LogLevel::Error;
    }
    return events::LogLevel::Info;
}

}  // namespace

// The publisher's lambda captures the poster by reference, like poster_, so the poster must
// outlive this Core.
Core::Core(const api::PortPoster& poster)
    : poster_(poster),
      publisher_([&poster](const std::string& bytes) { poster.postEvent(bytes); }) {}

// A second shutdown after an explicit one does nothing further, because each step checks or resets
// its own pointer.
Core::~Core() {
    shutdown();
}

void Core::init(const core2app::InitCoreParams& params) {
    // The log opens first, so that every later step, including a failing one, can be written down.
    log_.open(params.logdirpath());
    if (params.enableapplogpush()) {
        // App-side log events are produced only when the start parameters ask for them; otherwise
        // lines go only to the log folder.
        log_.setForward([this](events::LogLevel level, const std::string& message,
                               int64_t timestampMs, const std::string& caller) {
            publisher_.logMessage(static_cast<core2app::LogLevel>(level), message, timestampMs,
                                  caller);
        });
    }
    log_.write(events::LogLevel::Info, "core starting", "core");
    // The executor exists before anything that can throw, so submit can still queue requests after
    // a failed start and refuse them with the kept cause.
    executor_ = std::make_unique<SerialExecutor>();
    // What a failure below is told as: the store until it is open, then the identity.
    net::Refusal stage = net::Refusal::StoreUnavailable;
    try {
        const std::string& dbDir = params.dbdirpath();
        // The folder is checked before the store opens, so an unusable folder is reported with a
        // readable reason instead of whatever openStore would throw.
        if (auto problem = util::writableFolderProblem(dbDir)) {
            throw std::runtime_error("database folder \"" + dbDir +
                                     "\" is not usable: " + *problem);
        }
        store::OpenedStore opened = store::openStore((fs::path(dbDir) / "plimo-core.db").string());
        db_ = std::move(opened.db);
        // A damaged database was moved aside and a new one made: the app is told where the damaged
        // copy was kept.
        if (!opened.replacedDamaged.empty()) {
            log_.write(events::LogLevel::Error,
                       opened.replacedDamaged + ": the records, devices and settings start afresh",
                       "core");
            publisher_.localStateReplaced(events::kDatabaseReplaced, opened.keptAs, wallMs());
        }
        // The context refers to *db_, publisher_ and log_, so it must be released before db_; both
        // the catch below and shutdown keep that order.
        context_ = std::make_unique<CoreContext>(*db_, publisher_, log_, steadyMs);
        CoreContext& context = *context_;
        // Delayed tasks go to the same worker; once executor_ is reset they are silently dropped,
        // and anything they throw is logged rather than escaping into the worker.
        context.later = [this](int64_t delayMs, std::function<void()> task) {
            if (executor_) {
                executor_->postAfter(
                    std::chrono::milliseconds(delayMs), [this, task = std::move(task)] {
                        try {
                            task();
                        } catch (const std::exception& error) {
                            log_.write(events::LogLevel::Error,
                                       std::string("a later task failed: ") + error.what(), "core");
                        }
                    });
            }
        };

        // What the user chose wins over the start parameters.
        auto storedName = context.settings.get(store::setting_keys::kDeviceName);
        // Only the name from the parameters is trimmed; a stored name is used exactly as saved.
        context.deviceName = storedName ? *storedName : util::trimmed(params.devicename());
        auto storedDownload = context.settings.get(store::setting_keys::kDownloadPath);
        context.downloadPath = storedDownload ? *storedDownload : params.downloadpath();
        context.platform = params.deviceplatform();
        // Previews live beside the database, under the database folder.
        context.previewDir = (fs::path(dbDir) / "previews").string();

        // No peer can be connected at start, so connection flags left over from the previous run
        // are cleared first.
        context.devices.markAllDisconnected();
        // Identities cost a peer nothing to make: a device with no finished or
        // accepted transfer here is not kept from one run to the next.
        const int64_t forgotten = context.devices.forgetDevicesWithoutTransfers(
            {core2app_entity::TRANSFER_STATUS_COMPLETED,
             core2app_entity::TRANSFER_STATUS_TRANSFERRING,
             core2app_entity::TRANSFER_STATUS_PAUSED});
        // Nothing is logged when no device was forgotten.
        if (forgotten > 0) {
            log_.write(
                events::LogLevel::Info,
                "forgot " + std::to_string(forgotten) + " devices that never completed a transfer",
                "devices");
        }
        net::Options options;
        options.identityDir = (fs::path(dbDir) / "identity").string();
        options.downloadDir = context.downloadPath;
        options.device.deviceName = context.deviceName;
        options.device.platform = context.platform;
        // The devices kept have room strangers cannot take, in offers and connections.
        for (const auto& device : context.devices.list(false)) {
            // Only devices that survived the forgetting above are passed on as known peers.
            options.knownPeers.push_back(device.peerId);
        }
        // The observer's callbacks capture this, so the network must be released before the
        // members they use; shutdown resets network_ first.
        network_ = makeNetwork(std::move(options), makeObserver());
        // From here on a failure is reported as the identity being unavailable, not the store.
        stage = net::Refusal::IdentityUnavailable;
        const net::Result identity = network_->loadIdentity();
        if (!identity.ok()) {
            throw std::runtime_error("cannot load the identity: " + identity.message);
        }
        // A successful load that still carries a message means the identity was replaced, so peers
        // will see a new device.
        if (!identity.message.empty()) {
            log_.write(events::LogLevel::Error,
                       identity.message + ": other devices see this one as a new device", "core");
        }
        context.identity = network_->localIdentity();
        if (!context.identity.damagedKeptAs.empty()) {
            publisher_.localStateReplaced(events::kIdentityReplaced, context.identity.damagedKeptAs,
                                          wallMs());
        }
        // The context gets the network only once an identity is loaded; without it the context
        // keeps no network.
        context.network = network_.get();
        // Failures after this point are kept with no refusal stage.
        stage = net::Refusal::None;

        // Restart recovery runs inside init, before it returns.
        transfer::resumeInterruptedTransfers(context);
        transfer::removeOrphanPartials(context);
        // Space freed before a restart and not yet given back.
        transfer::reclaimSpaceLater(context);
        log_.write(events::LogLevel::Info,
                   "core started: device " + context.identity.deviceId + ", peer " +
                       context.identity.peerId,
                   "core");
    } catch (const std::exception& error) {
        // The message and stage are kept, and everything opened is released newest first. The
        // executor stays, so submit still answers each request with this cause.
        startError_ = error.what();
        startRefusal_ = stage;
        log_.write(events::LogLevel::Error, "core failed to start: " + startError_, "core");
        network_.reset();
        context_.reset();
        db_.reset();
    }
}

// Unlike init, nothing is opened: context_ stays empty, so every queued request is refused with
// `cause` and whatever startRefusal_ already holds.
void Core::failStart(const std::string& cause) {
    executor_ = std::make_unique<SerialExecutor>();
    startError_ = cause;
}

void Core::startNetwork() {
    // Listening happens on the worker, so it is ordered with requests; it is skipped when the
    // start failed.
    runOnWorker("StartNetwork", [this] {
        if (!context_ || !network_) {
            return;
        }
        // A repeated call does nothing once a listening endpoint is recorded.
        if (context_->listening) {
            return;
        }
        net::PeerNetwork::Listening listening;
        const net::Result started = network_->start(0, listening);
        if (!started.ok()) {
            // The error stays in the context and is cleared by the next successful start.
            context_->listenError = started.message;
            log_.write(events::LogLevel::Error, "cannot listen: " + started.message, "core");
            return;
        }
        context_->listenError.clear();
        context_->listening = listening;
        log_.write(events::LogLevel::Info, "listening on port " + std::to_string(listening.port),
                   "core");
    });
}

void Core::submit(std::string bytes) {
    core2app::FFIRequest request;
    // A request that does not parse can still be answered if an id can be dug out of the raw
    // bytes; without an id no reply is posted, because none could be matched.
    if (!request.ParseFromString(bytes)) {
        // The id is echoed in a reply, which must stay valid UTF-8.
        const std::string requestId = net::escapedBytes(requestIdOf(bytes));
        log_.write(events::LogLevel::Warn, "request does not parse (id \"" + requestId + "\")",
                   "dispatch");
        if (!requestId.empty()) {
            reply(dispatch::errorReply(requestId, core2app::PARAM_ERROR,
                                       "the request does not parse"));
        }
        return;
    }
    // Shared, so the posted task holds a pointer rather than a copy of the whole request.
    auto shared = std::make_shared<core2app::FFIRequest>(std::move(request));
    // queued is false when there is no executor or it refuses the task; the reply below then tells
    // the caller instead of leaving it waiting.
    const bool queued = executor_ && executor_->post([this, shared] {
        const char* name = dispatch::requestName(shared->request_case());
        // No context means the start failed or was never made; the request is refused with the
        // kept cause and stage.
        if (!context_) {
            reply(dispatch::refusedReply(shared->requestid(), core2app::SYSTEM_ERROR,
                                         "core failed to start: " + startError_, startRefusal_,
                                         {}));
            return;
        }
        const core2app::FFIResponse response = dispatch::dispatch(*context_, *shared);
        // Refusals are logged at Warn and successes only at Debug.
        if (response.metadata().errcode() != core2app::OK) {
            log_.write(events::LogLevel::Warn,
                       std::string(name) + " " + shared->requestid() +
                           " refused: " + response.metadata().errinfo(),
                       "dispatch");
        } else {
            log_.write(events::LogLevel::Debug,
                       std::string(name) + " " + shared->requestid() + " ok", "dispatch");
        }
        reply(response);
    });
    if (!queued) {
        reply(dispatch::errorReply(shared->requestid(), core2app::SYSTEM_ERROR,
                                   "the core is shutting down"));
    }
}

void Core::shutdown() {
    // The network stops first, so no new reports are queued behind the final task.
    if (network_) {
        network_->stop();
    }
    if (executor_) {
        if (context_) {
            // The running counts are queued as the last task before the worker stops, and only
            // when a context exists to hold them.
            runOnWorker("keeping the running counts",
                        [this] { transfer::keepRunningCounts(*context_); });
        }
        executor_->stop();
    }
    // The network is reset before the context, which holds a raw pointer to it, and the context
    // before the database it uses.
    network_.reset();
    executor_.reset();
    context_.reset();
    db_.reset();
    log_.close();
}

void Core::reply(const core2app::FFIResponse& response) {
    // A reply that cannot be posted is only logged; the request is not retried.
    if (!poster_.postReply(response.SerializeAsString())) {
        log_.write(events::LogLevel::Warn, "reply " + response.requestid() + " could not be posted",
                   "dispatch");
    }
}

void Core::runOnWorker(const char* what, std::function<void()> task) {
    // Without an executor the task is dropped without a log line.
    if (!executor_) {
        return;
    }
    executor_->post([this, what, task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& error) {
            log_.write(events::LogLevel::Error, std::string(what) + " failed: " + error.what(),
                       "core");
        }
    });
}

void Core::flushCompletions() {
    std::vector<transfer::FileCompletion> batch;
    {
        // The swap under the lock lets network threads keep appending while the worker writes the
        // batch; the next append to the now empty list posts a new flush.
        std::lock_guard lock(completionsMutex_);
        batch.swap(completions_);
    }
    // Runs on the worker, posted by the first fileCompleted of a burst.
    transfer::onFilesCompleted(*context_, batch);
}

void Core::flushCreatedFolders() {
    std::vector<store::RecordStore::FolderPath> batch;
    {
        // Same hand-off as flushCompletions, for the folders made by accepted transfers.
        std::lock_guard lock(foldersMutex_);
        batch.swap(createdFolders_);
    }
    transfer::onDirectoriesCreated(*context_, batch);
}

net::Observer Core::makeObserver() {
    net::Observer observer;
    // Log lines are written directly on the calling thread; they never wait for the worker.
    observer.log = [this](net::LogLevel level, const std::string& message) {
        log_.write(toCoreLevel(level), message, "net");
    };
    observer.peerConnected = [this](const net::PeerInfo& peer) {
        // Each report is copied into the posted task, because the reference it arrives by may not
        // outlive the call.
        runOnWorker("peerConnected", [this, peer] { transfer::onPeerConnected(*context_, peer); });
    };
    observer.peerInfoChanged = [this](const net::PeerInfo& peer) {
        runOnWorker("peerInfoChanged",
                    [this, peer] { transfer::onPeerInfoChanged(*context_, peer); });
    };
    observer.peerDisconnected = [this](const std::string& peerId) {
        runOnWorker("peerDisconnected",
                    [this, peerId] { transfer::onPeerDisconnected(*context_, peerId); });
    };
    observer.connectFailed = [this](const std::string& peerId, const std::string& reason) {
        // Failed connections are only logged; nothing is recorded in the context.
        log_.write(events::LogLevel::Warn, "cannot connect to peer " + peerId + ": " + reason,
                   "net");
    };
    observer.transferSaved = [this](uint64_t transferId, net::Direction direction,
                                    const std::string& saved) {
        runOnWorker("transferSaved", [this, transferId, direction, saved] {
            const auto side = direction == net::Direction::Send ? store::Direction::Send
                                                                : store::Direction::Receive;
            // Saved data is kept only for transfers that have a record in that direction.
            if (context_->records.find(side, transferId)) {
                context_->saved.save(side, transferId, saved);
            }
        });
    };
    // SendFile runs on the worker: what the transfer needs after a restart is
    // stored before it answers (the record itself right after the offer).
    // (A received transfer's saves stay in the order the network made them:
    // the offer's comes on the events thread.)
    observer.transferSavedByCaller = [this](uint64_t transferId, net::Direction direction,
                                            const std::string& saved) {
        // Saves directly only for a send whose caller is already on the worker with a context;
        // otherwise it returns false and saves nothing here.
        if (direction != net::Direction::Send || !executor_ || !executor_->onWorkerThread() ||
            !context_) {
            return false;
        }
        context_->saved.save(store::Direction::Send, transferId, saved);
        return true;
    };
    observer.endedTransfer = [this](const std::string& peerId, uint64_t transferId,
                                    net::Direction direction) {
        // The calling thread blocks on the future until the worker has looked up the recorded end.
        // If the task cannot be queued, it gets no value at once.
        auto answer = std::make_shared<std::promise<std::optional<net::StateChange>>>();
        auto decided = answer->get_future();
        const bool queued =
            executor_ && executor_->post([this, answer, peerId, transferId, direction] {
                std::optional<net::StateChange> end;
                try {
                    end = transfer::recordedEnd(*context_, peerId, transferId, direction);
                } catch (const std::exception& error) {
                    log_.write(events::LogLevel::Error,
                               std::string("looking up an ended transfer failed: ") + error.what(),
                               "core");
                }
                // Set even after a logged failure, so the waiting thread is released with an empty
                // answer.
                answer->set_value(end);
            });
        return queued ? decided.get() : std::optional<net::StateChange>{};
    };
    observer.incomingOffer = [this](const std::string& peerId, uint64_t transferId,
                                    std::shared_ptr<const net::Manifest> manifest,
                                    int64_t senderTimestampMs, std::function<void(bool)> answer) {
        // Stored on the worker; the network hears the answer once the record
        // is there, and serves other frames meanwhile.
        const bool queued =
            executor_ && executor_->post([this, answer, peerId, transferId,
                                          manifest = std::move(manifest), senderTimestampMs] {
                // The offer is refused when there is no context or recording it throws; the answer
                // is still given, so the network is never left waiting.
                bool accepted = false;
                try {
                    accepted = context_ && transfer::onIncomingOffer(*context_, peerId, transferId,
                                                                     *manifest, senderTimestampMs);
                } catch (const std::exception& error) {
                    log_.write(events::LogLevel::Error,
                               std::string("incoming offer failed: ") + error.what(), "core");
                }
                answer(accepted);
            });
        if (!queued) {
            // Without a worker the offer is refused at once.
            answer(false);
        }
    };
    observer.clipboardReceived = [this](const std::string& peerId, const std::string& text,
                                        int64_t timestampMs) {
        runOnWorker("clipboardReceived", [this, peerId, text, timestampMs] {
            transfer::onClipboardReceived(*context_, peerId, text, timestampMs);
        });
    };
    observer.previewReceived = [this](uint64_t transferId, uint64_t fileId,
                                      const std::string& image) {
        runOnWorker("previewReceived", [this, transferId, fileId, image] {
            transfer::onPreviewReceived(*context_, transferId, fileId, image);
        });
    };
    observer.progress = [this](const net::Progress& progress) {
        runOnWorker("progress", [this, progress] { transfer::onProgress(*context_, progress); });
    };
    observer.stateChanged = [this](const net::StateChange& change) {
        runOnWorker("stateChanged",
                    [this, change] { transfer::onStateChanged(*context_, change); });
    };
    observer.directoryCreated = [this](uint64_t transferId, const std::string& relativePath,
                                       const std::string& localPath) {
        // Only the report that finds the list empty posts a flush; for example, three folders
        // reported before the worker runs are written by one task.
        bool first = false;
        {
            std::lock_guard lock(foldersMutex_);
            first = createdFolders_.empty();
            createdFolders_.push_back({transferId, relativePath, localPath});
        }
        if (first) {
            runOnWorker("directoryCreated", [this] { flushCreatedFolders(); });
        }
    };
    observer.fileCompleted = [this](uint64_t transferId, net::Direction direction, uint64_t fileId,
                                    const std::string& localPath, const std::string&) {
        // Same batching as directoryCreated: one posted flush per burst of completions.
        bool first = false;
        {
            std::lock_guard lock(completionsMutex_);
            first = completions_.empty();
            completions_.push_back({transferId, direction, fileId, localPath});
        }
        if (first) {
            runOnWorker("fileCompleted", [this] { flushCompletions(); });
        }
    };
    observer.filesNamed = [this](uint64_t transferId, const std::vector<net::NamedFile>& files,
                                 std::function<void()> recorded) {
        // The batch is built on the calling thread, so the posted task owns its data.
        std::vector<transfer::FileCompletion> batch;
        batch.reserve(files.size());
        for (const auto& file : files) {
            batch.push_back({transferId, net::Direction::Receive, file.fileId, file.localPath});
        }
        // Without a worker (shutting down) the files stay partial and are
        // received again after the restart.
        if (!executor_) {
            return;
        }
        // recorded runs after onFilesCompleted even when it threw, so the network learns the step
        // is over either way.
        executor_->post([this, batch = std::move(batch), recorded] {
            try {
                transfer::onFilesCompleted(*context_, batch);
            } catch (const std::exception& error) {
                log_.write(events::LogLevel::Error,
                           std::string("recording received files failed: ") + error.what(), "core");
            }
            recorded();
        });
    };
    observer.filesUnnamed = [this](uint64_t transferId, const std::vector<uint64_t>& fileIds,
                                   const std::string& detail) {
        if (!executor_) {
            return;
        }
        // After the names were recorded (the same worker, in order).
        executor_->post([this, transferId, fileIds, detail] {
            try {
                // The error line below is written even when taking the files back fails, so the
                // lost names are always reported.
                context_->records.uncompleteFiles(store::Direction::Receive, transferId, fileIds);
            } catch (const std::exception& error) {
                log_.write(events::LogLevel::Error,
                           std::string("taking back received files failed: ") + error.what(),
                           "core");
            }
            log_.write(events::LogLevel::Error,
                       "receive transfer " + std::to_string(transferId) + ": " +
                           std::to_string(fileIds.size()) +
                           " file(s) could not be given their names and are no longer listed (" +
                           detail + ")",
                       "transfer");
        });
    };
    return observer;
}

}  // namespace plimo::runtime
