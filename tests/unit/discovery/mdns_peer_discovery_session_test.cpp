/*
 * Exercises MdnsPeerDiscoverySession against the fake facility, connector, peer info provider and
 * clock. It covers what the session advertises and browses on start, the time bound on each start
 * step, and how browser events become connect requests and peer events. It also covers how stop
 * releases everything, even while a start step is still waiting. Each peerEvent is appended to
 * events. Gates on the fakes hold a step open, so a test can interleave stop or clock moves with
 * it.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "shared/network/mdns_peer_discovery_session.h"

namespace {

class SessionTest : public ::testing::Test {
protected:
    // Starts and waits the test left running end here, while everything they touch is alive.
    void TearDown() override {
        for (const auto& advertisement : facility.advertisements) {
            if (advertisement->startGate) {
                advertisement->startGate->complete(DiscoveryResult<>::success());
            }
        }
        for (const auto& browser : facility.browsers) {
            if (browser->startGate) {
                browser->startGate->complete(DiscoveryResult<>::success());
            }
        }
        // An hour is far past the sixty-second bound on each start step, so any timer still
        // pending fires here.
        clock.advance(std::chrono::hours(1));
    }

    FakeClock clock;
    LogCapture logs{QStringLiteral("plimo.app")};
    FakeMdnsFacility facility;
    std::shared_ptr<FakeLanPeerConnector> connector = std::make_shared<FakeLanPeerConnector>();
    std::shared_ptr<FakeLocalPeerInfoProvider> provider =
        std::make_shared<FakeLocalPeerInfoProvider>();
    std::unique_ptr<MdnsPeerDiscoverySession> session;
    std::vector<PeerDiscoveryEvent> events;

    // Builds a new session. A test that calls SetUp again replaces the session, while the fakes
    // and the collected events carry over.
    void SetUp() override {
        session = std::make_unique<MdnsPeerDiscoverySession>(connector, provider, facility, clock);
        QObject::connect(session.get(), &PeerDiscoverySession::peerEvent,
                         [this](const PeerDiscoveryEvent& e) { events.push_back(e); });
    }

    // Expects start to finish at once, which holds when no fake is gated. If it does not, success
    // is returned so the caller's later checks still run.
    DiscoveryResult<> startNow() {
        auto run = launch(session->start());
        EXPECT_TRUE(run.done());
        return run.done() ? run.value() : DiscoveryResult<>::success();
    }
    // Returns the first browser made; at() throws if none exists, which fails the test instead of
    // reading past the end.
    FakeBrowser& browser() { return *facility.browsers.at(0); }
};

TEST_F(SessionTest, AdvertisesThisDeviceAndBrowses) {
    EXPECT_EQ(startNow(), DiscoveryResult<>::success());

    ASSERT_EQ(facility.advertisements.size(), 1u);
    const MdnsServiceRecord& ad = facility.advertisements[0]->record;
    EXPECT_EQ(ad.name, QStringLiteral("plimo-local-peer"));
    EXPECT_EQ(ad.type, QStringLiteral("_plimo-core._tcp"));
    EXPECT_EQ(ad.port, 40100);
    EXPECT_EQ(ad.attributes, (QList<MdnsTxtAttribute>{{QStringLiteral("peer_id"), "local-peer"},
                                                      {QStringLiteral("pid"), "local-peer"}}));
    // The advertisement carries only name, type, port and the two id attributes, with no host name
    // or addresses.
    EXPECT_FALSE(ad.hostName.has_value());
    EXPECT_TRUE(ad.hostAddresses.isEmpty());
    ASSERT_EQ(facility.browsers.size(), 1u);
    EXPECT_EQ(browser().type, QStringLiteral("_plimo-core._tcp"));
    EXPECT_EQ(browser().starts, 1);

    // The lines come in start order: request, broadcast, browse, then done. elapsedMs is 0 because
    // the fake clock never moved.
    EXPECT_EQ(logs.messages(),
              (QStringList{
                  QStringLiteral("[Mdns] start requested: serviceType=_plimo-core._tcp"),
                  QStringLiteral("[Mdns] broadcast started: name=plimo-local-peer, "
                                 "type=_plimo-core._tcp, port=40100, attributes=[peer_id, pid]"),
                  QStringLiteral("[Mdns] discovery started: type=_plimo-core._tcp"),
                  QStringLiteral("[Mdns] started, localPeerId=local-peer, elapsedMs=0"),
              }));
}

TEST_F(SessionTest, OverlongPeerIdIsShortenedInTheNameOnly) {
    // A 64-character id does not fit one label. The name keeps only the first 57 characters, so
    // prefix plus id is 63 bytes, while the peer_id attribute still holds the full id.
    const QString id(64, QLatin1Char('e'));
    provider->reply = LocalPeerInfo{id, 40100};
    EXPECT_EQ(startNow(), DiscoveryResult<>::success());
    const MdnsServiceRecord& ad = facility.advertisements.at(0)->record;
    EXPECT_EQ(ad.name, QStringLiteral("plimo-") + id.left(57));
    EXPECT_EQ(ad.attributes.at(0).second, id.toUtf8());
    EXPECT_TRUE(
        logs.has(LogLevel::warning,
                 QStringLiteral("[Mdns] instance name shortened to one DNS label: ") + ad.name));
}

TEST_F(SessionTest, InvalidListenPortSkipsTheBroadcastOnly) {
    // Port 0 skips only the advertisement. The browser is still made, and a resolved peer still
    // reaches the connector.
    provider->reply = LocalPeerInfo{QStringLiteral("local-peer"), 0};
    EXPECT_EQ(startNow(), DiscoveryResult<>::success());
    EXPECT_TRUE(facility.advertisements.empty());
    EXPECT_TRUE(logs.has(LogLevel::warning,
                         QStringLiteral("[Mdns] skip broadcast: listen port is invalid: 0")));
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("other")));
    EXPECT_EQ(connector->requests.size(), 1u);
}

TEST_F(SessionTest, StartFailsWithTheFirstFailingStep) {
    const auto coreDown =
        DiscoveryFailure::stateError(QStringLiteral("get local peer info failed: null"));
    provider->reply = coreDown;
    EXPECT_EQ(startNow(), coreDown);
    EXPECT_TRUE(facility.advertisements.empty());

    // A second session with valid peer info now fails at the browser step, and the result carries
    // the browser's own message.
    SetUp();
    provider->reply = LocalPeerInfo{QStringLiteral("me"), 1};
    facility.prepareBrowser = [](FakeBrowser& b) {
        b.startFailure = DiscoveryFailure::mdnsError(QStringLiteral("daemon not running"));
    };
    const DiscoveryResult<> failure = startNow();
    ASSERT_TRUE(failure.hasError());
    EXPECT_EQ(failure.error().message, QStringLiteral("daemon not running"));
    EXPECT_TRUE(events.empty());  // the session emits nothing of its own start
}

TEST_F(SessionTest, EachStartStepIsBoundedBySixtySeconds) {
    facility.prepareAdvertisement = [](FakeAdvertisement& a) { a.startGate.emplace(); };
    auto run = launch(session->start());
    // 59,999 ms keeps the gated advertisement step open. The next millisecond reaches 60,000 and
    // ends start with a timeout before any browser is made.
    clock.advance(59'999ms);
    EXPECT_FALSE(run.done());
    clock.advance(1ms);
    ASSERT_TRUE(run.done());
    ASSERT_TRUE(run.value().hasError());
    EXPECT_EQ(run.value().error().type, QStringLiteral("TimeoutException"));
    EXPECT_TRUE(facility.browsers.empty());
}

TEST_F(SessionTest, ResolvedPeersGoToTheCoreAndAreReported) {
    startNow();
    // A found service only triggers a resolve request and publishes nothing yet.
    browser().send(MdnsBrowserEvent::Kind::found, peerRecord(QStringLiteral("other")));
    ASSERT_EQ(browser().resolveRequests.size(), 1u);
    EXPECT_TRUE(events.empty());

    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("other")));
    // local-peer is the id the fake provider gave this session, so this record is treated as the
    // session's own.
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("local-peer")));
    ASSERT_EQ(connector->requests.size(), 1u);
    EXPECT_EQ(connector->requests[0].peerId, QStringLiteral("other"));
    ASSERT_EQ(events.size(), 2u);  // our own advertisement is reported, never connected
    EXPECT_EQ(std::get<PeerDiscoveryServiceResolved>(events[1]).service.peerId,
              QStringLiteral("local-peer"));

    // The update is published, but a peer already sent to the connector is not sent again while it
    // stays known.
    browser().send(MdnsBrowserEvent::Kind::updated, peerRecord(QStringLiteral("other")));
    EXPECT_TRUE(std::holds_alternative<PeerDiscoveryServiceUpdated>(events.back()));
    EXPECT_EQ(connector->requests.size(), 1u);  // throttled

    browser().send(MdnsBrowserEvent::Kind::lost, peerRecord(QStringLiteral("other")));
    EXPECT_TRUE(std::holds_alternative<PeerDiscoveryServiceLost>(events.back()));
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("other")));
    EXPECT_EQ(connector->requests.size(), 2u);  // the loss cleared the throttle
}

TEST_F(SessionTest, BadEventsAreReportedOrSkippedAndDiscoveryGoesOn) {
    startNow();
    // A resolved event without a record is published as a PeerDiscoveryError rather than dropped.
    browser().send(MdnsBrowserEvent::Kind::resolved, std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PeerDiscoveryError>(events[0]));

    // resolveFailed is only logged and other is ignored; neither adds an event, as the later count
    // of two shows.
    browser().send(MdnsBrowserEvent::Kind::resolveFailed, std::nullopt);
    EXPECT_TRUE(logs.has(LogLevel::warning, QStringLiteral("[Mdns] service resolve failed")));
    browser().send(MdnsBrowserEvent::Kind::other, std::nullopt);

    // A record without the peer attributes is still published, with an empty peerId, but nothing
    // goes to the connector.
    MdnsServiceRecord foreign = peerRecord(QStringLiteral("x"));
    foreign.name = QStringLiteral("printer");
    foreign.attributes.clear();
    browser().send(MdnsBrowserEvent::Kind::resolved, foreign);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::get<PeerDiscoveryServiceResolved>(events[1]).service.peerId, QString());
    EXPECT_TRUE(connector->requests.empty());

    // A browser stream error is forwarded as an error event. Discovery keeps running, so the next
    // resolved record is still handled.
    emit browser().streamError(DiscoveryFailure::mdnsError(QStringLiteral("browse failed")));
    EXPECT_TRUE(std::holds_alternative<PeerDiscoveryError>(events.back()));

    // A failed connect becomes an error event that carries the connector's message.
    connector->failure = DiscoveryFailure::stateError(QStringLiteral("connector broke"));
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("y")));
    EXPECT_EQ(std::get<PeerDiscoveryError>(events.back()).error.message,
              QStringLiteral("connector broke"));
}

TEST_F(SessionTest, StopReleasesEverythingAndSilencesLateTasks) {
    startNow();
    // The connect for slow stays suspended, so stop runs while a connect task is still in flight.
    connector->gate.emplace();
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("slow")));
    auto stop = launch(session->stop());
    // Stop finishes without waiting for the pending connect.
    ASSERT_TRUE(stop.done());
    EXPECT_EQ(browser().stops, 1);
    EXPECT_EQ(facility.advertisements[0]->stops, 1);  // its failure is swallowed
    EXPECT_TRUE(logs.has(LogLevel::info, QStringLiteral("[Mdns] stopped")));

    connector->gate->complete(true);  // the pending task ends after stop
    // After stop, neither the finished connect nor a new resolved event may publish anything.
    browser().send(MdnsBrowserEvent::Kind::resolved, peerRecord(QStringLiteral("late")));
    EXPECT_TRUE(events.empty());

    // A second stop finishes at once and stops nothing again.
    auto again = launch(session->stop());
    EXPECT_TRUE(again.done());
    EXPECT_EQ(browser().stops, 1);
}

TEST_F(SessionTest, StopDuringASlowStartReleasesAdvertisementAndBrowser) {
    struct Case {
        const char* what;
        bool gateAdvertisement;
        bool gateBrowser;
    };
    for (const Case& c :
         {Case{"during advertising", true, false}, Case{"during browsing", false, true}}) {
        // Each case starts with a new session and empty facility lists, so index 0 names this
        // case's objects.
        SetUp();
        facility.advertisements.clear();
        facility.browsers.clear();
        facility.prepareAdvertisement = [&](FakeAdvertisement& a) {
            if (c.gateAdvertisement) {
                a.startGate.emplace();
            }
        };
        facility.prepareBrowser = [&](FakeBrowser& b) {
            if (c.gateBrowser) {
                b.startGate.emplace();
            }
        };
        auto start = launch(session->start());
        // The gated step keeps start suspended when stop is called.
        ASSERT_FALSE(start.done()) << c.what;
        auto stop = launch(session->stop());
        ASSERT_TRUE(stop.done()) << c.what;

        // The slow step answers after stop: nothing new may stay alive.
        if (c.gateAdvertisement) {
            facility.advertisements[0]->startGate->complete(DiscoveryResult<>::success());
        } else {
            facility.browsers[0]->startGate->complete(DiscoveryResult<>::success());
        }
        // Once the gated step answers, start fails and every advertisement and browser it made is
        // stopped. In the advertising case, no browser is made at all.
        ASSERT_TRUE(start.done()) << c.what;
        EXPECT_TRUE(start.value().hasError()) << c.what;  // the abandoned start reports a failure
        for (const auto& a : facility.advertisements) {
            EXPECT_TRUE(a->isStopped()) << c.what;
        }
        EXPECT_EQ(facility.browsers.size(), c.gateBrowser ? 1u : 0u) << c.what;
        for (const auto& b : facility.browsers) {
            EXPECT_TRUE(b->isStopped()) << c.what;
        }
    }
}

TEST_F(SessionTest, StopWhileReadingThePeerInfoCreatesNothing) {
    // Stop arrives while the provider still holds the peer info. When the info comes, start must
    // create neither an advertisement nor a browser.
    provider->gate.emplace();
    auto start = launch(session->start());
    launch(session->stop());
    provider->gate->complete(true);
    ASSERT_TRUE(start.done());
    EXPECT_TRUE(facility.advertisements.empty());
    EXPECT_TRUE(facility.browsers.empty());
}

}  // namespace
