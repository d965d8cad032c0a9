/*
 * Builds clients against the loopback server with a stored install id and an optional fake clock,
 * produces the query string such a client is expected to carry, and splits the server's log
 * requests into single parsed records.
 */
#include "unit/telemetry/telemetry_test_support.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

ombrel::RumTimings fastTimings() {
    ombrel::RumTimings timings;
    // Only these three windows are shortened, in milliseconds; the other timings keep their
    // defaults.
    timings.throttleMs = 30;
    timings.whitelistDelayMs = 20;
    timings.pvDelayMs = 10;
    return timings;
}

std::unique_ptr<ombrel::Ombrel> makeClient(const LoopbackHttpServer& server,
                                           ombrel::RumTimings timings, QString version,
                                           FakeClock* clock) {
    auto store = SettingsStore::inMemory();
    store->setValue(textSetting(QStringLiteral("OMBREL_ID")), kInstallId);
    ombrel::ClientEnvironment environment;
    environment.store = store;
    environment.timings = timings;
    if (clock != nullptr) {
        // The clock is set before the client exists, so it starts at kClientCreatedMs, the value
        // identityQuery puts after "session-".
        clock->setNow(QDateTime::fromMSecsSinceEpoch(kClientCreatedMs, QTimeZone::utc()));
        environment.clock = clock;
    }
    return std::make_unique<ombrel::Ombrel>(
        ombrel::Config(server.origin(), kReportId, std::move(version)), std::move(environment));
}

QByteArray identityQuery(const QString& version) {
    return "id=" + kReportId.toUtf8() + "&aid=" + kInstallId.toUtf8() +
           "&uin=&version=" + version.toUtf8() +
           "&netType=100&ext1=&ext2=&ext3=&sessionId=session-" +
           QByteArray::number(kClientCreatedMs) + "&platform=4";
}

ombrel::Json parseJson(const QByteArray& text) {
    return ombrel::Json::parse(text.toStdString());
}

std::vector<ombrel::Json> loggedRecords(const LoopbackHttpServer& server) {
    std::vector<ombrel::Json> out;
    for (const auto& request : server.requestsTo("/collect")) {
        const auto body = parseJson(request.body);
        // Each /collect body holds a "msg" array of JSON strings, each parsed again into a record;
        // order follows request order, then array order.
        for (const auto& msg : body.at("msg")) {
            out.push_back(ombrel::Json::parse(msg.get<std::string>()));
        }
    }
    return out;
}

bool waitIdle(const ombrel::Ombrel& client) {
    return waitUntil([&] { return client.requestsInFlight() == 0; });
}
