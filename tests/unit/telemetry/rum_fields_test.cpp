// Privacy filter, value conversion, timestamps, flow ids and transfer keys.
#include <QDateTime>
#include <QTimeZone>

#include <vector>

#include <gtest/gtest.h>

#include "monitoring/rum_fields.h"
#include "monitoring/rum_ids.h"

using ombrel::Json;

// Keys are matched without regard to case (Path, FILE_NAME) and removed inside lists and nested
// maps, including the bare key "name"; list items that are not maps are kept as they are.
TEST(RumFields, PrivateKeysAreRemovedAtEveryDepth) {
    const Json given = Json::parse(
        R"({"Path":"/a","file_count":3,"FILE_NAME":"a.txt","directory_name":"d",)"
        R"("clipboard_text":"secret","device_name":"Mac","source_device_name":"Pi",)"
        R"("folder_path":"/x","peer_name":"Bob","name":"n","list":[{"display_name":"x","ok":1},2],)"
        R"("map":{"inner":{"local_file_path":"/p","kept":true}},"tab":"send"})");
    EXPECT_EQ(sanitizeRumMap(given).dump(),
              R"({"file_count":3,"list":[{"ok":1},2],"map":{"inner":{"kept":true}},"tab":"send"})");
}

// A QDateTime becomes ISO text with milliseconds and offset, a null QVariant becomes null, bytes
// become a string, and lists convert item by item; QVariantMap is ordered by key, which sets the
// key order of the output.
TEST(RumFields, QtValuesBecomePlainValues) {
    const QDateTime when(QDate(2026, 3, 7), QTime(9, 5, 3, 42), QTimeZone::utc());
    QVariantMap map;
    map[QStringLiteral("at")] = when;
    map[QStringLiteral("n")] = 5;
    map[QStringLiteral("ok")] = true;
    map[QStringLiteral("none")] = QVariant();
    map[QStringLiteral("list")] = QVariantList{1.5, QStringLiteral("x")};
    map[QStringLiteral("bytes")] = QByteArray("ab");
    EXPECT_EQ(rumValue(map).dump(),
              R"({"at":"2026-03-07T09:05:03.042+00:00","bytes":"ab","list":[1.5,"x"],"n":5,)"
              R"("none":null,"ok":true})");
    // Binary data becomes lowercase hex, one pair of digits per byte: {0x01, 0xff} gives "01ff".
    EXPECT_EQ(sanitizeRumValue(Json::binary({0x01, 0xff})), Json("01ff"));
}

TEST(RumFields, TextSanitizing) {
    // ';', '=', newline and carriage return each become '_'.
    EXPECT_EQ(sanitizeRumText(QStringLiteral("a;b=c\nd\re")), QStringLiteral("a_b_c_d_e"));
}

