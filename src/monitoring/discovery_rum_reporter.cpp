/*
 * Turns the discovery service's events into rounds. A round opens on a restart request, or, when
 * none is open, on a resolved, updated, lost, scanning-started or error event. Each round counts
 * distinct resolved and lost peers, and its close sends one discovery_result with duration and
 * counts to the sink. Errors are sent as discovery_error without closing the round, and each round
 * start refreshes the sink's network type from the connectivity probe.
 */
#include "monitoring/discovery_rum_reporter.h"

#include <QDateTime>

#include <algorithm>

using ombrel::toStd;

DiscoveryRumReporter::DiscoveryRumReporter(RumEventSink& sink, ConnectivityProbe connectivity,
                                           Clock& clock)
    : sink_(sink), connectivity_(std::move(connectivity)), clock_(clock) {}

// Picks one type by precedence wifi, ethernet, mobile, so ["mobile", "wifi"] gives wifi. An empty
// list or one containing "none" gives none, and any other list, such as ["vpn"], gives other.
QString DiscoveryRumReporter::networkTypeOf(const QStringList& kinds) {
    if (kinds.contains(QStringLiteral("wifi"))) {
        return QStringLiteral("wifi");
    }
    if (kinds.contains(QStringLiteral("ethernet"))) {
        return QStringLiteral("ethernet");
    }
    if (kinds.contains(QStringLiteral("mobile"))) {
        return QStringLiteral("mobile");
    }
    if (kinds.isEmpty() || kinds.contains(QStringLiteral("none"))) {
        return QStringLiteral("none");
    }
    return QStringLiteral("other");
}

void DiscoveryRumReporter::onEvent(const DiscoveryRumEvent& event) {
    try {
        using Kind = DiscoveryRumEvent::Kind;
        switch (event.kind) {
            // Closes any open round with stop reason restarting, then opens a new one carrying the
            // restart reason.
            case Kind::restartRequested:
                finishRound(QStringLiteral("restarting"));
                beginRound(event.reason);
                break;
            case Kind::scanningStarted:
                ensureRound(QStringLiteral("unknown"));
                // Set after ensureRound, because opening a round clears ready_.
                ready_ = true;
                break;
            case Kind::serviceResolved:
            case Kind::serviceUpdated:
                ensureRound(QStringLiteral("implicit"));
                // The sets are keyed by peer id, so repeated resolutions or updates of one peer
                // count once.
                resolvedKeys_.insert(event.peerId);
                break;
            case Kind::serviceLost:
                ensureRound(QStringLiteral("implicit"));
                lostKeys_.insert(event.peerId);
                break;
            case Kind::scanningStopped:
                // A stop with reason restarting leaves the round open; restartRequested is what
                // closes rounds on a restart.
                if (event.reason != QStringLiteral("restarting")) {
                    finishRound(event.reason);
                }
                break;
            case Kind::error: {
                // Reported under the current round's id without closing it.
                ensureRound(QStringLiteral("implicit"));
                RumFields fields = RumFields::object();
                fields["discovery_id"] = toStd(discoveryId_.value_or(QString()));
                fields["stage"] = "session";
                fields["error_type"] = toStd(event.errorType);
                sink_.reportErrorLog(QStringLiteral("discovery_error"), std::move(fields));
                break;
            }
        }
    } catch (const std::exception&) {
        // Telemetry never fails into the discovery service.
    }
}

void DiscoveryRumReporter::ensureRound(const QString& reason) {
    if (!discoveryId_) {
        beginRound(reason);
    }
}

// Starts a round with a fresh flow id from the sink. A missing probe leaves the sink's network
// type as it was, and a throwing probe is ignored.
void DiscoveryRumReporter::beginRound(const QString& reason) {
    discoveryId_ = sink_.newFlowId();
    cycleStartMs_ = clock_.nowMs();
    reason_ = reason;
    ready_ = false;
    resolvedKeys_.clear();
    lostKeys_.clear();
    if (!connectivity_) {
        return;
    }
    try {
        sink_.updateNetworkType(networkTypeOf(connectivity_()));
    } catch (...) {
    }
}

// With no open round nothing is sent. Duration is clamped at 0, so a round started at 1000 ms and
// stopped at 4500 ms gives 3500.
void DiscoveryRumReporter::finishRound(const QString& stopReason) {
    if (!discoveryId_) {
        return;
    }
    const qint64 duration =
        cycleStartMs_ ? std::max<qint64>(0, clock_.nowMs() - *cycleStartMs_) : 0;
    RumFields fields = RumFields::object();
    fields["discovery_id"] = toStd(*discoveryId_);
    fields["reason"] = toStd(reason_);
    fields["stop_reason"] = toStd(stopReason);
    fields["duration_ms"] = duration;
    fields["resolved_count"] = resolvedKeys_.size();
    fields["lost_count"] = lostKeys_.size();
    fields["ready"] = ready_;
    // Read from the sink, which beginRound may have updated when the round started.
    fields["network_type"] = toStd(sink_.currentNetworkType());
    discoveryId_.reset();
    cycleStartMs_.reset();
    resolvedKeys_.clear();
    lostKeys_.clear();
    sink_.reportLog(QStringLiteral("discovery_result"), std::move(fields));
}
