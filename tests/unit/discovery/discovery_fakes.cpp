/*
 * Holds the out-of-line helpers for the discovery fakes: a builder for a peer's service record,
 * the void form of launch, and a text form of discovery events that lets tests compare event
 * sequences as strings.
 */
#include "discovery_fakes.h"

// The peer id goes into the instance name after a fixed prefix. It also goes, as UTF-8, into both
// the peer_id and pid TXT attributes.
MdnsServiceRecord peerRecord(const QString& peerId, const QString& host, QStringList ips,
                             int port) {
    MdnsServiceRecord record;
    record.name = QStringLiteral("plimo-") + peerId;
    record.type = QStringLiteral("_plimo-core._tcp");
    record.hostName = host;
    record.hostAddresses = std::move(ips);
    record.port = port;
    record.attributes = {{QStringLiteral("peer_id"), peerId.toUtf8()},
                         {QStringLiteral("pid"), peerId.toUtf8()}};
    return record;
}

namespace {

// Sets the shared flag only after task has run to its end, so done() stays false while the task is
// suspended.
QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> finished) {
    co_await std::move(task);
    *finished = true;
}

}  // namespace

// The flag sits behind a shared_ptr, so the returned copy and the coroutine see the same value.
StartedVoid launch(QCoro::Task<void> task) {
    StartedVoid started;
    markDone(std::move(task), started.finished);
    return started;
}

// Maps each event alternative to a short label. The final else branch takes any alternative not
// named above, which must have error.message or the lambda does not compile.
QString describe(const NetworkDiscoveryEvent& event) {
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, DiscoveryRestartRequested>) {
                return QStringLiteral("RestartRequested(") + restartReasonName(e.reason) +
                       QStringLiteral(")");
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStopped>) {
                return QStringLiteral("ScanningStopped(") + stopReasonName(e.reason) +
                       QStringLiteral(")");
            } else if constexpr (std::is_same_v<E, DiscoveryScanningStarted>) {
                return QStringLiteral("ScanningStarted");
            } else if constexpr (std::is_same_v<E, DiscoveryServiceResolved>) {
                return QStringLiteral("ServiceResolved(") + e.service.peerId + QStringLiteral(")");
            } else if constexpr (std::is_same_v<E, DiscoveryServiceUpdated>) {
                return QStringLiteral("ServiceUpdated(") + e.service.peerId + QStringLiteral(")");
            } else if constexpr (std::is_same_v<E, DiscoveryServiceLost>) {
                return QStringLiteral("ServiceLost(") + e.service.peerId + QStringLiteral(")");
            } else {
                return QStringLiteral("Error(") + e.error.message + QStringLiteral(")");
            }
        },
        event);
}