TEST(RumFields, PathsAndFileNamesAreScrubbed) {
    struct Case {
        const char* given;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // Linux, the home folder and any other.
        {"/home/alice/x", "<path>"},
        {"at /home/alice", "at <path>"},
        {"/home/alice2/x", "<path>"},
        {"(/home/alice:1)", "(<path>:1)"},
        {"open failed: /var/lib/plimo/state.json", "open failed: <path>"},
        {"#0 load (/home/alice/src/app.cpp:10)", "#0 load (<path>:10)"},
        {"/tmp/x", "<path>"},
        // macOS, with spaces inside folder names and before an extension.
        {"/Users/Jane Doe/Library/Application Support/Plimo/state.json is unusable",
         "<path> is unusable"},
        {"cannot read /Volumes/My Disk/Photos/IMG 0001.HEIC: permission denied",
         "cannot read <path>: permission denied"},
        {"open \"/Users/Jane Doe/My Secret Plans\" failed", "open \"<path>\" failed"},
        {"open '/Users/Jane Doe/notes' failed", "open '<path>' failed"},
        {"~/Downloads/tax return.pdf was moved", "<path> was moved"},
        {"C:\\Users\\bob\\a b.txt", "<path>"},
        // URLs.
        {"file:///Users/jane/My%20File.png failed", "<path> failed"},
        {"load file:/home/a/b", "load <path>"},
        {"see https://example.com/u/alice/a.png", "see <url>"},
        {"qrc:/qt/qml/Plimo/Main.qml:12: TypeError", "qrc:/qt/qml/Plimo/Main.qml:12: TypeError"},
        // Several in one message.
        {"copy /tmp/a.txt to /Users/bob/b.txt and file:///c/d.png",
         "copy <path> to <path> and <path>"},
        {"open failed: /home/alice/docs/a.txt, /home/alice2/b", "open failed: <path>, <path>"},
        // Bare file names and relative paths.
        {"could not open holiday.jpeg", "could not open <file>"},
        {"archive.tar.gz is broken", "<file> is broken"},
        {"docs/2026/report.pdf missing", "<file> missing"},
        {"\"My Holiday Photo.JPG\" is too large", "\"<file>\" is too large"},
        {"照片.png: bad header", "<file>: bad header"},
        // What is neither stays.
        {"no paths here", "no paths here"},
        {"version 1.2.3 of 3/4 done", "version 1.2.3 of 3/4 done"},
        {"Cannot read property 'width' of null", "Cannot read property 'width' of null"},
        {"and/or", "and/or"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The input is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(scrubPathsAndFileNames(QString::fromUtf8(c.given)).toStdString(), c.expected)
            << c.given;
    }
}

TEST(RumFields, LocalTimestampFormat) {
    const QDateTime local(QDate(2026, 3, 7), QTime(9, 5, 3, 42));
    // The milliseconds follow a colon rather than a dot, and a year below 1000 is padded to four
    // digits: 987 gives "0987".
    EXPECT_EQ(formatRumLocalTimestamp(local), QStringLiteral("2026-03-07 09:05:03:042"));
    EXPECT_EQ(formatRumLocalTimestamp(QDateTime(QDate(987, 12, 31), QTime(23, 59, 59, 999))),
              QStringLiteral("0987-12-31 23:59:59:999"));
}

TEST(RumIds, TransferKeysAreNameBasedUuids) {
    // Computed independently (Python uuid.uuid5(NAMESPACE_URL, "plimo-transfer:<id>")).
    const std::vector<std::pair<qint64, const char*>> expected = {
        {0, "721b831d-4c83-534f-9ff0-d238480ace1b"},
        {1, "991c0716-108d-5891-81ef-a2c80be17f7c"},
        {-5, "9f7ef276-0ff7-5d09-851d-b72eb5e9d070"},
        {42, "4b529b2b-685d-5789-a32e-b01d21a6a399"},
        {1234567890123, "25307423-ae7b-5e0c-8858-8561381dfdbd"},
        {std::numeric_limits<qint64>::max(), "5148f029-bfbd-5b5e-8502-c6f61182e025"},
        {std::numeric_limits<qint64>::min(), "05ddee3b-21f3-5f07-9028-9aa62306fe0a"},
    };
    // The cases include zero, a negative id and both qint64 limits, so the sign and the widest
    // values reach the name hash.
    for (const auto& [id, key] : expected) {
        EXPECT_EQ(rumTransferKey(id), QString::fromLatin1(key)) << id;
    }
    // Two flow ids differ, and each has 36 characters, the length of a hyphenated UUID.
    EXPECT_NE(newRumFlowId(), newRumFlowId());
    EXPECT_EQ(newRumFlowId().size(), 36);
}

TEST(RumIds, FlowMapKeepsAtMost500InInsertionOrder) {
    TransferFlowMap flows;
    // Binding an empty flow id stores nothing, so the size stays 0.
    flows.bind(1, QString());
    EXPECT_EQ(flows.size(), 0u);
    for (qint64 id = 1; id <= 500; ++id) {
        flows.bind(id, QStringLiteral("f%1").arg(id));
    }
    // A rebind updates the value but keeps the entry's original place, so it is still the oldest
    // when 501 arrives and is the one evicted, leaving 500 entries.
    flows.bind(1, QStringLiteral("again"));  // keeps its place
    EXPECT_EQ(flows.flowFor(1), QStringLiteral("again"));
    flows.bind(501, QStringLiteral("f501"));
    EXPECT_FALSE(flows.flowFor(1).has_value());
    EXPECT_EQ(flows.flowFor(2), QStringLiteral("f2"));
    EXPECT_EQ(flows.flowFor(501), QStringLiteral("f501"));
    EXPECT_EQ(flows.size(), 500u);
}
