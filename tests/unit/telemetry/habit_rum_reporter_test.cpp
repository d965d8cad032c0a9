// Habit events: names, fields and their order.
#include <gtest/gtest.h>

#include "core2app/entity/device.pb.h"
#include "monitoring/habit_rum_reporter.h"
#include "monitoring/rum_ids.h"
#include "unit/telemetry/telemetry_test_support.h"

using namespace core2app_entity;

// Table-driven test. Each case gets a fresh RecordingSink and HabitRumReporter, runs one reporter
// call, then checks the event name, the error flag and the exact dump of the fields, so key order
// and value types are part of every expectation.
TEST(HabitRumReporter, EventsAndFields) {
    // The expected transfer_key is built with the same rumTransferKey helper and the same id 42
    // passed to receiveDecision below, so the test does not depend on the key's format.
    const std::string key42 = rumTransferKey(42).toStdString();
    struct Case {
        const char* what;
        std::function<void(HabitRumReporter&)> act;
        const char* event;  // nullptr: nothing reported
        std::string fields;
    };
    const std::vector<Case> cases = {
        {"tab", [](auto& r) { r.tabView(QStringLiteral("send")); }, "tab_view",
         R"({"tab":"send"})"},
        {"empty tab", [](auto& r) { r.tabView(QString()); }, nullptr, {}},
        {"receive decision",
         [](auto& r) { r.receiveDecision(QStringLiteral("accept"), QStringLiteral("card"), 42); },
         "receive_decision",
         R"({"act":"accept","source":"card","side":"recv","transfer_key":")" + key42 + R"("})"},
        {"peer select with platform",
         [](auto& r) { r.peerSelect(QStringLiteral("select"), 3, QStringLiteral("macos")); },
         "peer_select",
         R"({"action":"select","peer_platform":"macos","list_count":3,"list_bucket":"2-3"})"},
        {"peer select without platform",
         [](auto& r) { r.peerSelect(QStringLiteral("deselect"), 9); }, "peer_select",
         R"({"action":"deselect","list_count":9,"list_bucket":"9+"})"},
        {"compose without chars",
         [](auto& r) { r.composeResult(QStringLiteral("ok"), QStringLiteral("拖拽"), 3, 2, 1, 1); },
         "compose_result",
         R"({"source":"drop","result":"ok","requested_count":3,"added_count":2,)"
         R"("media_count":1,"file_count":1,"folder_count":0})"},
        {"compose with chars",
         [](auto& r) {
             // Six numbers here versus four in the case above: the sixth (12) appears as "chars".
             // When it is not passed the key is left out, while folder_count is written as 0 in
             // both cases.
             r.composeResult(QStringLiteral("ok"), QStringLiteral("剪贴板"), 0, 0, 0, 0, 0, 12);
         },
         "compose_result",
         R"({"source":"clipboard","result":"ok","requested_count":0,"added_count":0,)"
         R"("media_count":0,"file_count":0,"folder_count":0,"chars":12})"},
        {"content open",
         [](auto& r) { r.contentOpen(QStringLiteral("share"), PreviewEntryKind::video, true); },
         "content_open", R"({"act":"share","kind":"video","live":true})"},
    };
    // Every case uses its own sink and reporter, so no state carries from one case to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        HabitRumReporter reporter(sink);
        c.act(reporter);
        // A null event name means the call must report nothing, as for the empty tab name.
        if (!c.event) {
            EXPECT_TRUE(sink.events.empty());
            continue;
        }
        // ASSERT rather than EXPECT, so events[0] below is never read when zero events or several
        // events were recorded.
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].name, QString::fromUtf8(c.event));
        EXPECT_FALSE(sink.events[0].error);
        // The comparison is on the serialized string, so a reordered key fails the test even if
        // the same values are present.
        EXPECT_EQ(sink.events[0].fields.dump(), c.fields);
    }
}

