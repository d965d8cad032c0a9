/*
 * Builds the advertised instance name from a peer id and turns found service records into
 * DiscoveredPeerService values. The peer id comes from the first usable TXT value among three
 * keys, or else from the instance name after the prefix.
 */
#include "shared/network/mdns_peer_service.h"

#include "common/logger/app_logger.h"

#include <QStringDecoder>

namespace {

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    // Stateless decoding handles each value on its own; hasError rejects the whole value if any
    // byte sequence is invalid.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> usableTxtValue(const MdnsServiceRecord& record, const QString& key) {
    for (const auto& [attributeKey, value] : record.attributes) {
        // Keys that do not match, and keys without "=", are skipped. The first matching key that
        // has a value decides the result, so a later duplicate is never read.
        if (attributeKey != key || !value) {
            continue;
        }
        const std::optional<QString> text = decodeUtf8(*value);
        if (!text) {
            logger().warn(QStringLiteral("[Mdns] skip TXT value: not UTF-8, key=") + key);
            return std::nullopt;
        }
        const QString trimmed = text->trimmed();
        if (trimmed.size() > kMaxPeerIdLength) {
            logger().warn(QStringLiteral("[Mdns] skip TXT value: too long, key=") + key +
                          QStringLiteral(", length=") + QString::number(trimmed.size()));
            return std::nullopt;
        }
        // An empty or all-space value counts as absent, so extractPeerId moves on to the next key.
        if (trimmed.isEmpty()) {
            return std::nullopt;
        }
        return trimmed;
    }
    return std::nullopt;
}

}  // namespace

QString advertisedInstanceName(const QString& peerId) {
    QString name = QString::fromUtf16(kPeerInstancePrefix) + peerId;
    // The loop counts UTF-8 bytes: the prefix plus a 70-character ASCII id is 76 bytes, chopped
    // one unit at a time to 63. A trailing low surrogate is chopped together with its high
    // surrogate, so no half pair is left.
    while (name.toUtf8().size() > kMaxInstanceNameBytes) {
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    }
    return name;
}

QString extractPeerIdFromServiceName(const QString& name) {
    const QString trimmed = name.trimmed();
    const QString prefix = QString::fromUtf16(kPeerInstancePrefix);
    if (!trimmed.startsWith(prefix)) {
        return {};
    }
    QString rest = trimmed.mid(prefix.size());
    // For example, "plimo-abc (2)" becomes "abc". A " (" right after the prefix is left in place,
    // because cut must be greater than 0.
    const qsizetype cut = rest.indexOf(QStringLiteral(" ("));
    if (cut > 0) {
        rest.truncate(cut);
    }
    return rest.trimmed();
}

QString extractPeerId(const MdnsServiceRecord& record) {
    for (const QString& key :
         {QStringLiteral("peer_id"), QStringLiteral("pid"), QStringLiteral("peerId")}) {
        if (auto value = usableTxtValue(record, key)) {
            return *value;
        }
    }
    // The name is used only when none of the three keys gave a value; without the prefix the
    // result is "".
    return extractPeerIdFromServiceName(record.name);
}

DiscoveredPeerService toDiscoveredPeerService(const MdnsServiceRecord& record) {
    return DiscoveredPeerService{
        extractPeerId(record),
        record.hostName ? record.hostName->trimmed() : QString(),
        cleanAddressList(record.hostAddresses),
        record.port,
    };
}
