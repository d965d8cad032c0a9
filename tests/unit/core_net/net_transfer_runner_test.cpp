// The transfer runner alone: a transfer's machine driven by events, with a
// host that writes down every frame, observer event, pump and timer it is
// asked for. No sockets, no threads; the clock and the timers are the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/receive_sink.h"
#include "net/transfer_runner.h"
#include "transfer_events.h"

namespace plimo::net {
namespace {

using namespace test_events;
using Clock = TransferRunner::Clock;
using Journal = std::vector<std::string>;
using std::chrono::milliseconds;

constexpr milliseconds kProgress{50};
constexpr milliseconds kConfirm{250};

std::string describe(const peer::Frame& f) {
    std::ostringstream out;
    switch (f.body_case()) {
        case peer::Frame::kControl: {
            const auto& c = f.control();
            out << "send " << peer::Control::Action_Name(c.action());
            if (c.action() == peer::Control::CANCEL) {
                out << "(" << c.cancelreason() << ")";
            }
            if (c.action() == peer::Control::FAIL) {
                out << "(" << c.failreason() << ", " << c.detail() << ")";
            }
            break;
        }
        case peer::Frame::kReceivedUpTo:
            out << "send upto run " << f.receivedupto().run() << " "
                << f.receivedupto().bytesdone();
            break;
        case peer::Frame::kResumeFrom: {
            const auto& r = f.resumefrom();
            out << "send resume run " << r.run() << " from " << r.fileindex() << "@" << r.offset()
                << (r.userresume() ? " by user" : "");
            break;
        }
        case peer::Frame::kFilesDone:
            out << "send done " << f.filesdone().fileids_size();
            break;
        case peer::Frame::kPreview:
            out << "send preview " << f.preview().fileid();
            break;
        case peer::Frame::kOffer:
            out << "send offer " << f.offer().transferid();
            break;
        default:
            out << "send ?";
    }
    return out.str();
}

struct FakeHost : TransferRunner::Host {
    struct Timer {
        Clock::time_point when;
        std::function<void(const std::shared_ptr<Transfer>&)> fn;
    };

    Clock::time_point clock{std::chrono::hours(1)};
    bool up = true;
    Journal journal;
    std::vector<Timer> timers;
    std::vector<std::shared_ptr<Connection>> pumpVia;
    // Ends of sinks held until the test lets them finish.
    bool holdEnds = false;
    std::vector<std::function<void()>> heldEnds;
    int letGo = 0;  // transfers let go (Host::ended)

    Clock::time_point now() const override { return clock; }
    bool linkUp(const std::string&) const override { return up; }
    bool send(const std::string&, const peer::Frame& frame) override {
        if (!up) {
            return false;
        }
        journal.push_back(describe(frame));
        return true;
    }
    void redial(const std::string& peerId) override { journal.push_back("redial " + peerId); }
    void stateChanged(const StateChange& c) override {
        journal.push_back("state " + std::to_string(static_cast<int>(c.state)) + " of " +
                          std::to_string(c.transferId));
    }
    void progress(const Progress& p) override {
        journal.push_back("progress " + std::to_string(p.bytesDone) + "/" +
                          std::to_string(p.bytesTotal));
    }
    void log(LogLevel level, const std::string& message) override {
        journal.push_back("log " + std::to_string(static_cast<int>(level)) + " " + message);
    }
    void startPump(const std::shared_ptr<Transfer>&, const std::shared_ptr<Connection>& via,
                   uint32_t run, size_t index, uint64_t offset, uint64_t end) override {
        pumpVia.push_back(via);
        journal.push_back("pump run " + std::to_string(run) + " from " + std::to_string(index) +
                          "@" + std::to_string(offset) +
                          (end != 0 ? " to " + std::to_string(end) : ""));
    }
    void stopPump(Transfer&) override { journal.push_back("stop pump"); }
    void settleSink(const std::shared_ptr<Transfer>&) override { journal.push_back("settle"); }
    void endSink(std::shared_ptr<net::ReceiveSink>, std::function<void()> ended) override {
        journal.push_back("end sink");
        if (holdEnds) {
            heldEnds.push_back(std::move(ended));
        } else {
            ended();
        }
    }
    void ended(const std::shared_ptr<Transfer>&) override { ++letGo; }
    void at(const Transfer&, Clock::time_point when,
            std::function<void(const std::shared_ptr<Transfer>&)> fn) override {
        timers.push_back({when, std::move(fn)});
    }
    void startCancelTimer(const std::shared_ptr<Transfer>&) override {
        journal.push_back("cancel timer");
    }

