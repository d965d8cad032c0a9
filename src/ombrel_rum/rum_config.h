#pragma once

#include <QString>

#include <optional>

namespace ombrel {

enum class RumRegion { china };

// Base URL of the region's report service; empty when the build sets none.
QString regionBaseUrl(RumRegion region);

// The report id of the build; empty means telemetry is off.
QString buildReportId();

enum class Method { GET, POST };
QString methodName(Method method);

// How long the client waits: the batching window, the whitelist delay, the
// page-view ping delay and the limit of one whole HTTP exchange.
struct RumTimings {
    int throttleMs = 1000;
    int whitelistDelayMs = 500;
    int pvDelayMs = 1;
    int requestTimeoutMs = 5000;
};

struct Config {
    Config(RumRegion region, QString version);
    // Against another origin (tests, other builds).
    Config(QString baseUrl, QString reportId, QString version);

    QString id;
    QString uin;
    QString version;
    QString aid;
    int networkType = 100;
    QString baseUrl;
    QString url;
    QString whiteListUrl;
    QString pvUrl;
    QString eventUrl;
    QString performanceUrl;
    std::optional<QString> ext1;
    std::optional<QString> ext2;
    std::optional<QString> ext3;
};

// One HTTP request of the client.
struct Options {
    QString url;
    QString body;
    Method method = Method::GET;
    QString contentType = QStringLiteral("application/json");
    QString type;
};

}  // namespace ombrel
