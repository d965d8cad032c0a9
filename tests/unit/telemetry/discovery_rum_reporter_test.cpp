// Discovery rounds and their results.
#include <gtest/gtest.h>

#include "monitoring/discovery_rum_reporter.h"
#include "unit/telemetry/telemetry_test_support.h"

namespace {

using Kind = DiscoveryRumEvent::Kind;

// Puts the same text into reason, peerId and errorType, so one argument serves whichever field the
// event's kind uses.
DiscoveryRumEvent ev(Kind kind, const char* text = "") {
    DiscoveryRumEvent event;
    event.kind = kind;
    event.reason = QString::fromUtf8(text);
    event.peerId = QString::fromUtf8(text);
    event.errorType = QString::fromUtf8(text);
    return event;
}

}  // namespace

// Each case feeds its events to a fresh reporter, then compares the reported lines and whether a
// round is still open.
TEST(DiscoveryRumReporter, RoundsAndTheirResults) {
    struct Case {
        const char* what;
        std::vector<DiscoveryRumEvent> events;
        std::vector<std::string> reported;  // "name fields"
        bool openAfter;
    };
    // In the second case the round opens at 5 ms and closes at the eighth event, 40 ms, giving 35
    // ms. The 'restarting' stop leaves it open, and p1 resolved twice and then updated counts
    // once.
    const std::vector<Case> cases = {
        {"restart with nothing open opens a round",
         {ev(Kind::restartRequested, "initialStart")},
         {},
         true},
        {"restart closes the open round as restarting; its stop is ignored",
         {ev(Kind::restartRequested, "initialStart"), ev(Kind::scanningStopped, "restarting"),
          ev(Kind::scanningStarted), ev(Kind::serviceResolved, "p1"),
          ev(Kind::serviceResolved, "p1"), ev(Kind::serviceUpdated, "p1"),
          ev(Kind::serviceLost, "p2"), ev(Kind::restartRequested, "appResumed")},
         {R"(discovery_result {"discovery_id":"flow-1","reason":"initialStart",)"
          R"("stop_reason":"restarting","duration_ms":35,"resolved_count":1,"lost_count":1,)"
          R"("ready":true,"network_type":"wifi"})"},
         true},
        {"a stop for another reason closes the round; the next service opens an implicit one",
         {ev(Kind::scanningStarted), ev(Kind::scanningStopped, "disposed"),
          ev(Kind::serviceLost, "p"), ev(Kind::scanningStopped, "noNetwork")},
         {R"(discovery_result {"discovery_id":"flow-1","reason":"unknown",)"
          R"("stop_reason":"disposed","duration_ms":5,"resolved_count":0,"lost_count":0,)"
          R"("ready":true,"network_type":"wifi"})",
          R"(discovery_result {"discovery_id":"flow-2","reason":"implicit",)"
          R"("stop_reason":"noNetwork","duration_ms":5,"resolved_count":0,"lost_count":1,)"
          R"("ready":false,"network_type":"wifi"})"},
         false},
        {"errors open a round and are reported at error level",
         {ev(Kind::error, "MdnsError")},
         {R"(!discovery_error {"discovery_id":"flow-1","stage":"session","error_type":"MdnsError"})"},
         true},
        {"a stop with no round open reports nothing",
         {ev(Kind::scanningStopped, "error")},
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        FakeClock clock;
        DiscoveryRumReporter reporter(
            sink,
            [] {
                // With both ethernet and wifi up, the network type reported is wifi.
                return QStringList{QStringLiteral("ethernet"), QStringLiteral("wifi")};
            },
            clock);
        // One event every 5 ms.
        for (const auto& event : c.events) {
            // Time moves before each event, so event n arrives at n × 5 ms: in the third case one
            // round runs from 5 to 10 ms and the implicit one from 15 to 20 ms.
            clock.advance(FakeClock::ms(5));
            reporter.onEvent(event);
        }
        std::vector<std::string> reported;
        for (const auto& event : sink.events) {
            // A leading '!' marks error-level events, so one string compares both the level and
            // the content.
            std::string line = event.error ? "!" : "";
            line += event.name.toStdString();
            line += ' ';
            line += event.fields.dump();
            reported.push_back(line);
        }
        EXPECT_EQ(reported, c.reported);
        EXPECT_EQ(reporter.hasOpenRound(), c.openAfter);
    }
}

TEST(DiscoveryRumReporter, NetworkTypeOfConnectionKinds) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"mobile,wifi", "wifi"}, {"mobile,ethernet", "ethernet"},
        {"mobile", "mobile"},    {"", "none"},
        {"none", "none"},        {"bluetooth", "other"},
    };
    // wifi wins over ethernet and mobile, and ethernet over mobile; an empty list or 'none' gives
    // none, and any other kind gives other.
    for (const auto& [kinds, type] : cases) {
        const QStringList list =
            QString::fromUtf8(kinds).split(QLatin1Char(','), Qt::SkipEmptyParts);
        EXPECT_EQ(DiscoveryRumReporter::networkTypeOf(list), QString::fromUtf8(type)) << kinds;
    }
    RecordingSink sink;
    DiscoveryRumReporter reporter(sink, []() -> QStringList { throw std::runtime_error("x"); });
    reporter.onEvent(ev(Kind::restartRequested, "connectivityChanged"));  // probe failure ignored
    // When the probe throws, the round still opens and its network type is 'unknown'.
    EXPECT_EQ(sink.networkType, QStringLiteral("unknown"));
    EXPECT_TRUE(reporter.hasOpenRound());
}
