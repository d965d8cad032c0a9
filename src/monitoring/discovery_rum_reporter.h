#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "common/time/clock.h"
#include "monitoring/rum_event_sink.h"

// A discovery event as the reporter reads it; the discovery service maps its
// events onto this.
struct DiscoveryRumEvent {
    enum class Kind {
        restartRequested,
        scanningStarted,
        scanningStopped,
        serviceResolved,
        serviceUpdated,
        serviceLost,
        error,
    };
    Kind kind = Kind::scanningStarted;
    // Restart or stop reason's value name ("initialStart", "restarting", "noNetwork", ...).
    QString reason;
    QString peerId;
    // The runtime type name of a discovery error.
    QString errorType;
};

// Groups discovery events into rounds and reports one "discovery_result" per
// round, "discovery_error" for failures, and keeps the network type current.
class DiscoveryRumReporter {
public:
    // The current connection kinds ("wifi", "ethernet", "mobile", "none", ...).
    using ConnectivityProbe = std::function<QStringList()>;

    explicit DiscoveryRumReporter(RumEventSink& sink, ConnectivityProbe connectivity = {},
                                  Clock& clock = Clock::system());

    void onEvent(const DiscoveryRumEvent& event);

    bool hasOpenRound() const { return discoveryId_.has_value(); }

    // The network type of a list of connection kinds.
    static QString networkTypeOf(const QStringList& kinds);

private:
    void ensureRound(const QString& reason);
    void beginRound(const QString& reason);
    void finishRound(const QString& stopReason);

    RumEventSink& sink_;
    ConnectivityProbe connectivity_;
    Clock& clock_;
    std::optional<QString> discoveryId_;
    std::optional<qint64> cycleStartMs_;
    QString reason_ = QStringLiteral("unknown");
    bool ready_ = false;
    QSet<QString> resolvedKeys_;
    QSet<QString> lostKeys_;
};
