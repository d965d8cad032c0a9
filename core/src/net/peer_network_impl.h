// The inside of PeerNetwork: wires the peer directory (connections), the
// transfer table (the transfers and their machines), the transfer runner
// (what the machines decide, carried out), the send pumps and receive sinks
// (the data) and the observer together. They run on one strand of the
// network threads, the hub: the connections, the file threads, the timers
// and the callers post their calls onto it, and a caller that needs an
// answer waits for it.
// peer_network.cpp: setup; peer_network_commands.cpp: the commands;
// peer_network_links.cpp: connections coming and going;
// peer_network_frames.cpp: the peers' frames; peer_network_transfers.cpp:
// the runner's host; peer_network_repair.cpp: mending partial files.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "net/connection.h"
#include "net/ended_lookups.h"
#include "net/identity.h"
#include "net/on_demand_threads.h"
#include "net/peer_directory.h"
#include "net/peer_limits.h"
#include "net/peer_network.h"
#include "net/receive_targets.h"
#include "net/refusal_log.h"
#include "net/transfer_machine.h"
#include "net/transfer_runner.h"
#include "net/transfer_table.h"

namespace plimo::net {

class PeerNetwork::Impl : public ConnectionHost {
public:
    Impl(Options options, Observer observer);
    ~Impl() override {
        answers_->close();
        stop();
    }

    Result loadIdentity();
    LocalIdentity localIdentity();
    Result start(uint16_t port, Listening& out, const std::string& bindAddress);
    void stop();
    void setLocalDevice(const LocalDevice& device);
    void setDownloadDir(const std::string& dir);

    void connectPeer(const std::string& peerId, const std::vector<std::string>& addrs,
                     uint16_t port);
    void disconnectPeer(const std::string& peerId);
    bool isConnected(const std::string& peerId);

    Result sendOffer(uint64_t transferId, const std::string& peerId,
                     std::shared_ptr<const Manifest> manifest);
    Result sendClipboardText(const std::string& peerId, const std::string& text);
    Result sendPreview(uint64_t transferId, uint64_t fileId, const std::string& image);
    Result acceptOffer(uint64_t transferId);
    Result rejectOffer(uint64_t transferId);
    Result command(uint64_t transferId, TransferEvent::Kind kind);  // pause, resume, cancel
    Result restoreTransfer(const std::string& bytes, const RestoredState& state);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    void servePlain(int fd, const std::string& peerId);
#endif

    // ConnectionHost: called on the connections' strands, posted to the hub.
    void onEstablished(const std::shared_ptr<Connection>& conn, const PeerInfo& info) override;
    void onClosed(const std::shared_ptr<Connection>& conn, const std::string& reason,
                  bool established) override;
    void onMessage(const std::shared_ptr<Connection>& conn, peer::Frame& frame) override;
    void log(LogLevel level, const std::string& message) override;
    void logClosed(const Connection& conn, LogLevel level, const std::string& line) override;

private:
    // ---- the hub -----------------------------------------------------------
    // Every member function below runs on strand_, or before start in the
    // one thread that calls in.
    using Strand = asio::strand<asio::io_context::executor_type>;
    // Runs `fn` on the hub later; from the connections, the file threads and
    // the observer's answers.
    template <class F>
    void onHub(F&& fn) {
        asio::post(strand_, std::forward<F>(fn));
    }
    // Runs `fn` on the hub and gives what it returns: in place before start
    // and on the hub itself; otherwise the caller (never the hub) waits for
    // it, and gets `whenStopped` once the network stops.
    template <class F, class R = std::invoke_result_t<F&>>
    R onHubWait(F fn, R whenStopped) {
        if (stopped_.load()) {
            return whenStopped;
        }
        if (!running_.load(std::memory_order_acquire) || strand_.running_in_this_thread()) {
            return fn();
        }
        auto done = std::make_shared<std::promise<R>>();
        std::future<R> result = done->get_future();
        asio::post(strand_, [done, fn = std::move(fn)]() mutable { done->set_value(fn()); });
        while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (stopped_.load()) {
                return whenStopped;
            }
        }
        return result.get();
    }

    // ---- setup (peer_network.cpp) ----
    // What this side says after the handshake.
    std::shared_ptr<const peer::Hello> hello() const;
    // This device's name and kind as a frame for connected peers.
    peer::Frame deviceUpdate() const;
    Result buildTlsContext();
    std::shared_ptr<Connection> newConnection(bool outgoing, const std::string& peerId,
                                              uint32_t lane = 0);

    // ---- commands (peer_network_commands.cpp) ----
    Result offerTransfer(std::shared_ptr<Transfer> t, Bytes encoded);
    Result sendEndedPreview(uint64_t transferId, uint64_t fileId, const std::string& image);
    // acceptOffer's steps before and after the folders are made.
    Result startAccept(const std::shared_ptr<Transfer>& t);
    Result finishAccept(const std::shared_ptr<Transfer>& t, const std::string& base, Result made,
                        ReceiveTargets& targets);

