/*
 * Builds the identity that every request carries and serializes it to JSON, or to a URL query
 * whose fields follow the insertion order of toJson.
 */
#include "ombrel_rum/rum_bean.h"

#include <QUrl>

namespace ombrel {

// The session id is the creation time in ms, so 1234 gives "session-1234"; an empty version keeps
// the default "0".
Bean::Bean(std::optional<QString> e1, std::optional<QString> e2, std::optional<QString> e3,
           QString uin_, const QString& version_, qint64 sessionCreatedMs, QString reportId)
    : id(std::move(reportId)),
      uin(std::move(uin_)),
      sessionId(QStringLiteral("session-") + QString::number(sessionCreatedMs)),
      ext1(std::move(e1)),
      ext2(std::move(e2)),
      ext3(std::move(e3)) {
    if (!version_.isEmpty()) {
        version = version_;
    }
}

Json Bean::toJson() const {
    Json json = Json::object();
    json["id"] = toStd(id);
    json["aid"] = toStd(aid);
    json["uin"] = toStd(uin);
    json["version"] = toStd(version);
    json["netType"] = netType;
    json["ext1"] = optionalText(ext1);
    json["ext2"] = optionalText(ext2);
    json["ext3"] = optionalText(ext3);
    json["sessionId"] = toStd(sessionId);
    json["platform"] = platform;
    return json;
}

QString encodeQueryComponent(const QString& text) {
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // Only the encoded space "%20" becomes "+"; a literal "+" is already percent-encoded, so "a+b
    // c" becomes "a%2Bb+c".
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

QString Bean::toQuery() const {
    QString query;
    const Json json = toJson();
    for (const auto& [key, value] : json.items()) {
        QString text;
        // Strings go in raw, absent ext fields become an empty value and numbers become their JSON
        // text, so netType gives "netType=100" and a missing ext1 gives "ext1=".
        if (value.is_string()) {
            text = fromStd(value.get<std::string>());
        } else if (!value.is_null()) {
            text = fromStd(value.dump());
        }
        if (!query.isEmpty()) {
            query += QLatin1Char('&');
        }
        query += encodeQueryComponent(fromStd(key)) + QLatin1Char('=') + encodeQueryComponent(text);
    }
    return query;
}

void Bean::modifyValByConfig(const Config& config) {
    id = config.id;
    uin = config.uin;
    aid = config.aid;
    version = config.version;
    // netType is set to 100 rather than taken from the configuration, and sessionId and platform
    // are left as they were.
    netType = 100;
    ext1 = config.ext1;
    ext2 = config.ext2;
    ext3 = config.ext3;
}

}  // namespace ombrel
