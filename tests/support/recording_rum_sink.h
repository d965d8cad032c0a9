/*
 * Stands in for the monitoring sink in tests. Each reported log, plain or error, is appended to
 * events in call order with its fields moved in, and names() lists their names in that same order.
 * The session, the per-transfer flow ids and the network type are public fields that a test sets
 * directly, and newFlowId counts up from flowCounter, so the first call gives flow-1.
 */
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "monitoring/rum_event_sink.h"

// A reporter sink that keeps what it is given.
class RecordingSink : public RumEventSink {
public:
    struct Event {
        QString name;
        bool error = false;
        RumFields fields;
    };

    void reportLog(const QString& name, RumFields fields) override {
        events.push_back({name, false, std::move(fields)});
    }
    void reportErrorLog(const QString& name, RumFields fields) override {
        events.push_back({name, true, std::move(fields)});
    }
    std::optional<QString> sessionId() const override { return session; }
    std::optional<QString> flowIdForTransfer(qint64 transferId) const override {
        const auto found = flows.find(transferId);
        // A transfer id missing from flows gives none; find does not insert an entry.
        return found == flows.end() ? std::nullopt : std::optional<QString>(*found);
    }
    QString newFlowId() override { return QStringLiteral("flow-%1").arg(++flowCounter); }
    void updateNetworkType(const QString& type) override { networkType = type; }
    QString currentNetworkType() const override { return networkType; }

    QStringList names() const {
        QStringList out;
        for (const auto& event : events) {
            out << event.name;
        }
        return out;
    }

    std::vector<Event> events;
    std::optional<QString> session;
    QMap<qint64, QString> flows;
    int flowCounter = 0;
    QString networkType = QStringLiteral("unknown");
};