    // Moves the clock on and runs the timers due by then.
    void advance(milliseconds by, const std::shared_ptr<Transfer>& t) {
        clock += by;
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->when <= clock) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& timer : due) {
            timer.fn(t);
        }
    }
    Journal take() {
        Journal out;
        out.swap(journal);
        return out;
    }
    // Only the states told since the last take.
    Journal takeStates() {
        Journal states;
        for (auto& line : take()) {
            if (line.rfind("state ", 0) == 0) {
                states.push_back(std::move(line));
            }
        }
        return states;
    }
};

std::shared_ptr<Transfer> transfer(Direction dir) {
    auto m = std::make_shared<Manifest>();
    for (uint64_t id : {7u, 9u}) {
        ManifestFile f;
        f.fileId = id;
        f.size = id == 7 ? 100 : 50;
        f.relativePath = "f" + std::to_string(id);
        m->files.push_back(f);
    }
    return std::make_shared<Transfer>(5, "peer", dir, m, TransferMachine(dir, fileSizesOf(*m)));
}

struct Fixture : testing::Test {
    FakeHost host;
    TransferRunner runner{host, {kProgress, kConfirm}};

    // A receiver whose run 1 is under way.
    std::shared_ptr<Transfer> receiving() {
        auto t = transfer(Direction::Receive);
        runner.run(t, {K::Accept});
        runner.run(t, {K::Accepted});
        runner.run(t, resumeReady(1, 0, 0, 0));
        host.take();
        host.advance(std::chrono::seconds(1), t);
        return t;
    }
    // A sender sending run 1 from the start.
    std::shared_ptr<Transfer> sending() {
        auto t = transfer(Direction::Send);
        runner.run(t, resumeFrom(0, 0, 1));
        host.take();
        host.advance(std::chrono::seconds(1), t);
        return t;
    }
};

using TransferRunnerTest = Fixture;

TEST_F(TransferRunnerTest, NoticesAndStatesReachThePeerAndTheObserver) {
    // A sender's cancel asks the receiver and waits for its answer.
    auto s = sending();
    EXPECT_EQ(runner.run(s, {K::Cancel}).code, ErrorCode::Ok);
    EXPECT_EQ(host.take(), (Journal{"stop pump", "send CANCEL(1)",
                                    "log 1 [PeerNetwork] cancel "
                                    "asked, transferId=5",
                                    "cancel timer"}));

    // A failure here: the peer hears the reason and the detail meant for it,
    // the log the local one.
    auto s2 = sending();
    TransferEvent e(K::Failed);
    e.failReason = FailReason::OriginalFileModified;
    e.detail = "Documents/a.txt changed";
    e.peerDetail = "a.txt changed";
    runner.run(s2, e);
    const Journal j = host.take();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(std::count(j.begin(), j.end(), "send FAIL(2, a.txt changed)"), 1) << j.back();
    EXPECT_EQ(std::count(j.begin(), j.end(),
                         "log 2 [PeerNetwork] transferId=5 state=6, Documents/a.txt changed"),
              1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "state 6 of 5"), 1);

    // A receiver's pause: its count goes before the PAUSE, so that the sender
    // pauses at the count shown here.
    auto r = receiving();
    runner.run(r, received(40));
    runner.run(r, received(45));  // held back by the interval
    host.take();
    runner.run(r, {K::Pause});
    EXPECT_EQ(host.take(), (Journal{"log 1 [PeerNetwork] transferId=5 state=3", "state 3 of 5",
                                    "send upto run 1 45", "send PAUSE"}));
}