    // ---- connections (peer_network_links.cpp) ----
    bool establish(const std::shared_ptr<Connection>& conn, const PeerInfo& info);
    void closed(const std::shared_ptr<Connection>& conn, const std::string& reason,
                bool established);
    void accept();
    PeerDirectory::Hooks directoryHooks();

    // ---- frames (peer_network_frames.cpp) ----
    void message(const std::shared_ptr<Connection>& conn, peer::Frame& frame);
    void onDeviceUpdate(const std::string& peerId, const peer::DeviceUpdate& u);
    // Tells the peer's info held back by Options::deviceUpdateInterval once
    // that is over (`now`: at once).
    void tellHeldInfo(const std::string& peerId, bool now = false);
    // An offer as read off the hub: whether it is well formed, its measures
    // and the transfer it would make.
    struct ReadOffer {
        uint64_t transferId = 0;
        bool wellFormed = false;
        std::string reason;
        uint64_t listBytes = 0;
        uint64_t entries = 0;
        uint64_t previewBytes = 0;
        int64_t senderTimestampMs = 0;
        std::shared_ptr<Transfer> transfer;
    };
    // Takes the offer's names and paths over; on the connection's strand.
    ReadOffer readOffer(const std::string& peerId, peer::Offer& offer) const;
    void onOffer(const std::shared_ptr<Connection>& conn, ReadOffer offer);
    void onOfferRefused(const std::string& peerId, const peer::OfferRefused& m);
    // The observer refused an offer it was given: the sender hears so.
    void refuseUnansweredOffer(const std::shared_ptr<Transfer>& t,
                               const std::weak_ptr<Connection>& weakConn);
    void onResumeFrom(const std::shared_ptr<Connection>& conn, const peer::ResumeFrom& m);
    void onFilesDone(const std::string& peerId, const peer::FilesDone& m);
    void onReceivedUpTo(const std::string& peerId, const peer::ReceivedUpTo& m);
    void onPreview(const std::string& peerId, peer::Preview& m);
    void onControl(const std::shared_ptr<Connection>& conn, const peer::Control& c);
    // `sides`: the directions this side may have had it in, looked up in turn.
    void answerUnknown(const std::shared_ptr<Connection>& conn, uint64_t transferId,
                       std::vector<Direction> sides);
    void lookUpNext();
    // ---- mending partial files (peer_network_repair.cpp) ----
    void onChunkDigestsAsked(const std::shared_ptr<Connection>& conn,
                             const peer::ChunkDigestsAsked& m);
    void readChunkDigests(const std::shared_ptr<Transfer>& t, uint32_t index);
    void onChunkDigests(const std::string& peerId, peer::ChunkDigests& m);
    // Receiver, from the sink: asks the sender for a file's chunk digests.
    bool askChunkDigests(const Transfer& t, uint32_t run, size_t fileIndex);
    bool fitsOneFrame(uint64_t fileSize) const;

    // ---- transfers (peer_network_transfers.cpp) ----
    // What the transfer runner reaches of the network: its connections, the
    // observer, the pumps, sinks and timers.
    class RunnerHost final : public TransferRunner::Host {
    public:
        explicit RunnerHost(Impl& net) : net_(net) {}
        TransferRunner::Clock::time_point now() const override {
            return TransferRunner::Clock::now();
        }
        bool linkUp(const std::string& peerId) const override {
            return net_.connOf(peerId) != nullptr;
        }
        bool send(const std::string& peerId, const peer::Frame& frame) override;
        void redial(const std::string& peerId) override { net_.peers_.redialIfIdle(peerId); }
        void stateChanged(const StateChange& change) override;
        void progress(const Progress& progress) override;
        void log(LogLevel level, const std::string& message) override {
            net_.logLine(level, message);
        }
        void startPump(const std::shared_ptr<Transfer>& t, const std::shared_ptr<Connection>& via,
                       uint32_t run, size_t index, uint64_t offset, uint64_t end) override;
        void stopPump(Transfer& t) override;
        void settleSink(const std::shared_ptr<Transfer>& t) override;
        void endSink(std::shared_ptr<ReceiveSink> sink, std::function<void()> ended) override;
        void at(const Transfer& t, TransferRunner::Clock::time_point when,
                std::function<void(const std::shared_ptr<Transfer>&)> fn) override;
        void startCancelTimer(const std::shared_ptr<Transfer>& t) override;
        void ended(const std::shared_ptr<Transfer>& t) override { net_.forgetEnded(t); }

    private:
        Impl& net_;
    };
    // Runs an event through a transfer's machine on the hub, if the
    // transfer is still there.
    void runLater(const std::weak_ptr<Transfer>& weak, TransferEvent e);
    std::shared_ptr<ReceiveSink> makeSink(const std::shared_ptr<Transfer>& t,
                                          std::vector<std::string> targetDirs);
    // The peer's connections hand the transfer's data frames to its sink
    // (`to`: that connection alone), not through the hub.
    void routeSink(const Transfer& t, const std::shared_ptr<Connection>& to = nullptr);
    ReceiveSink::Hooks sinkHooks(const std::shared_ptr<Transfer>& t);
    // `stalledHere`: the connection closed as this side went on after a stall of its own.
    void interrupt(const std::string& peerId, bool stalledHere = false);
    void syncPeer(const std::string& peerId, const std::shared_ptr<Connection>& conn);
    // A received offer that ended without an accept, its notice given, is let go.
    void forgetEnded(const std::shared_ptr<Transfer>& t);
    void sweepSettled();
    void previewReceived(uint64_t transferId, uint64_t fileId, std::string image);
    void onEndedPreview(const std::string& peerId, peer::Preview& m);
    bool known(const std::string& peerId) const {
        return knownPeers_.count(peerId) != 0;
    }

