#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "common/storage/settings_store.h"
#include "ombrel_rum/ombrel.h"
#include "support/fake_clock.h"
#include "support/recording_rum_sink.h"
#include "unit/telemetry/loopback_http_server.h"

// A text preference of the telemetry, by its stored key.
inline Setting<QString> textSetting(const QString& key) {
    return {key, {}};
}

// Short windows so tests run quickly; the whole-exchange limit stays long
// unless a test shortens it.
ombrel::RumTimings fastTimings();

constexpr qint64 kClientCreatedMs = 1700000000000;
inline const QString kInstallId = QStringLiteral("1b4e28ba-2fa1-4d3b-a3f5-ef19b5a7633b");
inline const QString kReportId = QStringLiteral("Vq8nRt2LpX5mKc7Hwd");

// A client against the server, with a stored install id; with `clock`, it runs on that clock,
// set to kClientCreatedMs first, else on the system clock.
std::unique_ptr<ombrel::Ombrel> makeClient(const LoopbackHttpServer& server,
                                           ombrel::RumTimings timings = fastTimings(),
                                           QString version = QStringLiteral("1.2.3"),
                                           FakeClock* clock = nullptr);

// Waits until the client has an answer to every request it sent.
bool waitIdle(const ombrel::Ombrel& client);

// The query every request of such a client carries.
QByteArray identityQuery(const QString& version = QStringLiteral("1.2.3"));

// Every record ("msg" entries, parsed) of the log requests the server got.
std::vector<ombrel::Json> loggedRecords(const LoopbackHttpServer& server);

// Parses a JSON text into an ordered value.
ombrel::Json parseJson(const QByteArray& text);