// However a receiver's transfer ends, the observer hears of it only once
// its sink has finished (named what was verified before the end), and the
// transfer stays live, its sink held, until then.
TEST_F(TransferRunnerTest, AReceiversEndWaitsForItsSink) {
    struct Case {
        const char* what;
        std::vector<TransferEvent> events;
        const char* state;
    };
    TransferEvent failedHere(K::Failed);
    failedHere.failReason = FailReason::WriteFileError;
    TransferEvent peerFail(K::PeerFail);
    peerFail.failReason = FailReason::OriginalFileNotFound;
    TransferEvent peerCancel(K::PeerCancel);
    peerCancel.cancelReason = CancelReason::BySender;
    const Case cases[] = {
        {"its own failure", {failedHere}, "state 6 of 5"},
        {"the sender's failure", {peerFail}, "state 6 of 5"},
        {"the sender's cancel", {peerCancel, ev(K::SinkSettled)}, "state 5 of 5"},
        {"its own cancel", {ev(K::Cancel), ev(K::SinkSettled)}, "state 5 of 5"},
    };
    asio::io_context io;  // never run: the sink only has to be there
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = receiving();
        r->sink = std::make_shared<ReceiveSink>(
            io, r->manifest, r->id, std::vector<std::string>(2, "/nowhere"), ReceiveSink::Hooks{});
        host.holdEnds = true;
        host.letGo = 0;
        for (const auto& e : c.events) {
            runner.run(r, e);
        }
        Journal j = host.take();
        EXPECT_EQ(std::count(j.begin(), j.end(), "end sink"), 1);
        EXPECT_EQ(std::count(j.begin(), j.end(), c.state), 0) << "told before the sink is done";
        EXPECT_EQ(host.letGo, 0);
        EXPECT_NE(r->sink, nullptr);
        ASSERT_EQ(host.heldEnds.size(), 1u);
        auto done = std::move(host.heldEnds.front());
        host.heldEnds.clear();
        done();
        j = host.take();
        EXPECT_EQ(std::count(j.begin(), j.end(), c.state), 1);
        EXPECT_EQ(host.letGo, 1);
        EXPECT_EQ(r->sink, nullptr);
        host.holdEnds = false;
    }
}

TEST_F(TransferRunnerTest, WhileThePeerIsAwayOnlyTheObserverHears) {
    const auto sends = [](const Journal& j) {
        return std::count_if(j.begin(), j.end(),
                             [](const std::string& s) { return s.rfind("send", 0) == 0; });
    };
    // Bytes written while the link is down are shown here, and told the
    // sender once it is back.
    auto r = receiving();
    host.up = false;
    runner.run(r, received(60));
    Journal j = host.take();
    EXPECT_EQ(sends(j), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "progress 60/150"), 1);
    host.up = true;
    host.advance(kConfirm, r);
    runner.run(r, received(61));
    j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "send upto run 1 61"), 1);

    // An offer rejected while the sender is away: the store hears at once,
    // the sender once it is back.
    auto t = transfer(Direction::Receive);
    host.up = false;
    runner.run(t, {K::Reject});
    j = host.take();
    EXPECT_EQ(sends(j), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "state 5 of 5"), 1);
    host.up = true;
    runner.run(t, {K::LinkBack});
    EXPECT_EQ(host.take(), (Journal{"send REJECT"}));
}

TEST_F(TransferRunnerTest, APumpStartsOverTheConnectionTheAskCameOn) {
    auto t = transfer(Direction::Send);
    // Only handed on, never used: a stand-in shares an int's ownership.
    auto owner = std::make_shared<int>(0);
    std::shared_ptr<Connection> via(owner, reinterpret_cast<Connection*>(owner.get()));
    runner.run(t, resumeFrom(1, 20, 3), via);
    EXPECT_EQ(host.take(),
              (Journal{"stop pump", "log 1 [PeerNetwork] transferId=5 state=2", "state 2 of 5",
                       "log 1 [PeerNetwork] transferId=5 send from file 1 offset 20 "
                       "(run 3), 0 bytes already sent go again",
                       "pump run 3 from 1@20"}));
    ASSERT_EQ(host.pumpVia.size(), 1u);
    EXPECT_EQ(host.pumpVia[0], via);
}

