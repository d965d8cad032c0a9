#pragma once

#include <QString>

#include <optional>

#include "ombrel_rum/rum_config.h"
#include "ombrel_rum/rum_json.h"

namespace ombrel {

// The identity that every request carries in its query.
struct Bean {
    // `sessionCreatedMs`: the client's creation time in ms since the epoch.
    // An empty version keeps "0" until the package version is known.
    Bean(std::optional<QString> ext1, std::optional<QString> ext2, std::optional<QString> ext3,
         QString uin, const QString& version, qint64 sessionCreatedMs, QString reportId);

    QString id;
    QString aid;
    QString uin;
    QString version = QStringLiteral("0");
    int netType = 100;
    QString sessionId;
    int platform = 4;
    std::optional<QString> ext1;
    std::optional<QString> ext2;
    std::optional<QString> ext3;

    Json toJson() const;
    // The URL query of toJson, in key order.
    QString toQuery() const;
    void modifyValByConfig(const Config& config);
};

// Percent-encodes a URL query component; a space becomes "+".
QString encodeQueryComponent(const QString& text);

}  // namespace ombrel
