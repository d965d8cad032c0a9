// Carries out what a transfer's machine decides: notices and other frames to
// the peer, state changes and progress for the observer, the send pump and
// the receive sink started and stopped, and the reports an interval holds
// back. It reaches the rest of the network only through its Host, so it is
// tested without sockets, as the machine is; it holds no lock (the peer
// network calls it on its hub strand only).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/transfer_machine.h"
#include "net/transfer_table.h"
#include "peer.pb.h"

namespace plimo::net {

class Connection;

class TransferRunner {
public:
    using Clock = std::chrono::steady_clock;

    class Host {
    public:
        virtual ~Host() = default;
        virtual Clock::time_point now() const = 0;

        // ---- the peer
        // Whether the peer's main connection is up.
        virtual bool linkUp(const std::string& peerId) const = 0;
        // Over the peer's main connection; false, and nothing sent, while it is away.
        virtual bool send(const std::string& peerId, const peer::Frame& frame) = 0;
        virtual void redial(const std::string& peerId) = 0;

        // ---- the observer (in order, on its own thread)
        virtual void stateChanged(const StateChange& change) = 0;
        virtual void progress(const Progress& progress) = 0;
        virtual void log(LogLevel level, const std::string& message) = 0;

        // ---- the data
        // Sender: a pump sending run `run` from (index, offset), up to `end`
        // in that file (0: all), over `via` or else the peer's main connection.
        virtual void startPump(const std::shared_ptr<Transfer>& t,
                               const std::shared_ptr<Connection>& via, uint32_t run, size_t index,
                               uint64_t offset, uint64_t end) = 0;
        virtual void stopPump(Transfer& t) = 0;
        // Receiver: the sink settles what it has, then SinkSettled is run.
        virtual void settleSink(const std::shared_ptr<Transfer>& t) = 0;
        // Receiver: the transfer ended; the sink stops and names the files
        // verified before, then `ended` is run (on the network's hub).
        virtual void endSink(std::shared_ptr<ReceiveSink> sink, std::function<void()> ended) = 0;

        // ---- time
        // Runs `fn` with the transfer at `when`, if this network still runs it then.
        virtual void at(const Transfer& t, Clock::time_point when,
                        std::function<void(const std::shared_ptr<Transfer>&)> fn) = 0;
        // Sender: CancelTimeout is run after the cancel timeout unless stopped.
        virtual void startCancelTimer(const std::shared_ptr<Transfer>& t) = 0;
        // The transfer is settled (Transfer::settled): nothing of it needs
        // to stay live.
        virtual void ended(const std::shared_ptr<Transfer>&) {}
    };

    struct Intervals {
        Clock::duration progress;  // progress reports, and the peer's counts taken
        Clock::duration confirm;   // receiver: ReceivedUpTo sent
        // A pause of a link lost as this side went on after a stall of its
        // own is told this long after (zero: at once), unless another state is.
        Clock::duration stallPause{};
    };

    TransferRunner(Host& host, Intervals intervals) : host_(host), intervals_(intervals) {}

    // Runs one event through the transfer's machine and carries out its
    // actions; `via`: the connection a ResumeFrom came over.
    Result run(const std::shared_ptr<Transfer>& t, TransferEvent event,
               const std::shared_ptr<Connection>& via = nullptr);
    // Sender: the receiver's count of run `run` (its ReceivedUpTo), taken at
    // most every progress interval however often it comes.
    void takeClaim(const std::shared_ptr<Transfer>& t, uint32_t run, uint64_t bytes);

    static peer::Frame previewFrame(uint64_t transferId, uint64_t fileId, const std::string& image);

private:
    // Lets a settled transfer go (Host::ended), its files done told first.
    void letGoIfSettled(const std::shared_ptr<Transfer>& t);
    void act(const std::shared_ptr<Transfer>& t, const TransferAction& a,
             const std::shared_ptr<Connection>& via);
    void notifyState(Transfer& t, StateChange c);
    // Receiver: tells the run held since the link came back, if it still goes on.
    void tellHeld(Transfer& t);
    // Tells a pause held since a stall here, if nothing was told since.
    void tellHeldPause(Transfer& t);
    void progress(Transfer& t, bool force);
    void confirm(const std::shared_ptr<Transfer>& t, bool force);
    void applyClaim(const std::shared_ptr<Transfer>& t);
    void flushDone(Transfer& t, bool force);
    void sendNotice(Transfer& t, const TransferAction& a);
    void sendResumeFrom(Transfer& t, const TransferAction& a);
    // Runs `again` on the transfer at `when`, unless its flag says one is queued.
    void later(Transfer& t, bool Transfer::*queued, Clock::time_point when,
               std::function<void(const std::shared_ptr<Transfer>&)> again);

    Host& host_;
    const Intervals intervals_;
};

}  // namespace plimo::net
