/*
 * Tests the pure helpers for mDNS peer records. extractPeerId looks for the TXT keys peer_id, pid
 * and peerId in that order, whatever order the attributes come in. It skips blank, empty, overlong
 * and invalid UTF-8 values, then falls back to the instance name after the advertised prefix. Also
 * covered are toDiscoveredPeerService, which trims host and addresses; advertisedInstanceName,
 * which keeps the name inside one DNS label; and formatList.
 */
#include <gtest/gtest.h>

#include "discovery_fakes.h"
#include "shared/network/mdns_peer_service.h"

namespace {

struct PeerIdCase {
    const char* what;
    QString name;
    QList<MdnsTxtAttribute> attributes;
    QString expected;
};

// A nullopt value stands for a key present with no value, which is skipped like a blank one.
MdnsTxtAttribute txt(const char* key, std::optional<QByteArray> value) {
    return {QString::fromLatin1(key), std::move(value)};
}

TEST(PeerIdExtraction, TakesTheFirstUsableSource) {
    // One character over the limit, so only its length can be the reason it is skipped.
    const QString longId(kMaxPeerIdLength + 1, QLatin1Char('x'));
    const std::vector<PeerIdCase> cases = {
        {"peer_id wins",
         QStringLiteral("plimo-name"),
         {txt("pid", "b"), txt("peer_id", " a ")},
         QStringLiteral("a")},
        {"blank peer_id falls to pid",
         QStringLiteral("plimo-name"),
         {txt("peer_id", "  "), txt("pid", "p2")},
         QStringLiteral("p2")},
        {"peerId is the last key",
         QStringLiteral("x"),
         {txt("peerId", "p3")},
         QStringLiteral("p3")},
        {"key without value",
         QStringLiteral("plimo-n1"),
         {txt("peer_id", std::nullopt)},
         QStringLiteral("n1")},
        {"name with counter", QStringLiteral(" plimo-abc (2) "), {}, QStringLiteral("abc")},
        {"name starting with a counter keeps it",
         QStringLiteral("plimo- (2)"),
         {},
         QStringLiteral("(2)")},
        {"name without prefix", QStringLiteral("other-abc"), {}, QString()},
        {"prefix only", QStringLiteral("plimo-"), {}, QString()},
        {"non-UTF-8 value skipped",
         QStringLiteral("plimo-fromname"),
         {txt("peer_id", QByteArray("\xff\xfe", 2)), txt("pid", QByteArray("\xc3", 1))},
         QStringLiteral("fromname")},
        {"overlong value skipped",
         QStringLiteral("plimo-short"),
         {txt("peer_id", longId.toUtf8())},
         QStringLiteral("short")},
        {"empty value skipped", QStringLiteral("plimo-n2"), {txt("pid", "")}, QStringLiteral("n2")},
    };
    // Each case builds a bare record holding only a name and attributes.
    for (const auto& c : cases) {
        MdnsServiceRecord record;
        record.name = c.name;
        record.attributes = c.attributes;
        EXPECT_EQ(extractPeerId(record), c.expected) << c.what;
    }
}

// A skipped value is not silent: it gives exactly one warning that names the key.
TEST(PeerIdExtraction, LogsSkippedValues) {
    LogCapture logs{QStringLiteral("plimo.app")};
    MdnsServiceRecord record;
    record.name = QStringLiteral("plimo-n");
    record.attributes = {txt("peer_id", QByteArray("\xff", 1))};
    extractPeerId(record);
    const auto lines = logs.appLog();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::warning);
    EXPECT_TRUE(lines[0].message.contains(QStringLiteral("peer_id")));
}

TEST(PeerServiceConversion, CleansHostAndAddresses) {
    MdnsServiceRecord record = peerRecord(QStringLiteral("p"), QStringLiteral("  host.local "),
                                          {QStringLiteral(" 10.0.0.2"), QString(),
                                           QStringLiteral("10.0.0.2 "), QStringLiteral("fe80::1")},
                                          1234);
    const DiscoveredPeerService service = toDiscoveredPeerService(record);
    EXPECT_EQ(service,
              (DiscoveredPeerService{QStringLiteral("p"),
                                     QStringLiteral("host.local"),
                                     {QStringLiteral("10.0.0.2"), QStringLiteral("fe80::1")},
                                     1234}));
    // With no host name at all, the host becomes an empty string.
    record.hostName.reset();
    EXPECT_EQ(toDiscoveredPeerService(record).host, QString());
}

// The name stays within the 63-byte DNS label limit: the 6-byte prefix plus 57 single-byte
// characters makes exactly 63, so 64 characters are cut to 57.
TEST(InstanceName, FitsOneDnsLabel) {
    EXPECT_EQ(advertisedInstanceName(QStringLiteral("abc")), QStringLiteral("plimo-abc"));
    const QString fits(57, QLatin1Char('a'));
    EXPECT_EQ(advertisedInstanceName(fits), QStringLiteral("plimo-") + fits);
    const QString hex64(64, QLatin1Char('f'));
    EXPECT_EQ(advertisedInstanceName(hex64), QStringLiteral("plimo-") + hex64.left(57));
    // Never half a character: 28 two-byte letters fit (56 + 6 bytes), the 29th does not.
    const QString wide(40, QChar(0x00E9));
    EXPECT_EQ(advertisedInstanceName(wide).toUtf8().size(), 62);
    // Each repeated unit is four UTF-8 bytes: 14 fit (56 + 6 = 62), and a 15th would reach 66
    // bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80").repeated(20);
    const QString cut = advertisedInstanceName(emoji);
    EXPECT_EQ(cut.toUtf8().size(), 62);
    // The cut must never leave a lone high surrogate at the end.
    EXPECT_FALSE(cut.back().isHighSurrogate());
}

TEST(PeerDiscoveryTypes, ListFormat) {
    // An empty list still prints its brackets.
    EXPECT_EQ(formatList({}), QStringLiteral("[]"));
    EXPECT_EQ(formatList({QStringLiteral("a"), QStringLiteral("b")}), QStringLiteral("[a, b]"));
}

}  // namespace
