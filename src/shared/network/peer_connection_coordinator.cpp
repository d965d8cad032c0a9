/*
 * Filters resolved services before asking the core to connect. It drops this device's own id,
 * invalid ports and services without any host or address. It skips a peer that is already
 * connecting, and holds back a peer tried less than the throttle interval ago. A lost service
 * clears both records, so the next announcement of that peer connects at once.
 */
#include "shared/network/peer_connection_coordinator.h"

#include <algorithm>

#include "common/logger/app_logger.h"

namespace {

constexpr int kMaxPort = 65535;

}  // namespace

PeerConnectionCoordinator::PeerConnectionCoordinator(std::shared_ptr<LanPeerConnector> connector,
                                                     QString localPeerId, Clock& clock)
    : localPeerId_(std::move(localPeerId)), connector_(std::move(connector)), clock_(clock) {}

QCoro::Task<DiscoveryResult<>> PeerConnectionCoordinator::handleResolvedService(
    DiscoveredPeerService service) {
    const QString peerId = service.peerId.trimmed();
    if (peerId.isEmpty() || peerId == localPeerId_) {
        co_return DiscoveryResult<>::success();
    }
    // A DNS-SD port is 16 bits; anything else is not a port to connect to.
    if (service.port <= 0 || service.port > kMaxPort) {
        logger().warn(QStringLiteral("[Mdns] skip connect: invalid port, peer=") + peerId +
                      QStringLiteral(", port=") + QString::number(service.port));
        co_return DiscoveryResult<>::success();
    }
    const QString host = service.host.trimmed();
    const QStringList ips = cleanAddressList(service.ips);
    if (host.isEmpty() && ips.isEmpty()) {
        logger().warn(QStringLiteral("[Mdns] skip connect: no host/ip, peer=") + peerId);
        co_return DiscoveryResult<>::success();
    }
    if (inFlight_.contains(peerId)) {
        co_return DiscoveryResult<>::success();
    }
    const auto now = clock_.monotonic();
    const auto last = lastAttempt_.constFind(peerId);
    // Example with the 3 s throttle: after an attempt at 8.5 s, an announcement at 10.0 s is
    // skipped and one at 11.5 s goes through.
    if (last != lastAttempt_.constEnd() && now - *last < throttle_) {
        co_return DiscoveryResult<>::success();
    }
    if (lastAttempt_.size() >= forgetAt_) {
        // An attempt older than the throttle holds nothing back: forgotten, so
        // that peers announced once and never said gone do not pile up.
        lastAttempt_.removeIf(
            [&](const auto& attempt) { return now - attempt.value() >= throttle_; });
        // The threshold becomes twice the surviving count, but never less than 64. If 40 entries
        // remain it stays at 64; if 50 remain it rises to 100, so pruning does not rerun on every
        // new peer.
        forgetAt_ = std::max(kForgetAt, 2 * lastAttempt_.size());
    }
    // Both records are set before the first suspension, so a second resolve arriving while the
    // core answers finds the peer in flight.
    inFlight_.append(peerId);
    lastAttempt_.insert(peerId, now);

    // The caller may drop this round while the core answers.
    auto self = shared_from_this();
    auto connector = connector_;
    LanPeerConnectionRequest request{peerId, host, ips, service.port};
    auto attempt = connector->connect(std::move(request));
    const DiscoveryResult<> connected = co_await std::move(attempt);
    // Removed through self, which keeps the coordinator alive until here. A failed attempt still
    // leaves its timestamp, so it throttles the next try like a successful one.
    self->inFlight_.removeAll(peerId);
    co_return connected;
}

void PeerConnectionCoordinator::handleLostService(const DiscoveredPeerService& service) {
    const QString peerId = service.peerId.trimmed();
    if (peerId.isEmpty()) {
        return;
    }
    inFlight_.removeAll(peerId);
    lastAttempt_.remove(peerId);
}