// Progress goes at most every interval; the last count of a burst follows
// once the interval is over, with one timer however many bytes came.
TEST_F(TransferRunnerTest, ProgressOfABurstIsHeldBackAndThenReported) {
    auto r = receiving();
    runner.run(r, received(10));
    host.advance(milliseconds(10), r);
    runner.run(r, received(20));
    host.advance(milliseconds(10), r);
    runner.run(r, received(30));
    Journal j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "progress 10/150"), 1);
    EXPECT_EQ(std::count(j.begin(), j.end(), "progress 20/150"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "progress 30/150"), 0);
    ASSERT_EQ(host.timers.size(), 2u);  // the progress report and the confirmation
    host.advance(milliseconds(29), r);
    EXPECT_EQ(host.take(), (Journal{}));
    host.advance(milliseconds(1), r);
    EXPECT_EQ(host.take(), (Journal{"progress 30/150"}));

    // Confirmations: at most every confirm interval, the latest count.
    host.advance(kConfirm, r);
    EXPECT_EQ(host.take(), (Journal{"send upto run 1 30"}));
    runner.run(r, received(50));
    EXPECT_EQ(host.take(), (Journal{"progress 50/150"}));
    host.advance(kConfirm - milliseconds(1), r);
    EXPECT_EQ(host.take(), (Journal{}));
    host.advance(milliseconds(1), r);
    EXPECT_EQ(host.take(), (Journal{"send upto run 1 50"}));

    // A report due after the transfer ended is not made.
    runner.run(r, received(60));
    runner.run(r, {K::PeerFail});
    host.take();
    host.advance(kConfirm, r);
    EXPECT_EQ(host.take(), (Journal{}));
}

// The receiver's counts are taken at most every progress interval: the
// highest of a run, and a newer run's in place of an older one's.
TEST_F(TransferRunnerTest, PeerCountsAreTakenAtMostEveryInterval) {
    auto s = sending();
    runner.run(s, sent(150));
    host.take();
    runner.takeClaim(s, 1, 40);
    EXPECT_EQ(host.take(), (Journal{"progress 40/150"}));
    runner.takeClaim(s, 1, 90);
    runner.takeClaim(s, 1, 60);
    runner.takeClaim(s, 2, 10);  // of a run not under way: ignored when taken
    runner.takeClaim(s, 1, 70);
    EXPECT_EQ(host.take(), (Journal{}));
    ASSERT_EQ(host.timers.size(), 1u);
    host.advance(kProgress, s);
    EXPECT_EQ(host.take(), (Journal{"progress 70/150"}));
    runner.takeClaim(s, 1, 120);
    runner.takeClaim(s, 1, 100);
    host.advance(kProgress, s);
    EXPECT_EQ(host.take(), (Journal{"progress 120/150"}));
}

// Verified files are told in batches: at once from 256 on or at the end,
// otherwise at most every progress interval.
TEST_F(TransferRunnerTest, FilesDoneGoInBatches) {
    auto r = receiving();
    r->doneIds.assign(255, 7);
    runner.run(r, received(10));
    Journal j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "send done 255"), 1);  // the first flush
    r->doneIds.assign(255, 7);
    host.advance(milliseconds(1), r);
    runner.run(r, received(11));
    j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "send done 255"), 0);
    r->doneIds.push_back(9);
    runner.run(r, received(12));
    j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "send done 256"), 1);
    EXPECT_TRUE(r->doneIds.empty());

    r->doneIds.assign(3, 7);
    host.advance(milliseconds(1), r);
    runner.run(r, {K::AllVerified});
    j = host.take();
    EXPECT_EQ(std::count(j.begin(), j.end(), "send done 3"), 1);
    EXPECT_EQ(j.back(), "send COMPLETE");
}

TEST_F(TransferRunnerTest, ASenderBackOffersAgainAndSendsItsPreviews) {
    auto t = transfer(Direction::Send);
    host.up = false;
    runner.run(t, {K::LinkLost});
    t->unsentPreviews[9] = "png";
    t->unsentPreviews[7] = "png";
    host.take();
    host.up = true;
    runner.run(t, {K::LinkBack});
    EXPECT_EQ(host.take(), (Journal{"send offer 5", "send preview 7", "send preview 9"}));
    EXPECT_TRUE(t->unsentPreviews.empty());
}