// tabFromPath ignores the query ("/receive?x=1" gives receive). Paths it does not know fall back
// to home: "/sender" gives home, not send, so a bare "/send" prefix is not enough to match send.
TEST(HabitRumReporter, PureMappings) {
    const std::vector<std::pair<const char*, const char*>> tabs = {
        {"/transfer/detail/17", "detail"},
        {"/home/send", "send"},
        {"/receive?x=1", "receive"},
        {"/home/receive", "receive"},
        {"/home/me", "me"},
        {"/home", "home"},
        {"/", "home"},
        {"/sender", "home"}};
    for (const auto& [path, tab] : tabs) {
        EXPECT_EQ(HabitRumReporter::tabFromPath(QString::fromUtf8(path)), QString::fromUtf8(tab))
            << path;
    }
    // Negative counts clamp to "0". The bucket edges are 1, 2-3, 4-8 and 9 or more, e.g. 8 gives
    // "4-8" and 9 gives "9+".
    const std::vector<std::pair<int, const char*>> buckets = {
        {-1, "0"}, {0, "0"}, {1, "1"}, {2, "2-3"}, {3, "2-3"}, {4, "4-8"}, {8, "4-8"}, {9, "9+"}};
    for (const auto& [count, bucket] : buckets) {
        EXPECT_EQ(HabitRumReporter::listBucket(count), QString::fromUtf8(bucket)) << count;
    }
    // Several raw labels collapse to one normalized source: the localized labels and both manual
    // variants give files or folder, and both system_share variants give share.
    const std::vector<std::pair<const char*, const char*>> sources = {
        {"文件", "files"},
        {"manual_batch", "files"},
        {"manual", "files"},
        {"目录", "folder"},
        {"folder", "folder"},
        {"drop", "drop"},
        {"剪贴板", "clipboard"},
        {"album", "album"},
        {"share", "share"},
        {"system_share_cold_start", "share"},
        {"system_share_runtime", "share"},
        {"camera", "camera"}};
    for (const auto& [given, normal] : sources) {
        EXPECT_EQ(HabitRumReporter::normalizeComposeSource(QString::fromUtf8(given)),
                  QString::fromUtf8(normal))
            << given;
    }
    // OTHER, UNKNOWN, an absent platform and an out-of-range value such as 77 all come out as
    // "unknown".
    const std::vector<std::pair<std::optional<DevicePlatform>, const char*>> platforms = {
        {PLATFORM_ANDROID, "android"}, {PLATFORM_IOS, "ios"},
        {PLATFORM_MACOS, "macos"},     {PLATFORM_WINDOWS, "windows"},
        {PLATFORM_LINUX, "linux"},     {PLATFORM_WEB, "web"},
        {PLATFORM_OTHER, "unknown"},   {PLATFORM_UNKNOWN, "unknown"},
        {std::nullopt, "unknown"},     {static_cast<DevicePlatform>(77), "unknown"}};
    for (const auto& [platform, name] : platforms) {
        EXPECT_EQ(HabitRumReporter::platformName(platform), QString::fromUtf8(name));
    }
    struct Payload {
        int files;
        bool text;
        int media;
        int folders;
        const char* kind;
    };
    // A single kind yields its own name, two kinds (files with text, or media with folders) yield
    // mixed, and all zeros with no text yield unknown.
    for (const Payload& p : {Payload{2, false, 0, 0, "file"}, Payload{1, true, 0, 0, "mixed"},
                             Payload{0, false, 0, 0, "unknown"}, Payload{0, true, 0, 0, "text"},
                             Payload{0, false, 3, 0, "media"}, Payload{0, false, 0, 1, "folder"},
                             Payload{0, false, 2, 1, "mixed"}}) {
        EXPECT_EQ(HabitRumReporter::inferPayload(p.files, p.text, p.media, p.folders),
                  QString::fromUtf8(p.kind));
    }
}

// The sink's session value controls de-duplication. Two calls with no session both report, s1
// reports only once, and s2 reports again: 2 + 1 + 1 = 4 events.
TEST(HabitRumReporter, EmptyListIsReportedOncePerSession) {
    RecordingSink sink;
    HabitRumReporter reporter(sink);
    reporter.nearbyEmpty();
    reporter.nearbyEmpty();  // no session open: every call reports
    sink.session = QStringLiteral("s1");
    reporter.nearbyEmpty();
    reporter.nearbyEmpty();
    sink.session = QStringLiteral("s2");
    reporter.nearbyEmpty();
    ASSERT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(sink.events[0].fields.dump(),
              R"({"action":"empty_list","list_count":0,"list_bucket":"0"})");
}
