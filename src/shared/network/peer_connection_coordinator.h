#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

#include "common/time/clock.h"
#include "shared/network/peer_discovery_session.h"

// Decides, for one discovery round, whether and when a resolved peer is
// handed to the core: never this device, never twice at once, at most once
// per throttle interval unless the peer was lost in between.
class PeerConnectionCoordinator : public std::enable_shared_from_this<PeerConnectionCoordinator> {
public:
    static constexpr std::chrono::microseconds kThrottle{3'000'000};

    PeerConnectionCoordinator(std::shared_ptr<LanPeerConnector> connector, QString localPeerId,
                              Clock& clock = Clock::system());

    // Completes when the decision, and the connection attempt if one was made,
    // is done; a failure of the attempt is passed on.
    QCoro::Task<DiscoveryResult<>> handleResolvedService(DiscoveredPeerService service);
    void handleLostService(const DiscoveredPeerService& service);

    const QString& localPeerId() const { return localPeerId_; }
    // Peers whose last attempt is remembered.
    qsizetype remembered() const { return lastAttempt_.size(); }

private:
    QString localPeerId_;
    std::shared_ptr<LanPeerConnector> connector_;
    std::chrono::microseconds throttle_ = kThrottle;
    Clock& clock_;
    QStringList inFlight_;
    QHash<QString, std::chrono::microseconds> lastAttempt_;
    // The size at which the attempts that no longer throttle are forgotten.
    qsizetype forgetAt_ = kForgetAt;
    static constexpr qsizetype kForgetAt = 64;
};
