/*
 * Tests NetworkDiscoveryController against fakes for the clock, connectivity, app lifecycle and
 * session creation, with time moved only by advancing the fake clock. Each event the controller
 * emits is turned into a short string by describe and appended to published, so the tests can
 * compare the exact order of events. A restart publishes RestartRequested and ScanningStopped at
 * once and creates a session 500 ms later. Connectivity changes are first debounced for 1000 ms. A
 * round replaced by a newer one, and a disposed or deleted controller, drop their late results and
 * session events.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "shared/network/network_discovery_controller.h"

namespace {

using Kind = NetworkConnectivityKind;

class ControllerTest : public ::testing::Test {
protected:
    // Waits the test left running end here, while everything they touch is alive.
    void TearDown() override { clock.advance(std::chrono::hours(1)); }

    FakeClock clock;
    FakeConnectivity connectivity;
    FakeLifecycle lifecycle;
    FakeSessionFactory sessions;
    // Declared after the fakes it holds references to, so it is destroyed before them.
    std::unique_ptr<NetworkDiscoveryController> controller;
    // Event descriptions in the order emitted; tests clear it to ignore events they do not check.
    QStringList published;

    void SetUp() override {
        // The factory defers to sessions.make(), so sessions.made lists every session in creation
        // order, and session(i) indexes into that list.
        controller = std::make_unique<NetworkDiscoveryController>(
            connectivity, [this] { return sessions.make(); }, lifecycle, clock);
        QObject::connect(controller.get(), &NetworkDiscoveryController::discoveryEvent,
                         [this](const NetworkDiscoveryEvent& e) { published.append(describe(e)); });
    }

    // Starts the controller and lets the 500 ms wait pass.
    void startAndSettle() {
        auto start = launch(controller->start());
        clock.advance(500ms);
        ASSERT_TRUE(start.done());
        // Later expectations then see only what follows the settled start.
        published.clear();
    }
    FakeSession& session(int index) { return *sessions.made.at(index); }
};

TEST_F(ControllerTest, StartWithANetwork) {
    // With the fake's default connectivity, start publishes the restart request and stop at once,
    // then waits before making a session.
    auto start = launch(controller->start());
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(initialStart)"),
                                      QStringLiteral("ScanningStopped(restarting)")}));
    // One millisecond short of the 500 ms wait, so no session exists yet and start is still
    // pending.
    clock.advance(499ms);
    EXPECT_TRUE(sessions.made.empty());
    EXPECT_FALSE(start.done());
    // The final millisecond crosses the 500 ms boundary, which creates the session and completes
    // start.
    clock.advance(1ms);
    ASSERT_EQ(sessions.made.size(), 1u);
    ASSERT_TRUE(start.done());
    EXPECT_EQ(start.value(), DiscoveryResult<>::success());
    EXPECT_EQ(published.last(), QStringLiteral("ScanningStarted"));
}

TEST_F(ControllerTest, NoUsableNetworkStartsNothing) {
    // Both an empty kind list and a list holding only none count as having no network.
    for (const auto& kinds : {QList<Kind>{}, QList<Kind>{Kind::none}}) {
        // Each pass builds a fresh controller and clears what the previous pass left, so the two
        // cases stay independent.
        SetUp();
        sessions.made.clear();
        published.clear();
        connectivity.kinds = kinds;
        auto start = launch(controller->start());
        ASSERT_TRUE(start.done());  // completes without waiting
        EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(initialStart)"),
                                          QStringLiteral("ScanningStopped(noNetwork)")}));
        // Well past any wait, which shows that no delayed session is created either.
        clock.advance(5000ms);
        EXPECT_TRUE(sessions.made.empty());
    }
}

// The connectivity read happens before anything is published: start returns the read failure and
// emits no event, not even RestartRequested.
TEST_F(ControllerTest, FailedConnectivityReadFailsStart) {
    connectivity.failure = DiscoveryFailure::stateError(QStringLiteral("no connectivity"));
    auto start = launch(controller->start());
    ASSERT_TRUE(start.done());
    EXPECT_EQ(start.value(), DiscoveryResult<>(*connectivity.failure));
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(ControllerTest, BurstOfChangesGivesOneRestartWithTheLastKinds) {
    startAndSettle();
    connectivity.change({Kind::wifi});
    clock.advance(300ms);
    connectivity.change({Kind::ethernet});
    clock.advance(300ms);
    connectivity.change({Kind::none});
    // Each change restarts the 1000 ms window: changes come at 0, 300 and 600 ms, so the window
    // ends at 1600 ms and 999 ms after the last change nothing has fired yet.
    clock.advance(999ms);
    EXPECT_TRUE(published.isEmpty());
    clock.advance(1ms);
    // The third change's kinds: no network, so the running session stops.
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(connectivityChanged)"),
                                      QStringLiteral("ScanningStopped(noNetwork)")}));
    // The running session is stopped exactly once, even though three changes arrived.
    EXPECT_EQ(session(0).stops, 1);
    clock.advance(2000ms);
    // No network after the restart, so no second session is made.
    EXPECT_EQ(sessions.made.size(), 1u);
}

TEST_F(ControllerTest, ChangeWhileStartingSupersedesTheOldRound) {
    // Each session's start then hangs until the test completes its startGate.
    sessions.gateStarts = true;
    auto start = launch(controller->start());
    clock.advance(500ms);
    ASSERT_EQ(sessions.made.size(), 1u);
    published.clear();

    // The change arrives while session 0 is still starting; after the 1000 ms debounce the restart
    // stops it anyway.
    connectivity.change({Kind::ethernet});
    clock.advance(1000ms);
    EXPECT_EQ(session(0).stops, 1);
    // The new round's own 500 ms wait, after which session 1 exists.
    clock.advance(500ms);
    ASSERT_EQ(sessions.made.size(), 2u);

    // The old session's start now fails: nothing is published for it.
    session(0).startGate->complete(DiscoveryFailure::stateError(QStringLiteral("late")));
    // The first start call completes once its superseded round resolves, even though that round
    // failed.
    EXPECT_TRUE(start.done());
    // Its late events are dropped too.
    session(0).publish(PeerDiscoveryServiceResolved{{QStringLiteral("ghost"), {}, {}, 1}});
    session(1).startGate->complete(DiscoveryResult<>::success());
    session(1).publish(PeerDiscoveryServiceResolved{{QStringLiteral("p"), {}, {}, 1}});
    // No Error(late) and no ServiceResolved(ghost): only the current round's session is heard.
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(connectivityChanged)"),
                                      QStringLiteral("ScanningStopped(restarting)"),
                                      QStringLiteral("ScanningStarted"),
                                      QStringLiteral("ServiceResolved(p)")}));
    // Settling the old round does not touch the new session.
    EXPECT_EQ(session(1).stops, 0);
}

TEST_F(ControllerTest, ChangeDuringTheWaitCreatesOnlyTheNewestSession) {
    auto start = launch(controller->start());
    connectivity.change({Kind::ethernet});
    clock.advance(1000ms);  // the first round's wait ended after 500 ms: one session
    ASSERT_EQ(sessions.made.size(), 1u);
    // A resume restarts at once, with no debounce; its session comes after the 500 ms wait.
    lifecycle.resume();
    clock.advance(200ms);
    lifecycle.resume();  // supersedes the previous resume during its wait
    clock.advance(500ms);
    // Only the newest resume's round creates a session: two in all, not three.
    EXPECT_EQ(sessions.made.size(), 2u);
    EXPECT_TRUE(start.done());
}

TEST_F(ControllerTest, FailedStartReportsAndStaysStopped) {
    sessions.gateStarts = true;
    auto start = launch(controller->start());
    clock.advance(500ms);
    published.clear();
    // The session's start fails after the wait, while start() is still pending.
    session(0).startGate->complete(DiscoveryFailure::mdnsError(QStringLiteral("avahi down")));
    ASSERT_TRUE(start.done());
    EXPECT_EQ(start.value(),
              DiscoveryResult<>::success());  // the service's start still completes normally
    // The failure message is published first, then the stop with reason error.
    EXPECT_EQ(published, (QStringList{QStringLiteral("Error(avahi down)"),
                                      QStringLiteral("ScanningStopped(error)")}));
    // The failed session is still stopped once.
    EXPECT_EQ(session(0).stops, 1);
    clock.advance(10'000ms);
    EXPECT_EQ(sessions.made.size(), 1u);  // no retry
}

TEST_F(ControllerTest, ResumeRestartsEvenWithAnUnchangedNetwork) {
    startAndSettle();
    // Connectivity is unchanged, yet the resume restarts with reason appResumed.
    lifecycle.resume();
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(appResumed)"),
                                      QStringLiteral("ScanningStopped(restarting)")}));
    clock.advance(500ms);
    EXPECT_EQ(sessions.made.size(), 2u);
    // The old session is stopped before the replacement is made.
    EXPECT_EQ(session(0).stops, 1);
    EXPECT_EQ(published.last(), QStringLiteral("ScanningStarted"));
}

TEST_F(ControllerTest, SessionEventsAreForwarded) {
    startAndSettle();
    // Each session event is forwarded in order; describe shows the peer id for service events and
    // the message for errors.
    const DiscoveredPeerService peer{QStringLiteral("p"), QStringLiteral("h"), {}, 1};
    session(0).publish(PeerDiscoveryServiceResolved{peer});
    session(0).publish(PeerDiscoveryServiceUpdated{peer});
    session(0).publish(PeerDiscoveryServiceLost{peer});
    session(0).publish(PeerDiscoveryError{DiscoveryFailure::mdnsError(QStringLiteral("e"))});
    EXPECT_EQ(
        published,
        (QStringList{QStringLiteral("ServiceResolved(p)"), QStringLiteral("ServiceUpdated(p)"),
                     QStringLiteral("ServiceLost(p)"), QStringLiteral("Error(e)")}));
}

TEST_F(ControllerTest, StopFailureIsReportedAndTheStopStillAnnounced) {
    startAndSettle();
    // Stopping session 0 during the resume's restart fails.
    session(0).stopFailure = DiscoveryFailure::mdnsError(QStringLiteral("stuck"));
    lifecycle.resume();
    // The stop failure appears as an Error between the request and the stop, and the stop is still
    // announced.
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(appResumed)"),
                                      QStringLiteral("Error(stuck)"),
                                      QStringLiteral("ScanningStopped(restarting)")}));
}

TEST_F(ControllerTest, DisposeStopsEverythingAndPublishesNothing) {
    sessions.gateStarts = true;
    auto start = launch(controller->start());
    clock.advance(500ms);
    // Dispose must cancel this change's waiting debounce timer.
    connectivity.change({Kind::ethernet});  // a pending debounce
    published.clear();

    // Dispose completes at once, although session 0's start is still held by its gate.
    auto dispose = launch(controller->dispose());
    ASSERT_TRUE(dispose.done());
    EXPECT_EQ(session(0).stops, 1);
    // The debounce timer has been cancelled, not just ignored.
    EXPECT_EQ(clock.pendingTimers(), 0);
    // From here on, every late input is dropped: the gate completing, session events, a resume and
    // a connectivity change.
    session(0).startGate->complete(DiscoveryResult<>::success());
    session(0).publish(PeerDiscoveryServiceLost{{QStringLiteral("p"), {}, {}, 1}});
    lifecycle.resume();
    connectivity.change({Kind::wifi});
    clock.advance(5000ms);
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(sessions.made.size(), 1u);
    // Start completed when its gate was released, and it published nothing.
    EXPECT_TRUE(start.done());

    auto again = launch(controller->start());  // disposed is final
    EXPECT_TRUE(again.done());
    EXPECT_EQ(sessions.made.size(), 1u);
}

TEST_F(ControllerTest, DeletedControllerLeavesPendingRoundsHarmless) {
    sessions.gateStarts = true;
    auto start = launch(controller->start());
    clock.advance(500ms);
    // The controller is deleted while session 0's start is still held by its gate.
    controller.reset();
    // Completing the start afterwards must not reach the deleted controller; start still completes
    // and nothing more is published.
    session(0).startGate->complete(DiscoveryResult<>::success());
    EXPECT_TRUE(start.done());
    EXPECT_EQ(published, (QStringList{QStringLiteral("RestartRequested(initialStart)"),
                                      QStringLiteral("ScanningStopped(restarting)")}));
}

}  // namespace