    // ---- helpers ----
    // Observer calls run in order on their own thread, away from the network.
    void emit(std::function<void()> fn) {
        asio::post(eventsIo_, std::move(fn));
    }
    void logLine(LogLevel level, const std::string& message);
    // A frame of the peer's refused: logged within the peer's share of lines.
    void refused(const std::string& peerId, LogLevel level, const std::string& message);
    // A connection a peer opened came (`opened`) or went: logged within its
    // address's share.
    void churn(const std::string& address, bool opened, LogLevel level, const std::string& message);
    // Logs the counts of held lines once their interval is over.
    void flushHeldLinesLater();
    // The time the log's intervals and the offer ledger's windows go by.
    std::chrono::steady_clock::time_point clockNow() const {
        return opts_.clock ? opts_.clock() : std::chrono::steady_clock::now();
    }
    std::shared_ptr<Connection> connOf(const std::string& peerId) const {
        return peers_.connOf(peerId);
    }

    Options opts_;
    Observer obs_;
    // fileIo_ outlives the others: connections and queued events hold send
    // pumps and receive sinks that live on it. The sinks' syncs run on
    // syncIo_'s thread, so that a sync does not hold a file thread. Work for
    // the file, sync and lookup threads is posted through fileThreads_,
    // syncThreads_ and lookupThreads_, which start them the first time.
    asio::io_context fileIo_;
    asio::io_context syncIo_;
    asio::io_context eventsIo_;
    asio::io_context lookupIo_;  // Observer::endedTransfer, off the events thread
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> fileGuard_{fileIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> syncGuard_{syncIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> eventsGuard_{
        eventsIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> lookupGuard_{
        lookupIo_.get_executor()};
    asio::executor_work_guard<asio::io_context::executor_type> ioGuard_{io_.get_executor()};
    OnDemandThreads fileThreads_{fileIo_, "plimo-file", opts_.fileThreads};
    OnDemandThreads syncThreads_{syncIo_, "plimo-sync", 1};
    OnDemandThreads lookupThreads_{lookupIo_, "plimo-lookup", 1};
    std::vector<std::thread> threads_;
    // Set once the network threads run the hub, and once stop() began.
    std::atomic<bool> running_{false};
    std::atomic<bool> stopped_{false};

    // ---- the hub's own: touched on strand_ only ----
    Strand strand_{asio::make_strand(io_)};
    asio::ip::tcp::acceptor acceptor_{strand_};
    BufferTrimmer trimmer_{io_, std::chrono::milliseconds(1000), opts_.bufferIdleTime};
    // Lets go of transfers that settled after their last event (a sink done later).
    asio::steady_timer sweep_{strand_};
    Identity identity_;
    std::unique_ptr<asio::ssl::context> tls_;
    bool identityLoaded_ = false;
    LocalDevice device_;
    std::string downloadDir_;
    uint16_t listenPort_ = 0;
    std::vector<std::string> addrs_;
    bool started_ = false;
    PeerDirectory peers_;
    bool refusing_ = false;
    TransferTable transfers_;
    RunnerHost runnerHost_{*this};
    TransferRunner runner_{runnerHost_,
                           {opts_.progressInterval, opts_.confirmInterval, opts_.stallPauseHold}};
    std::set<std::string> knownPeers_;  // with a completed or accepted transfer
    std::set<std::string> infoHeld_;    // peers whose newer info waits (PeerEntry::infoHeld)
    // Transfers whose chunk digests are being read for their receiver, with
    // the latest ask: one read each at a time.
    struct DigestsAsk {
        uint32_t fileIndex;
        uint32_t run;
    };
    std::unordered_map<uint64_t, DigestsAsk> digestsAsked_;
    OfferLedger offerLedger_;
    OfferLedger clipboardLedger_;
    // Answers to incoming offers come from the observer's threads, possibly
    // after this network is gone: they reach the hub only while it is open.
    struct AnswerGate {
        std::mutex mutex;
        bool open = true;
        void close() {
            std::lock_guard lock(mutex);
            open = false;
        }
    };
    std::shared_ptr<AnswerGate> answers_ = std::make_shared<AnswerGate>();
    EndedLookups lookups_{opts_.maxLookupsPerPeer};
    RefusalLog refusals_{opts_.refusalLogInterval};
    RefusalLog opened_{opts_.refusalLogInterval, "left out", "connections opened", "addresses"};
    RefusalLog closed_{opts_.refusalLogInterval, "left out", "connections closed", "addresses"};
    asio::steady_timer heldLinesTimer_{strand_};
    bool lookingUp_ = false;  // a lookup is under way
};

}  // namespace plimo::net