// A receiver's run started as the link comes back is told only once the
// sender answers the ask for it with data: a sender that ended meanwhile
// answers with its end, told straight after the pause, and the card never
// reads the transfer going on again in between.
TEST_F(TransferRunnerTest, ARunStartedAsTheLinkComesBackIsToldOnceTheSenderAnswers) {
    struct Case {
        const char* what;
        std::vector<TransferEvent> events;
        Journal states;
    };
    const Case cases[] = {
        {"the sender's cancel, met on the link that is back",
         {peerCancel(CancelReason::BySender), settled(false)},
         {"state 3 of 5", "state 5 of 5"}},
        {"the sender's failure",
         {peerFail(FailReason::OriginalFileNotFound, "gone")},
         {"state 3 of 5", "state 6 of 5"}},
        {"the sender's own pause, told again",
         {ev(K::PeerPause)},
         {"state 3 of 5", "state 3 of 5"}},
        {"the link lost again before an answer",
         {resumeReady(2, 0, 10, 10), offline(ev(K::LinkLost))},
         {"state 3 of 5", "state 3 of 5"}},
        {"bytes written before the ask are no answer", {received(15)}, {"state 3 of 5"}},
        {"the sender's bytes of the run",
         {resumeReady(2, 0, 10, 10), received(20)},
         {"state 3 of 5", "state 2 of 5"}},
        {"a range mended after the sender's chunk digests",
         {rangeReady(2, 0, 0, 64)},
         {"state 3 of 5", "state 2 of 5"}},
        {"nothing left to ask for", {resumeReady(2, 2, 0, 150)}, {"state 3 of 5", "state 4 of 5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = receiving();
        host.up = false;
        runner.run(r, {K::LinkLost});
        host.up = true;
        runner.run(r, {K::LinkBack});
        for (const auto& e : c.events) {
            host.up = e.linkUp;
            runner.run(r, e);
        }
        host.up = true;
        EXPECT_EQ(host.takeStates(), c.states);
    }
}

// A side that went on after a stall of its own (its program was stopped) finds its link lost:
// that pause is told only after a hold, so that the end its peer reached meanwhile, met on the
// link that comes back at once, is told in its place. A link lost otherwise pauses at once.
TEST_F(TransferRunnerTest, APauseFoundAfterAStallHereWaitsForTheLinkToComeBack) {
    constexpr milliseconds kHold{1000};
    struct Step {
        std::optional<TransferEvent> event;
        milliseconds wait{0};
    };
    const auto on = [](TransferEvent e) { return Step{std::move(e), {}}; };
    const auto after = [](milliseconds wait) { return Step{std::nullopt, wait}; };
    TransferEvent stalled(K::LinkLost);
    stalled.linkUp = false;
    stalled.stalledHere = true;
    struct Case {
        const char* what;
        Direction dir;
        std::vector<Step> steps;
        Journal states;
    };
    const Case cases[] = {
        {"back at once with the sender's cancel",
         Direction::Receive,
         {on(stalled), on(ev(K::LinkBack)), on(peerCancel(CancelReason::BySender)),
          on(settled(false)), after(kHold)},
         {"state 5 of 5"}},
        {"the link stays away", Direction::Receive, {on(stalled), after(kHold)}, {"state 3 of 5"}},
        {"back at once, going on",
         Direction::Receive,
         {on(stalled), on(ev(K::LinkBack)), on(resumeReady(2, 0, 10, 10)), on(received(20)),
          after(kHold)},
         {"state 2 of 5"}},
        {"lost without a stall here",
         Direction::Receive,
         {on(offline(ev(K::LinkLost)))},
         {"state 3 of 5"}},
        {"a sender back at once with the receiver's cancel",
         Direction::Send,
         {on(stalled), on(ev(K::LinkBack)), on(peerCancel(CancelReason::ByReceiver)), after(kHold)},
         {"state 5 of 5"}},
    };
    TransferRunner holding{host, {kProgress, kConfirm, kHold}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = transfer(c.dir);
        if (c.dir == Direction::Receive) {
            holding.run(t, {K::Accept});
            holding.run(t, {K::Accepted});
            holding.run(t, resumeReady(1, 0, 0, 0));
        } else {
            holding.run(t, resumeFrom(0, 0, 1));
        }
        host.advance(std::chrono::seconds(1), t);
        host.take();
        for (const auto& step : c.steps) {
            if (step.event) {
                host.up = step.event->linkUp;
                holding.run(t, *step.event);
            }
            host.advance(step.wait, t);
        }
        host.up = true;
        EXPECT_EQ(host.takeStates(), c.states);
        host.timers.clear();
    }
}

}  // namespace
}  // namespace plimo::net
