#include "discovery_fakes.h"

class FakeScheduler::Handle : public DiscoveryScheduler::TimerHandle {
public:
    Handle(FakeScheduler& scheduler, std::pair<std::chrono::microseconds, quint64> key)
        : scheduler_(scheduler), key_(key) {}
    ~Handle() override { scheduler_.timers_.erase(key_); }

private:
    FakeScheduler& scheduler_;
    std::pair<std::chrono::microseconds, quint64> key_;
};

std::unique_ptr<DiscoveryScheduler::TimerHandle> FakeScheduler::singleShot(
    std::chrono::milliseconds delay, std::function<void()> callback) {
    const auto key = std::make_pair(now_ + std::chrono::microseconds(delay), nextId_++);
    timers_.emplace(key, Timer{key.first, std::move(callback)});
    return std::make_unique<Handle>(*this, key);
}

void FakeScheduler::advance(std::chrono::milliseconds by) {
    const auto end = now_ + std::chrono::microseconds(by);
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
        auto first = timers_.begin();
        now_ = first->first.first;
        // Fired timers leave the table; their handles' later erase finds nothing.
        auto callback = std::move(first->second.callback);
        timers_.erase(first);
        callback();
    }
    now_ = end;
}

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

QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> finished) {
    co_await std::move(task);
    *finished = true;
}

}  // namespace

StartedVoid launch(QCoro::Task<void> task) {
    StartedVoid started;
    markDone(std::move(task), started.finished);
    return started;
}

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
