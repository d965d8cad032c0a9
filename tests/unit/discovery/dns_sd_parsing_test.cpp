/*
 * Checks the parsing and validation helpers of the DNS-SD layer: decoding a TXT record, turning
 * address records into text, and the limits on an advertisement record.
 */
#include <gtest/gtest.h>

#include "shared/network/dns_sd/dns_sd_advertisement.h"
#include "shared/network/dns_sd/dns_sd_resolution.h"

namespace {

TEST(DnsSdParsing, TxtRecordKeepsOrderAndRawValues) {
    // len-prefixed strings: "peer_id=ab", "pid=", "flag", "bad=\xff"
    const QByteArray raw(
        "\x0apeer_id=ab\x04pid=\x04"
        "flag\x05"
        "bad=\xff",
        27);
    // Entries keep wire order. A key without '=' has no value, a key with '=' and nothing after it
    // has an empty value, and bytes that are not valid UTF-8 are kept raw.
    const QList<MdnsTxtAttribute> attributes = parseTxtRecord(
        reinterpret_cast<const unsigned char*>(raw.constData()), static_cast<uint16_t>(raw.size()));
    ASSERT_EQ(attributes.size(), 4);
    EXPECT_EQ(attributes[0], (MdnsTxtAttribute{QStringLiteral("peer_id"), QByteArray("ab")}));
    EXPECT_EQ(attributes[1], (MdnsTxtAttribute{QStringLiteral("pid"), QByteArray()}));
    EXPECT_EQ(attributes[2], (MdnsTxtAttribute{QStringLiteral("flag"), std::nullopt}));
    EXPECT_EQ(attributes[3], (MdnsTxtAttribute{QStringLiteral("bad"), QByteArray("\xff", 1)}));
    // A null buffer of length zero yields an empty list.
    EXPECT_TRUE(parseTxtRecord(nullptr, 0).isEmpty());
}

TEST(DnsSdParsing, AddressRecords) {
    // A 4-byte record gives dotted IPv4 text and 16 bytes give compressed IPv6 text. Any other
    // length gives no address.
    EXPECT_EQ(addressFromRecord(QByteArray("\x0a\x63\x00\x02", 4), 0), QStringLiteral("10.99.0.2"));
    QByteArray v6(16, '\0');
    v6[0] = char(0x20);
    v6[1] = char(0x01);
    v6[2] = char(0x0d);
    v6[3] = char(0xb8);
    v6[15] = 1;
    EXPECT_EQ(addressFromRecord(v6, 0), QStringLiteral("2001:db8::1"));
    EXPECT_EQ(addressFromRecord(QByteArray("\x01\x02", 2), 0), std::nullopt);
}

TEST(DnsSdParsing, AdvertisementLimits) {
    MdnsServiceRecord record;
    // The six-character prefix plus 57 letters is 63 bytes, the longest accepted; one more letter
    // fails.
    record.name = QStringLiteral("plimo-") + QString(57, QLatin1Char('a'));  // 63 bytes
    record.type = QStringLiteral("_plimo-core._tcp");
    record.port = 4000;
    EXPECT_TRUE(DnsSdAdvertisement::validate(record).ok());
    record.name += QLatin1Char('a');
    EXPECT_TRUE(DnsSdAdvertisement::validate(record).hasError());
    record.name.chop(1);
    // 0 and 65536 both lie outside the accepted port range.
    for (int port : {0, 65536}) {
        record.port = port;
        EXPECT_TRUE(DnsSdAdvertisement::validate(record).hasError()) << port;
    }
}

}  // namespace
